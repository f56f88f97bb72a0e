#pragma once
// Every line of the open subtitles, or only those a search matched: one row
// per entry, in list order. The entries are the window's; the model keeps a
// shared copy, so it never outlives them.

#include "audio/uHeardSearch.h"
#include "subtitles/uQuennelUtils.h"

#include <QAbstractListModel>

#include <memory>
#include <optional>
#include <vector>

class TSrtHighlighter;

class TLinesModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The library's results (TLibraryResults) answer the same roles, and
  // these for their rows: a video's heading, and a hit's match (a QPoint of
  // its begin and end in the text).
  // SecondTextRole: the second-language line under a row, when there are such lines.
  // HeardRole: a heard hit's mark ("heard" and its confidence); none on a line's row.
  enum TRole {
    EntryRole = Qt::UserRole + 1,
    StartTextRole,
    IsCurrentRole,
    IsHeadingRole,
    MatchRole,
    SecondTextRole,
    HeardRole
  };

  explicit TLinesModel(QObject* parent = nullptr);
  ~TLinesModel() override;

  void SetList(const TSrtLists& AList);
  // The same lines at new times (an offset, a fit): the rows and the search
  // stay, their times and the heard rows' places follow.
  void SetTimes(const TSrtLists& AList);
  // One second-language line per entry (AlignedSecondLines); empty: none.
  // The rows grow a line for them.
  void SetSecondList(const TSrtLists& ALines);
  bool hasSecond() const { return !FSecond.empty(); }
  // AEntries: the list positions to show, ascending; none means every line.
  // ASearch and AisRegEx say what to highlight inside them.
  void SetFilter(std::optional<std::vector<int32_t>> AEntries, const QString& ASearch = {},
                 bool AisRegEx = false);
  bool isFiltered() const { return FFilter.has_value(); }
  // The line being spoken, or NoSrtEntry.
  void SetCurrentEntry(uint16_t AEntry);
  uint16_t CurrentEntry() const { return FCurrent; }

  // Hits heard in the sound, placed in time order among the narrowed rows
  // (shown only while the list is narrowed). Their rows have no entry.
  void SetHeard(std::vector<THeardHit> AHits);
  const std::vector<THeardHit>& Heard() const { return FHeard; }
  int RowOfHeard(int32_t AIndex) const;  // -1 when not shown
  int32_t HeardAt(int ARow) const;       // -1 for a line's row

  int RowOfEntry(int32_t AEntry) const;  // -1 when the entry is not shown
  int32_t EntryAt(int ARow) const;
  const TSrtLists& List() const { return FList; }
  // Where the search matched inside an entry's text; none when not searching.
  const TSrtHighlighter* Highlighter() const { return FHighlighter.get(); }
  // A row's picture changed (its thumbnail became ready).
  void EntryChanged(int32_t AEntry);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 signals:
  // The search's marks changed, the rows did not: a view repaints the rows
  // it shows.
  void MarksChanged();

 private:
  TSrtLists FList;
  TSrtLists FSecond;
  std::optional<std::vector<int32_t>> FFilter;
  std::unique_ptr<TSrtHighlighter> FHighlighter;
  uint16_t FCurrent = NoSrtEntry;
  std::vector<THeardHit> FHeard;
  // While heard hits are shown: each row's entry, or -1 - the hit's index;
  // and the row of each filtered entry.
  std::vector<int32_t> FRows;
  std::vector<int> FFilterRows;
  bool isMerged() const { return FFilter && !FHeard.empty(); }
  void MergeHeard();
};

// An entry's start as the list shows it: m:ss, or h:mm:ss from an hour on.
QString LineStartText(uint64_t AMilliseconds);
