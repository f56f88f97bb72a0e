#pragma once
// The one-entry subtitle panel under the image: shows the entry of the
// current position, fits its font to the loaded subtitles and its width, and
// tells of clicks, wheel turns and dropped subtitle files.

#include <QLabel>
#include <QPointF>

#include <cstdint>

#include "app/uSurfaceInput.h"
#include "subtitles/uQuennelUtils.h"

class TSrtPanel : public QLabel {
  Q_OBJECT

 public:
  explicit TSrtPanel(QWidget* parent = nullptr);
  ~TSrtPanel() override;

  // Hides QLabel::setText so every assignment is counted: the text is touched
  // only when the entry on screen changes, and tests check that.
  void setText(const QString& AText);
  int TextAssignments() const { return FTextAssignments; }

  // Shows the entry that covers ATime; most calls cost one lookup.
  void ShowTime(uint64_t ATime, const TSrtIndex& AIndex, const TSrtLists& ALists);
  uint16_t Entry() const { return DrtIndex; }
  // One second-language line per entry of the lists ShowTime is given (as
  // AlignedSecondLines makes them), shown under the entry; empty: none.
  void SetSecondLines(const TSrtLists& ALines);
  QString SecondText() const { return FShownSecond; }
  // No entry, no text, nothing measured.
  void Clear();

  // The widest line and the line height of the loaded subtitles at the base
  // size; (0, 0) when nothing was measured.
  QPointF GetSrtPoint() const { return SrtPoint; }
  void SetSrtPoint(QPointF AValue) { SrtPoint = AValue; }
  // The automatic size (setting 0) makes the widest line fill the width and
  // asks for the height that needs once the application is idle; a fixed
  // size wraps the text. Runs again at every resize.
  void FitSrtFont();

 signals:
  void Clicked();
  void MouseWheel(int AWheelDelta);
  // One local subtitle file (.srt, .vtt, .ass, .ssa; any case) was dropped.
  void FileDropped(const QString& AFileName);
  void HeightWanted(int AHeight);
  // Another entry is on screen: its text without styles, or empty.
  void EntryShown(const QString& APlain);
  // The second-language line under it changed: its text, or empty.
  void SecondShown(const QString& APlain);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void AppIdlelbSrtResize();
  // Shrinks the font below the fitted size until APlain fits the strip;
  // answers APlain, or its start with a mark when even the smallest size
  // cannot hold it.
  QString FitEntry(const QString& APlain);
  void ShowFitted();

  static constexpr double MaxStripLines = 3;
  static constexpr double MinEntrySize = 6;
  double FBaseSize = 0;  // the fitted size, before an entry too long for it
  QString FShownPlain;   // the entry on screen without styles, as measured
  QString FShownRich;    // and with them, when it has any
  QString FShownSecond;  // the second-language line under it, or empty
  TSrtLists FSecond;

  int FTextAssignments = 0;
  uint16_t DrtIndex = NoSrtEntry;
  QPointF SrtPoint;
  float lbSrtHeight = 0;
  int32_t AppIdlelbSrtResizeID = -1;
  TClickRule FClick;
};
