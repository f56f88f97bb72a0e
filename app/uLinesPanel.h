#pragma once
// The lines panel beside the picture: every subtitle line with its start,
// the line being spoken highlighted and kept in view, the matches of a
// search with the matched text marked. A click on a line asks to jump there.

#include "audio/uHeardSearch.h"
#include "subtitles/uQuennelUtils.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QTimer;
class QModelIndex;
class TLibraryResults;
class TLinesModel;

class TLinesPanel : public QWidget {
  Q_OBJECT

 public:
  // The first frame of an entry's line, or a null image while it is not
  // ready; the panel then shows the line without a picture.
  using TThumbnailSource = std::function<QImage(int32_t AEntry)>;

  explicit TLinesPanel(QWidget* parent = nullptr);

  void SetList(const TSrtLists& AList);
  void SetTimes(const TSrtLists& AList);
  // The second-language line under each row (AlignedSecondLines); empty: none.
  void SetSecondList(const TSrtLists& ALines);
  // Narrows the list to the entries found (ascending list positions); none
  // shows every line again.
  void SetMatches(std::optional<std::vector<int32_t>> AEntries, const QString& ASearch = {}, bool AisRegEx = false);
  // The line being spoken: highlighted, and scrolled into view unless the
  // user scrolled the list a moment ago.
  void SetCurrentEntry(uint16_t AEntry);
  // The current match of the search: selected and always brought into view.
  void SetCurrentMatch(int32_t AEntry);
  // Hits heard in the sound, shown in time order among the matches; the
  // current one selected as a match is.
  void SetHeard(std::vector<THeardHit> AHits);
  void SetCurrentHeard(int32_t AIndex);
  void SetThumbnailSource(TThumbnailSource ASource);
  // What a row of AEntry shows as its picture now; null: none.
  QImage Thumbnail(int32_t AEntry) const;
  void ThumbnailReady(int32_t AEntry);
  // The entries of the rows in view, then AAhead rows past each end (the
  // next pictures a scroll shows); none while the library is shown.
  std::vector<int32_t> ShownEntries(int AAhead) const;
  // The box a row's picture is fitted into, in device pixels.
  QSize ThumbnailBox() const;
  // How long a scroll by the user holds off following playback.
  void SetFollowPause(int AMilliseconds) { FFollowPause = AMilliseconds; }
  // Follows the theme's colours.
  void ApplyColors();
  // Said over the list instead of lines (no subtitles, or still being read);
  // empty: the lines.
  void SetEmptyText(const QString& AText);
  QString EmptyText() const;

  // Shows the library's results instead of the lines (and back). The lines
  // model keeps following the open video meanwhile.
  void ShowLibrary(bool AisShown);
  bool isLibraryShown() const { return isLibrary; }
  // The library row picked: selected and brought into view; -1 selects none.
  void SetLibraryRow(int ARow);
  int LibraryRow() const;

  QListView* View() const { return FView; }
  TLinesModel* Model() const { return FModel; }
  TLibraryResults* Library() const { return FLibrary; }

 signals:
  // The user picked a line (click, or Enter on it).
  void EntryActivated(int32_t AEntry);
  // A double-click on a line: play from it.
  void EntryPlayed(int32_t AEntry);
  // A heard hit picked (click, double-click or Enter): play from it.
  void HeardPlayed(int32_t AIndex);
  // The user picked a hit of the library (click; Enter is the search box's).
  void LibraryRowActivated(int ARow);
  // Other rows came into view (a scroll, a search, a new list, a resize).
  void RowsShownChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UserScrolled() { FUserScroll.start(); }
  bool isUserScrolling() const { return FUserScroll.isValid() && FUserScroll.elapsed() < FFollowPause; }
  void Activate(const QModelIndex& AIndex);

  void ShowEmptyText();

  QListView* FView = nullptr;
  QLabel* FEmpty = nullptr;
  TLinesModel* FModel = nullptr;
  TLibraryResults* FLibrary = nullptr;
  bool isLibrary = false;
  QElapsedTimer FUserScroll;
  QTimer* FShownTimer = nullptr;  // one RowsShownChanged for a burst of changes
  int FFollowPause = 4000;
};
