// Wheel seeking over the image, the panel and the position bar, and the
// click on the image that toggles play and pause.
#include "app/uFrmMain.h"

#include "subtitles/uSrtLookup.h"

#include "app/uImageView.h"
#include "controls/uFMXBtnMedia.h"
#include "controls/uFMXIcons.h"
#include "player/uFMXMfPlayerClass.h"

#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>


// Where a pending wheel seek will go, as the overlay shows it.
static QString WheelText(int64_t ATime, int64_t AWheelCount, bool AisSubtitleMode) {
  if (!AisSubtitleMode) return HnsToStr(std::max<int64_t>(0, ATime + AWheelCount));
  if (AWheelCount > 0) return QStringLiteral("\u226B");
  if (AWheelCount < 0) return QStringLiteral("\u226A");
  return QString();
}

void TFrmMain::ImageMouseWheel(int WheelDelta) {
  // Scroll phases and sideways scrolling carry no vertical notch.
  if (!MfPlayer || WheelDelta == 0) return;
  const int64_t step = static_cast<int64_t>(DefaultSkipCount);
  // Turning towards the user (negative delta) goes forward.
  const int64_t notch = WheelDelta < 0 ? step : -step;
  if (FWheelCount == WheelIdle) {
    FWheelCount = notch;
    LWheelCount = FWheelCount;
    falbImg->stop();
    falbImg->setStartValue(0.0);
    falbImg->setEndValue(1.0);
    lbImg->setText(WheelText(FTime, FWheelCount, !SrtIndex.empty()));
    falbImg->start();
    ImageTimer->start();
  } else {
    FWheelCount += notch;
    lbImg->setText(WheelText(FTime, FWheelCount, !SrtIndex.empty()));
  }
}

// The label fades out and the wheel is idle again.
static void EndWheelSeek(QTimer* ATimer, QPropertyAnimation* AFade) {
  ATimer->stop();
  AFade->stop();
  AFade->setStartValue(1.0);
  AFade->setEndValue(0.0);
  AFade->start();
}

void TFrmMain::CancelWheelSeek() {
  if (FWheelCount == WheelIdle) return;
  EndWheelSeek(ImageTimer, falbImg);
  FWheelCount = WheelIdle;
}

void TFrmMain::ImageTimerTimer() {
  if (FWheelCount != LWheelCount) {
    LWheelCount = FWheelCount;
    return;
  }
  // The wheel rested a whole interval: seek from the latest reported position.
  EndWheelSeek(ImageTimer, falbImg);
  const int64_t count = FWheelCount;
  FWheelCount = WheelIdle;
  if (!MfPlayer || count == 0) return;
  if (!SrtIndex.empty()) {
    const uint64_t now = static_cast<uint64_t>(std::max<int64_t>(0, FTime));
    // To the exact start of the next or previous line.
    MfPlayer->SetNewPosition(count > 0 ? NextSrtStart(now, SrtLists) : PrevSrtStart(now, SrtIndex, SrtLists));
  } else {
    PlayerSkip(count > 0, static_cast<uint64_t>(count > 0 ? count : -count));
  }
}

void TFrmMain::PlayerSkip(bool AisForward, uint64_t AAmount) {
  if (!MfPlayer) return;
  // From the player's own position at this moment, not the last report.
  const uint64_t now = MfPlayer->Position();
  MfPlayer->SetNewPosition(AisForward ? SkipFwd(now, MfPlayer->Duration(), AAmount)
                                      : SkipRwd(now, AAmount));
}

void TFrmMain::ImageClick() {
  if (!MfPlayer) return;
  // The symbol of the action the click takes, as on the play/pause button.
  ptImg->SetData(QString::fromLatin1(FisPlaying ? IconPause : IconPlay));
  faptImg->stop();
  faptImg->start();
  MfPlayer->StartPause();
}
