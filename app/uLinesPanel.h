#pragma once
// The lines panel beside the picture: every subtitle line with its start,
// the line being spoken highlighted and kept in view, the matches of a
// search with the matched text marked. A click on a line asks to jump there.

#include "subtitles/uQuennelUtils.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QListView;
class QModelIndex;
class TLinesModel;

class TLinesPanel : public QWidget {
  Q_OBJECT

 public:
  // The first frame of an entry's line, or a null image while it is not
  // ready; the panel then shows the line without a picture.
  using TThumbnailSource = std::function<QImage(int32_t AEntry)>;

  explicit TLinesPanel(QWidget* parent = nullptr);

  void SetList(const TSrtLists& AList);
  // Narrows the list to the entries found (ascending list positions); none
  // shows every line again.
  void SetMatches(std::optional<std::vector<int32_t>> AEntries, const QString& ASearch = {}, bool AisRegEx = false);
  // The line being spoken: highlighted, and scrolled into view unless the
  // user scrolled the list a moment ago.
  void SetCurrentEntry(uint16_t AEntry);
  // The current match of the search: selected and always brought into view.
  void SetCurrentMatch(int32_t AEntry);
  void SetThumbnailSource(TThumbnailSource ASource);
  void ThumbnailReady(int32_t AEntry);
  // How long a scroll by the user holds off following playback.
  void SetFollowPause(int AMilliseconds) { FFollowPause = AMilliseconds; }
  // Follows the theme's colours.
  void ApplyColors();

  QListView* View() const { return FView; }
  TLinesModel* Model() const { return FModel; }

 signals:
  // The user picked a line (click, or Enter on it).
  void EntryActivated(int32_t AEntry);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UserScrolled() { FUserScroll.start(); }
  bool isUserScrolling() const { return FUserScroll.isValid() && FUserScroll.elapsed() < FFollowPause; }
  void Activate(const QModelIndex& AIndex);

  QListView* FView = nullptr;
  TLinesModel* FModel = nullptr;
  QElapsedTimer FUserScroll;
  int FFollowPause = 4000;
};
