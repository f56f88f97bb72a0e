/*
 * Keeps library hits in groups, one per video, and flattens them into list rows. Every change
 * edits FGroups, then Rebuild regenerates FRows and FFirstRow and Recount refreshes the totals,
 * all between the begin and end calls of the matching model notification. FGroupOf finds a group
 * by its file key. A group's count stays unknown (-1) unless its hits arrived complete, and data()
 * asks for it once through CountWanted when its heading is first shown.
 */
#include "app/uLibraryResults.h"

#include "app/uLinesModel.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>

TLibraryResults::TLibraryResults(QObject* parent) : QAbstractListModel(parent) {}

void TLibraryResults::Clear() {
  beginResetModel();
  FGroups.clear();
  FGroupOf.clear();
  FRows.clear();
  FFirstRow.clear();
  isListed = false;
  Recount();
  endResetModel();
}

void TLibraryResults::Rebuild() {
  FRows.clear();
  FFirstRow.clear();
  for (int g = 0; g < int(FGroups.size()); ++g) {
    const TGroup& group = FGroups[size_t(g)];
    // Each group is laid out as a heading, its hits, then the more row while isMore. For example,
    // two groups of 2 hits where only the first has more: rows 0 heading, 1–2 hits, 3 more, 4
    // heading, 5–6 hits, so FFirstRow is {0, 4}.
    FFirstRow.push_back(int(FRows.size()));
    FRows.push_back({g, HeadingRow});
    for (int h = 0; h < int(group.Hits.size()); ++h) FRows.push_back({g, h});
    if (group.isMore) FRows.push_back({g, MoreRow});
  }
}

void TLibraryResults::Recount() {
  FHitCount = 0;
  FKnownTotal = 0;
  FUncounted = 0;
  for (const TGroup& group : FGroups) {
    FHitCount += int(group.Hits.size());
    // An unknown count adds its listed hits and counts as uncounted, which keeps isTotalExact
    // false.
    FKnownTotal += group.Count >= 0 ? group.Count : qint64(group.Hits.size());
    FUncounted += group.Count < 0;
  }
}

void TLibraryResults::AppendVideos(const std::vector<TLibraryVideoHits>& AVideos) {
  int added = 0;
  std::vector<TGroup> groups;
  for (const TLibraryVideoHits& video : AVideos) {
    // Videos without hits, or already present under the same file key, are skipped, so a repeated
    // batch adds nothing twice.
    if (video.Hits.empty() || FGroupOf.contains(video.File)) continue;
    // Hits that arrive complete fix the count at their number and get no more row; otherwise the
    // count is unknown and a more row follows.
    TGroup group{video.File, video.Path, video.Hits, video.isComplete ? qint64(video.Hits.size()) : -1};
    group.isMore = !group.isComplete();
    added += RowsOf(group);
    groups.push_back(std::move(group));
  }
  if (groups.empty()) return;
  // New groups go after every existing row, so 2 hits plus a more row insert 4 rows starting at
  // the old row count.
  const int first = int(FRows.size());
  beginInsertRows({}, first, first + added - 1);
  for (TGroup& group : groups) {
    FGroupOf.insert(group.File, int(FGroups.size()));
    FGroups.push_back(std::move(group));
  }
  Rebuild();
  Recount();
  endInsertRows();
}

void TLibraryResults::AppendHits(const std::vector<TLibraryHit>& AHits) {
  if (AHits.empty()) return;
  // The whole batch is filed under the first hit's video; a video not listed is ignored.
  const auto found = FGroupOf.constFind(AHits.front().File);
  if (found == FGroupOf.constEnd()) return;
  const int g = *found;
  TGroup& group = FGroups[size_t(g)];
  // Just after the last listed hit, before the more row: a heading at row 4 with 2 hits gives row
  // 7.
  const int at = FFirstRow[size_t(g)] + 1 + int(group.Hits.size());
  beginInsertRows({}, at, at + int(AHits.size()) - 1);
  group.Hits.insert(group.Hits.end(), AHits.begin(), AHits.end());
  Rebuild();
  endInsertRows();
  UpdateMore(g);
}

void TLibraryResults::SetCount(const QByteArray& AFile, qint64 ACount) {
  const auto found = FGroupOf.constFind(AFile);
  if (found == FGroupOf.constEnd()) return;
  const int g = *found;
  FGroups[size_t(g)].Count = ACount;
  UpdateMore(g);
}

