/*
 * Holds a copy of the subtitle entries and maps view rows to them: every entry, only the filtered
 * positions, or, while a filter and heard hits are both set, one merged sequence in which the
 * heard hits sit among the filtered entries by start time. Changes that alter which rows exist go
 * through a model reset. Changes that keep the rows emit dataChanged or MarksChanged, so the view
 * keeps its layout. RowOfEntry, EntryAt and HeardAt translate between rows, list positions and hit
 * indexes, and data() answers heard rows first, then entries.
 */
#include "app/uLinesModel.h"

#include "subtitles/uSrtSearch.h"

#include <algorithm>
#include <cmath>

TLinesModel::TLinesModel(QObject* parent) : QAbstractListModel(parent) {}
TLinesModel::~TLinesModel() = default;

void TLinesModel::SetList(const TSrtLists& AList) {
  beginResetModel();
  FList = AList;
  FFilter.reset();
  FHeard.clear();
  FRows.clear();
  FHighlighter.reset();
  FCurrent = NoSrtEntry;
  endResetModel();
}

void TLinesModel::SetTimes(const TSrtLists& AList) {
  // A different count means different entries, so the filter, the heard hits and the current line
  // are all dropped through a full SetList.
  if (AList.size() != FList.size()) return SetList(AList);
  for (size_t i = 0; i < FList.size(); ++i) {
    FList[i].Time0 = AList[i].Time0;
    FList[i].Time1 = AList[i].Time1;
  }
  // Heard rows are placed by comparing times, so new times can move them, and only a reset
  // rebuilds FRows; without them only the start column changes.
  if (isMerged()) {
    beginResetModel();
    MergeHeard();
    endResetModel();
  } else if (rowCount() > 0) {
    emit dataChanged(index(0), index(rowCount() - 1), {StartTextRole});
  }
}

void TLinesModel::SetSecondList(const TSrtLists& ALines) {
  if (ALines.empty() && FSecond.empty()) return;
  // A reset: the rows' height may change with it.
  beginResetModel();
  FSecond = ALines;
  endResetModel();
}

void TLinesModel::SetFilter(std::optional<std::vector<int32_t>> AEntries, const QString& ASearch, bool AisRegEx) {
  // Positions of another list must not reach data().
  if (AEntries) std::erase_if(*AEntries, [this](int32_t e) { return e < 0 || size_t(e) >= FList.size(); });
  std::unique_ptr<TSrtHighlighter> highlighter;
  if (AEntries) highlighter = std::make_unique<TSrtHighlighter>(ASearch, AisRegEx);
  // A key that leaves the same rows only marks other text in them: the view
  // keeps its layout, which a reset (or a QListView's dataChanged) would
  // redo for every row.
  if (AEntries && FFilter && *AEntries == *FFilter) {
    FHighlighter = std::move(highlighter);
    emit MarksChanged();
    return;
  }
  beginResetModel();
  FFilter = std::move(AEntries);
  FHighlighter = std::move(highlighter);
  MergeHeard();
  endResetModel();
}

void TLinesModel::SetHeard(std::vector<THeardHit> AHits) {
  // Nothing to clear and nothing to add: no reset.
  if (AHits.empty() && FHeard.empty()) return;
  beginResetModel();
  FHeard = std::move(AHits);
  MergeHeard();
  endResetModel();
}

void TLinesModel::MergeHeard() {
  FRows.clear();
  FFilterRows.clear();
  if (!isMerged()) return;
  // A merge walk that takes FFilter ascending and FHeard in its stored order, so each hit goes
  // before the first filtered entry starting after it. Example: filter {3, 7} starting at 1000 and
  // 5000 ms with hits at 500, 2000 and 9000 ms gives rows -1, 3, -2, 7, -3 and FFilterRows {1, 3}.
  // Negative hit starts count as 0.
  size_t k = 0;
  for (const int32_t entry : *FFilter) {
    for (; k < FHeard.size() && uint64_t(std::max<int64_t>(0, FHeard[k].StartMs)) < FList[size_t(entry)].Time0; ++k)
      FRows.push_back(-1 - int32_t(k));
    FFilterRows.push_back(int(FRows.size()));
    FRows.push_back(entry);
  }
  for (; k < FHeard.size(); ++k) FRows.push_back(-1 - int32_t(k));
}

