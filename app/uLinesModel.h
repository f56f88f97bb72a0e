#pragma once
// Every line of the open subtitles, or only those a search matched: one row
// per entry, in list order. The entries are the window's; the model keeps a
// shared copy, so it never outlives them.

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
  enum TRole { EntryRole = Qt::UserRole + 1, StartTextRole, IsCurrentRole, IsHeadingRole, MatchRole, SecondTextRole };

  explicit TLinesModel(QObject* parent = nullptr);
  ~TLinesModel() override;

  void SetList(const TSrtLists& AList);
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
};

// An entry's start as the list shows it: m:ss, or h:mm:ss from an hour on.
QString LineStartText(uint64_t AMilliseconds);
