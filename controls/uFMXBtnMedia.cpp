#include "controls/uFMXBtnMedia.h"

#include "controls/uFMXIcons.h"

#include <algorithm>

namespace {
// Neither a skip nor the position bar lands in the last 0.3 s of a medium.
constexpr uint64_t EndMargin = MsToHns(300);
}  // namespace

uint64_t DefaultSkipCount = MsToHns(3000);

uint64_t LastSeekablePosition(uint64_t ADuration) {
  return ADuration > EndMargin ? ADuration - EndMargin : 0;
}

QString HnsToStr(int64_t t) {
  // Negating in unsigned arithmetic keeps INT64_MIN defined.
  const uint64_t abs = t < 0 ? 0 - static_cast<uint64_t>(t) : static_cast<uint64_t>(t);
  const uint64_t hours = abs / HnsPerHour;
  const uint64_t minutes = abs % HnsPerHour / HnsPerMinute;
  const uint64_t seconds = abs % HnsPerMinute / HnsPerSecond;
  const QString text = QStringLiteral("%1:%2:%3")
                           .arg(hours, 2, 10, QChar(u'0'))
                           .arg(minutes, 2, 10, QChar(u'0'))
                           .arg(seconds, 2, 10, QChar(u'0'));
  // Truncated to nothing (e.g. -0.5 s) shows no sign.
  return t < 0 && abs >= HnsPerSecond ? u'-' + text : text;
}

uint64_t SkipFwd(uint64_t APosition, uint64_t ADuration, uint64_t AAmount) {
  // Saturate instead of wrapping for absurd amounts.
  const uint64_t target = AAmount > UINT64_MAX - APosition ? UINT64_MAX : APosition + AAmount;
  return std::min(target, LastSeekablePosition(ADuration));
}

uint64_t SkipRwd(uint64_t APosition, uint64_t AAmount) {
  return APosition > AAmount ? APosition - AAmount : 0;
}

TFMXPlayPauseBtn::TFMXPlayPauseBtn(QWidget* AOwner) : _TFMXBtn(AOwner) { IconSet(false); }

void TFMXPlayPauseBtn::IconSet(bool AisPlaying) {
  // The icon names the action a click takes, so a playing player shows pause.
  // SetSvgData repaints only when the icon really changes.
  SetSvgData(QString::fromLatin1(AisPlaying ? IconPause : IconPlay));
}

void TFMXPlayPauseBtn::BtnMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, float X,
                                  float Y) {
  if (BtnReleased(X, Y))
    emit PlayPause();
}

TFMXPlayFwdBtn::TFMXPlayFwdBtn(QWidget* AOwner) : _TFMXBtn(AOwner), FCount(MsToHns(3000)) {
  SetSvgData(QString::fromLatin1(IconSkipFwd));
}

void TFMXPlayFwdBtn::BtnMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, float X,
                                float Y) {
  if (BtnReleased(X, Y))
    emit SkipForward(FCount);
}

TFMXPlayRwdBtn::TFMXPlayRwdBtn(QWidget* AOwner) : _TFMXBtn(AOwner), FCount(MsToHns(1000)) {
  SetSvgData(QString::fromLatin1(IconSkipRwd));
}

void TFMXPlayRwdBtn::BtnMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, float X,
                                float Y) {
  if (BtnReleased(X, Y))
    emit SkipBack(FCount);
}