int TLinesModel::RowOfHeard(int32_t AIndex) const {
  if (!isMerged()) return -1;
  // A linear search; hit k is stored as -1 - k, so hit 0 is -1.
  const auto at = std::find(FRows.begin(), FRows.end(), -1 - AIndex);
  return at == FRows.end() ? -1 : int(at - FRows.begin());
}

int32_t TLinesModel::HeardAt(int ARow) const {
  if (!isMerged() || ARow < 0 || size_t(ARow) >= FRows.size() || FRows[size_t(ARow)] >= 0) return -1;
  return -1 - FRows[size_t(ARow)];
}

void TLinesModel::SetCurrentEntry(uint16_t AEntry) {
  if (AEntry == FCurrent) return;
  // The old and the new current row both repaint, for IsCurrentRole only; a row that is not shown
  // is skipped.
  const int was = RowOfEntry(FCurrent);
  FCurrent = AEntry;
  const int now = RowOfEntry(FCurrent);
  for (int row : {was, now})
    if (row >= 0) emit dataChanged(index(row), index(row), {IsCurrentRole});
}

int TLinesModel::RowOfEntry(int32_t AEntry) const {
  if (AEntry < 0 || size_t(AEntry) >= FList.size()) return -1;
  if (!FFilter) return AEntry;
  // A binary search, so FFilter must stay ascending.
  const auto at = std::lower_bound(FFilter->begin(), FFilter->end(), AEntry);
  if (at == FFilter->end() || *at != AEntry) return -1;
  const auto index = size_t(at - FFilter->begin());
  return isMerged() ? FFilterRows[index] : int(index);
}

int32_t TLinesModel::EntryAt(int ARow) const {
  if (ARow < 0 || ARow >= rowCount()) return -1;
  // Every heard row holds a negative value, and all of them come out as -1.
  if (isMerged()) return std::max(-1, FRows[size_t(ARow)]);
  return FFilter ? (*FFilter)[size_t(ARow)] : ARow;
}

void TLinesModel::EntryChanged(int32_t AEntry) {
  const int row = RowOfEntry(AEntry);
  if (row >= 0) emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

int TLinesModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  if (isMerged()) return int(FRows.size());
  return int(FFilter ? FFilter->size() : FList.size());
}

QVariant TLinesModel::data(const QModelIndex& index, int role) const {
  if (const int32_t heard = HeardAt(index.row()); heard >= 0) {
    const THeardHit& hit = FHeard[size_t(heard)];
    // For example, a confidence of 0.874 gives 87.
    const int percent = int(std::lround(hit.Confidence * 100));
    switch (role) {
      case Qt::DisplayRole: return hit.Phrase;
      case Qt::ToolTipRole:
        return QStringLiteral("Heard in the sound, not in the subtitles (%1 % sure): %2").arg(percent).arg(hit.Phrase);
      case StartTextRole: return LineStartText(uint64_t(std::max<int64_t>(0, hit.StartMs)));
      case HeardRole: return QStringLiteral("\u266A heard \u00B7 %1 %").arg(percent);
      case IsCurrentRole: return false;
      default: return {};
    }
  }
  const int32_t entry = EntryAt(index.row());
  if (entry < 0) return {};
  const TSrtList& line = FList[size_t(entry)];
  switch (role) {
    case Qt::DisplayRole: return line.SubStr;
    case Qt::ToolTipRole: {
      QString tip = line.SubStr;
      if (size_t(entry) < FSecond.size() && !FSecond[size_t(entry)].SubStr.isEmpty())
        tip += QStringLiteral("\r\n") + FSecond[size_t(entry)].SubStr;
      return tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    }
    case SecondTextRole: return size_t(entry) < FSecond.size() ? QVariant(FSecond[size_t(entry)].SubStr) : QVariant();
    case EntryRole: return entry;
    case StartTextRole: return LineStartText(line.Time0);
    case IsCurrentRole: return entry == FCurrent;
    default: return {};
  }
}

QString LineStartText(uint64_t AMilliseconds) {
  // Seconds are truncated: 3,725,000 ms gives 1:02:05 and 65,000 ms gives 1:05.
  const uint64_t s = AMilliseconds / 1000;
  if (s >= 3600)
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
