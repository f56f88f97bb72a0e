#pragma once
// The transport buttons, which ask for play/pause and skips through signals,
// and the time helpers they share with the main window. All times are 100-ns
// units (units/uHnsTime.h).

#include <QString>
#include <QWidget>

#include <cstdint>

#include "controls/uFMXBtn.h"
#include "units/uHnsTime.h"


// The last position a seek may go to: 0.3 s before the end, or 0 for a
// medium of 0.3 s or less. Skips and the position bar share it.
uint64_t LastSeekablePosition(uint64_t ADuration);

// Wheel step of the main window's seeking, 3 s.
extern uint64_t DefaultSkipCount;

// "hh:mm:ss", hours not limited ("100:00:00"); fractions of a second dropped.
// A negative time gets one leading minus: "-01:02:05".
QString HnsToStr(int64_t t);

// Where a skip of AAmount forward from APosition goes: never into the last
// 0.3 s of a medium of ADuration.
uint64_t SkipFwd(uint64_t APosition, uint64_t ADuration, uint64_t AAmount);
// Where a skip of AAmount back from APosition goes: not before 0.
uint64_t SkipRwd(uint64_t APosition, uint64_t AAmount);

// Shows play while paused and pause while playing; a click asks to toggle.
class TFMXPlayPauseBtn : public _TFMXBtn {
  Q_OBJECT

 public:
  explicit TFMXPlayPauseBtn(QWidget* AOwner = nullptr);

  // Called with the playing state of every status report.
  void IconSet(bool AisPlaying);

 signals:
  // The icon does not change with the click; the next status report sets it.
  void PlayPause();

 protected:
  void BtnMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                  float Y) override;
};

// Asks to skip forward by Count (3 s unless changed).
class TFMXPlayFwdBtn : public _TFMXBtn {
  Q_OBJECT

 public:
  explicit TFMXPlayFwdBtn(QWidget* AOwner = nullptr);

  uint64_t GetCount() const { return FCount; }
  void SetCount(uint64_t AValue) { FCount = AValue; }

 signals:
  void SkipForward(uint64_t AAmount);

 protected:
  void BtnMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                  float Y) override;

 private:
  uint64_t FCount;
};

// Asks to skip back by Count (1 s unless changed).
class TFMXPlayRwdBtn : public _TFMXBtn {
  Q_OBJECT

 public:
  explicit TFMXPlayRwdBtn(QWidget* AOwner = nullptr);

  uint64_t GetCount() const { return FCount; }
  void SetCount(uint64_t AValue) { FCount = AValue; }

 signals:
  void SkipBack(uint64_t AAmount);

 protected:
  void BtnMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                  float Y) override;

 private:
  uint64_t FCount;
};
