#include "app/uLibraryResults.h"

#include "app/uLinesModel.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>

TLibraryResults::TLibraryResults(QObject* parent) : QAbstractListModel(parent) {}

void TLibraryResults::Clear() {
  beginResetModel();
  FVideos.clear();
  FHits.clear();
  FRows.clear();
  endResetModel();
}

void TLibraryResults::Append(const std::vector<TLibraryHit>& AHits) {
  if (AHits.empty()) return;
  // The last video's heading counts the hits that continue it.
  const int lastHeading = FVideos.empty() ? -1 : FVideos.back().Row;
  const int first = int(FRows.size());
  int added = 0;
  QString path = FVideos.empty() ? QString() : FVideos.back().Path;
  for (const TLibraryHit& hit : AHits) {
    if (added + first == 0 || hit.Path != path) ++added;  // a heading
    path = hit.Path;
    ++added;
  }
  beginInsertRows({}, first, first + added - 1);
  for (const TLibraryHit& hit : AHits) {
    if (FVideos.empty() || FVideos.back().Path != hit.Path) {
      FVideos.push_back({hit.Path, int(FRows.size()), 0});
      FRows.push_back({int(FVideos.size()) - 1, -1});
    }
    ++FVideos.back().Hits;
    FRows.push_back({int(FVideos.size()) - 1, int(FHits.size())});
    FHits.push_back(hit);
  }
  endInsertRows();
  if (lastHeading >= 0) emit dataChanged(index(lastHeading), index(lastHeading));
}

const TLibraryHit* TLibraryResults::HitAt(int ARow) const {
  if (ARow < 0 || size_t(ARow) >= FRows.size() || FRows[size_t(ARow)].Hit < 0) return nullptr;
  return &FHits[size_t(FRows[size_t(ARow)].Hit)];
}

int TLibraryResults::RowOfHit(const QString& APath, int64_t AStartMs) const {
  for (const TVideo& video : FVideos) {
    if (video.Path != APath) continue;
    for (int row = video.Row + 1; row <= video.Row + video.Hits; ++row)
      if (HitAt(row)->StartMs == AStartMs) return row;
  }
  return -1;
}

int TLibraryResults::StepHit(int ARow, int ADirection) const {
  for (int row = ARow + ADirection; row >= 0 && size_t(row) < FRows.size(); row += ADirection)
    if (HitAt(row)) return row;
  return ARow;
}

int TLibraryResults::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(FRows.size());
}

QVariant TLibraryResults::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= FRows.size()) return {};
  const TRow& row = FRows[size_t(index.row())];
  const TVideo& video = FVideos[size_t(row.Video)];
  if (row.Hit < 0) {
    switch (role) {
      case Qt::DisplayRole: return QFileInfo(video.Path).fileName();
      case Qt::ToolTipRole: return QDir::toNativeSeparators(video.Path);
      case TLinesModel::IsHeadingRole: return true;
      case TLinesModel::StartTextRole:
        return video.Hits == 1 ? QStringLiteral("1 hit") : QStringLiteral("%1 hits").arg(video.Hits);
      default: return {};
    }
  }
  const TLibraryHit& hit = FHits[size_t(row.Hit)];
  switch (role) {
    case Qt::DisplayRole: return hit.Text;
    case Qt::ToolTipRole: return hit.Text;
    case TLinesModel::StartTextRole: return LineStartText(uint64_t(hit.StartMs));
    case TLinesModel::MatchRole: return QPoint(int(hit.MatchBegin), int(hit.MatchEnd));
    case TLinesModel::IsHeadingRole: return false;
    default: return {};
  }
}