void TLibraryResults::UpdateMore(int AGroup) {
  TGroup& group = FGroups[size_t(AGroup)];
  // A video that changed on disk since it was counted is not left claiming
  // fewer hits than it lists.
  if (group.Count >= 0) group.Count = std::max(group.Count, qint64(group.Hits.size()));
  if (group.isMore && group.isComplete()) {
    // The more row follows the last hit; once the group is complete it is removed and the rows
    // below move up one.
    const int more = FFirstRow[size_t(AGroup)] + 1 + int(group.Hits.size());
    beginRemoveRows({}, more, more);
    group.isMore = false;
    Rebuild();
    endRemoveRows();
  }
  Recount();
  const int heading = FFirstRow[size_t(AGroup)];
  emit dataChanged(index(heading), index(heading + RowsOf(group) - 1));
}

const TLibraryHit* TLibraryResults::HitAt(int ARow) const {
  if (ARow < 0 || size_t(ARow) >= FRows.size()) return nullptr;
  const TRow& row = FRows[size_t(ARow)];
  const TGroup& group = FGroups[size_t(row.Group)];
  if (row.Hit == HeadingRow) return nullptr;
  // Listed groups always have hits, because AppendVideos skips empty ones, so back() exists for a
  // more row.
  return row.Hit == MoreRow ? &group.Hits.back() : &group.Hits[size_t(row.Hit)];
}

bool TLibraryResults::isMoreRow(int ARow) const {
  return ARow >= 0 && size_t(ARow) < FRows.size() && FRows[size_t(ARow)].Hit == MoreRow;
}

QByteArray TLibraryResults::FileAt(int ARow) const {
  if (ARow < 0 || size_t(ARow) >= FRows.size()) return {};
  return FGroups[size_t(FRows[size_t(ARow)].Group)].File;
}

int TLibraryResults::ListedAt(int ARow) const {
  if (ARow < 0 || size_t(ARow) >= FRows.size()) return 0;
  return int(FGroups[size_t(FRows[size_t(ARow)].Group)].Hits.size());
}

bool TLibraryResults::TakeMoreAsk(int ARow) {
  if (!isMoreRow(ARow)) return false;
  TGroup& group = FGroups[size_t(FRows[size_t(ARow)].Group)];
  // Until AppendHits makes the list longer than at the last ask, further asks return false.
  if (group.MoreAsked == qint64(group.Hits.size())) return false;
  group.MoreAsked = qint64(group.Hits.size());
  return true;
}

int TLibraryResults::RowOfHit(const QString& APath, int64_t AStartMs) const {
  for (size_t g = 0; g < FGroups.size(); ++g) {
    const TGroup& group = FGroups[g];
    if (group.Path != APath) continue;
    for (size_t h = 0; h < group.Hits.size(); ++h)
      if (group.Hits[h].StartMs == AStartMs) return FFirstRow[g] + 1 + int(h);
  }
  return -1;
}

int TLibraryResults::StepHit(int ARow, int ADirection) const {
  // More rows count as hits here, because HitAt returns non-null for them; only headings are
  // skipped.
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
  const TGroup& group = FGroups[size_t(row.Group)];
  const qint64 listed = qint64(group.Hits.size());
  if (row.Hit == HeadingRow) {
    switch (role) {
      case Qt::DisplayRole: return QFileInfo(group.Path).fileName();
      case Qt::ToolTipRole: return QDir::toNativeSeparators(group.Path);
      case TLinesModel::IsHeadingRole: return true;
      case TLinesModel::StartTextRole:
        if (group.Count < 0) {
          // Shown: its count is wanted now, and asked once.
          if (!group.isAsked) {
            // isAsked is mutable so this const method can mark it. The queued signal fires after
            // data() returns, not inside the view's request.
            group.isAsked = true;
            auto* self = const_cast<TLibraryResults*>(this);
            QMetaObject::invokeMethod(self, [self, file = group.File] { emit self->CountWanted(file); }, Qt::QueuedConnection);
          }
          // Until the count is known, 3 listed hits read "3+ hits".
          return QStringLiteral("%1+ hits").arg(listed);
        }
        return group.Count == 1 ? QStringLiteral("1 hit") : QStringLiteral("%1 hits").arg(group.Count);
      default: return {};
    }
  }
  if (row.Hit == MoreRow) {
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return group.Count < 0 ? QStringLiteral("More hits in this video: Enter lists them")
                               : QStringLiteral("%1 more in this video: Enter lists them").arg(group.Count - listed);
      case TLinesModel::StartTextRole: return QStringLiteral("…");
      case TLinesModel::MatchRole: return QPoint(0, 0);
      case TLinesModel::IsHeadingRole: return false;
      default: return {};
    }
  }
  const TLibraryHit& hit = group.Hits[size_t(row.Hit)];
  switch (role) {
    case Qt::DisplayRole: return hit.Text;
    case Qt::ToolTipRole: return hit.Text;
    case TLinesModel::StartTextRole: return LineStartText(uint64_t(hit.StartMs));
    case TLinesModel::MatchRole: return QPoint(int(hit.MatchBegin), int(hit.MatchEnd));
    case TLinesModel::IsHeadingRole: return false;
    default: return {};
  }
}
