#pragma once
// The position bar and the volume bar of the transport row. They show what
// the owner writes from the player's reports, and ask for a position or a
// volume through signals when the user presses or drags on them with the
// left mouse button.

#include <QWidget>

#include <cstdint>

#include "controls/uFMXBtn.h"
#include "controls/uFMXShapes.h"

// What the owner has open, as far as the bars care: nothing (presses ask for
// nothing), a medium without a video picture so far (the bars show 0 and a
// press asks for 0), or one with video.
enum class TFMXMedium : uint8_t { mdNone, mdNoVideo, mdVideo };

// Shows and sets the playback position: a thin track across the middle fifth
// of the height, the played part in accent colour.
class TFMXPosBar : public QWidget {
  Q_OBJECT

 public:
  explicit TFMXPosBar(QWidget* AOwner = nullptr);
  ~TFMXPosBar() override;

  uint64_t GetValue() const { return FValue; }
  // Stored as 0 without video, else capped 0.3 s before Max.
  void SetValue(uint64_t a);
  uint64_t GetMax() const { return FMax; }
  void SetMax(uint64_t a);  // 0 is stored as 1; resets Value to 0
  // Takes effect with the next value written or asked for.
  TFMXMedium GetMedium() const { return FMedium; }
  void SetMedium(TFMXMedium AValue) { FMedium = AValue; }

  // The owner could not pass the last Seek on (a player that drops requests
  // while it seeks); the release of the button then asks again.
  void SeekDropped() { isSeekDropped = true; }

  TFMXMouseMode GetFMXMouseMode() const { return FMXMouseMode; }
  const TFMXRectShape& GetRectB() const { return FRectB; }  // track
  const TFMXRectShape& GetRectF() const { return FRectF; }  // played part

 signals:
  // The press and every move of a drag ask for the position under the pointer.
  void Seek(uint64_t APosition);
  // The wheel is not the bar's; the owner may take it.
  void MouseWheel(int AWheelDelta);

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;

 private:
  void MouseToValue(float X);
  void UpdateBar();
  void UpdateMouseMode();

  TFMXRectShape FRectB;
  TFMXRectShape FRectF;
  uint64_t FValue = 0;
  uint64_t FMax = 100;
  TFMXMedium FMedium = TFMXMedium::mdNone;
  bool isSeekDropped = false;
  bool isDown = false;
  bool isHover = false;
  TFMXMouseMode FMXMouseMode = TFMXMouseMode::isNone;
};

// Shows and sets the volume, 0 to 1, as a wedge rising to the right that fills
// from the left.
class TFMXVolBar : public QWidget {
  Q_OBJECT

 public:
  explicit TFMXVolBar(QWidget* AOwner = nullptr);
  ~TFMXVolBar() override;

  float GetValue() const { return FValue; }
  // Stored as 0 without video, else clamped to 0..1.
  void SetValue(float x);
  TFMXMedium GetMedium() const { return FMedium; }
  void SetMedium(TFMXMedium AValue) { FMedium = AValue; }

  TFMXMouseMode GetFMXMouseMode() const { return FMXMouseMode; }
  const TFMXPathShape& GetPathB() const { return FPathB; }  // full wedge, pixel coordinates
  const TFMXPathShape& GetPathF() const { return FPathF; }  // filled part

 signals:
  // The press and every move of a drag ask for the volume under the pointer.
  void VolumeChange(float AVolume);

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

 private:
  void MouseToValue(float X);
  void UpdateBar();
  void UpdateMouseMode();

  TFMXPathShape FPathB;
  TFMXPathShape FPathF;
  float FValue = 0;
  TFMXMedium FMedium = TFMXMedium::mdNone;
  bool isDown = false;
  bool isHover = false;
  TFMXMouseMode FMXMouseMode = TFMXMouseMode::isNone;
};
