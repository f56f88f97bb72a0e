// Hearing a line again: replay, the loop, the pause at each line's end, the
// playback speed and the subtitle timing, with their buttons and state.
#include "app/uFrmMain.h"

#include "controls/uFMXBtnMedia.h"

#include "app/uLineLoop.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBtn.h"
#include "controls/uFMXBars.h"
#include "desktop/uMprisService.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

// Back to the start: a bar and a triangle pointing at it.
constexpr char IconReplay[] = "M0.1,0.1 L0.24,0.1 L0.24,0.9 L0.1,0.9 Z M0.9,0.1 L0.9,0.9 L0.3,0.5 Z";
// A band that runs round and ends in an arrow.
constexpr char IconLoop[] =
    "M0.45,0.2 L0.08,0.2 L0.08,0.88 L0.92,0.88 L0.92,0.2 L0.74,0.2 L0.74,0.33 L0.79,0.33 L0.79,0.75 "
    "L0.21,0.75 L0.21,0.33 L0.45,0.33 Z M0.45,0.04 L0.68,0.265 L0.45,0.49 Z";
// A line of text that ends in a pause.
constexpr char IconAutoPause[] =
    "M0.04,0.44 L0.5,0.44 L0.5,0.56 L0.04,0.56 Z M0.6,0.2 L0.72,0.2 L0.72,0.8 L0.6,0.8 Z "
    "M0.84,0.2 L0.96,0.2 L0.96,0.8 L0.84,0.8 Z";

QString SignedSeconds(int64_t AMs) {
  const QString sign = AMs < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
  const int64_t ms = AMs < 0 ? -AMs : AMs;
  // Steps of the keys read as tenths; an aligned line may need milliseconds.
  return sign + QString::number(static_cast<double>(ms) / 1000.0, 'f', ms % 100 == 0 ? 1 : 3) +
         QStringLiteral(" s");
}

}  // namespace

const float SpeedSteps[SpeedStepCount] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f};

float NextSpeed(float ASpeed, int ADirection) {
  if (ADirection == 0) return 1.0f;
  if (ADirection > 0) {
    for (float s : SpeedSteps)
      if (s > ASpeed + 0.001f) return s;
    return SpeedSteps[SpeedStepCount - 1];
  }
  for (int i = SpeedStepCount - 1; i >= 0; --i)
    if (SpeedSteps[i] < ASpeed - 0.001f) return SpeedSteps[i];
  return SpeedSteps[0];
}

TSrtLists ShiftedSrtLists(const TSrtLists& AList, int64_t AOffsetMs) {
  TSrtLists shifted = AList;
  auto shift = [AOffsetMs](uint64_t ATime) {
    const int64_t t = static_cast<int64_t>(ATime) + AOffsetMs;
    return static_cast<uint64_t>(std::max<int64_t>(0, t));
  };
  for (TSrtList& e : shifted) {
    e.Time0 = shift(e.Time0);
    e.Time1 = shift(e.Time1);
  }
  return shifted;
}

void TFrmMain::CreateRehearControls() {
  LineLoop = new TLineLoop(this);
  LineLoop->SetLoopPauseMs(LoopPauseMs);
  LineLoop->SetLines(&SrtLists, &SrtIndex);

  auto* group = new QWidget(LayoutM);
  group->setObjectName(QStringLiteral("LayoutMR"));
  // Tooltips and keys come from the key table (uFrmMainKeys.cpp).
  auto newBtn = [group](const char* AName, const char* AIcon) {
    auto* bt = new TFMXBtn(group);
    bt->setObjectName(QString::fromLatin1(AName));
    bt->SetSize(25, 25);
    bt->SetSvgData(QString::fromLatin1(AIcon));
    return bt;
  };
  BtReplay = newBtn("BtReplay", IconReplay);
  BtLoop = newBtn("BtLoop", IconLoop);
  BtAutoPause = newBtn("BtAutoPause", IconAutoPause);
  connect(BtReplay, &TFMXBtn::Execute, this, &TFrmMain::BtReplayExecute);
  connect(BtLoop, &TFMXBtn::Execute, this, &TFrmMain::BtLoopExecute);
  connect(BtAutoPause, &TFMXBtn::Execute, this, &TFrmMain::BtAutoPauseExecute);
  lbRehear = new QLabel(group);
  lbRehear->setObjectName(QStringLiteral("lbRehear"));
  QPalette pal = lbRehear->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(ForeColor0));
  lbRehear->setPalette(pal);
  lbRehear->hide();

  auto* lay = new QHBoxLayout(group);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(5);
  lay->addWidget(lbRehear);
  lay->addWidget(BtReplay);
  lay->addWidget(BtLoop);
  lay->addWidget(BtAutoPause);
  // Between the position bar and the volume bar.
  if (auto* row = qobject_cast<QHBoxLayout*>(LayoutM->layout())) {
    const int at = row->indexOf(VolumeBar);
    row->insertWidget(at, group);
    row->insertSpacing(at + 1, 5);
  }
}

void TFrmMain::BtReplayExecute() { LineLoop->Replay(); }

void TFrmMain::BtLoopExecute() {
  LineLoop->SetLooping(!LineLoop->isLooping());
  BtLoop->SetAccent(LineLoop->isLooping());
}

void TFrmMain::BtAutoPauseExecute() {
  LineLoop->SetAutoPause(!LineLoop->isAutoPause());
  BtAutoPause->SetAccent(LineLoop->isAutoPause());
}

void TFrmMain::SpeedSlower() { SetSpeed(NextSpeed(FSpeed, -1)); }
void TFrmMain::SpeedFaster() { SetSpeed(NextSpeed(FSpeed, 1)); }
void TFrmMain::SpeedNormal() { SetSpeed(1.0f); }

void TFrmMain::SetSpeed(float ASpeed) {
  FSpeed = ASpeed;
  ApplySpeed();
  ShowRehearState();
}

void TFrmMain::ApplySpeed() {
  // The speed stays with the window: the next video plays at it too.
  if (MfPlayer && MfPlayer->Rate() != FSpeed) MfPlayer->SetRate(FSpeed);
  if (Mpris) Mpris->SetRate(FSpeed);
}

void TFrmMain::SrtEarlier() { ShiftSrt(-100); }
void TFrmMain::SrtLater() { ShiftSrt(100); }

void TFrmMain::ShiftSrt(int64_t AMs) {
  if (SrtLists.empty() || AMs == 0) return;
  // The entries as read are kept aside; each shift starts from them, so
  // nothing is lost at 0 and the file itself is never touched.
  if (FSrtLoaded.empty()) FSrtLoaded = SrtLists;
  FSrtOffset += AMs;
  SrtLists = ShiftedSrtLists(FSrtFitted.empty() ? FSrtLoaded : FSrtFitted, FSrtOffset);
  SrtTimesChanged();
}

void TFrmMain::SrtTimesChanged() {
  SrtIndex = MakeSrtIndex(SrtLists);
  // Frames made for jumps to the old times are of no use now.
  if (MfPlayer) MfPlayer->ClearPreparedFrames();
  FPreparedNext = ~0ull;
  LinesTimesChanged();
  // The panel shows what the new times say about the position at once.
  lbSrt->ShowTime(static_cast<uint64_t>(std::max<int64_t>(0, FTime)), SrtIndex, SrtLists);
  LineLoop->SetLines(&SrtLists, &SrtIndex);
  ShowRehearState();
}

void TFrmMain::AlignSrtLine() {
  if (SrtLists.empty()) return;
  const uint64_t now = (MfPlayer ? MfPlayer->Position() : static_cast<uint64_t>(std::max<int64_t>(0, FTime))) /
                       HnsPerMs;
  // The line that starts nearest before now starts exactly now.
  const TSrtList* line = nullptr;
  for (const TSrtList& e : SrtLists)
    if (e.Time0 < e.Time1 && e.Time0 <= now && (!line || e.Time0 > line->Time0)) line = &e;
  if (line) ShiftSrt(static_cast<int64_t>(now) - static_cast<int64_t>(line->Time0));
}

void TFrmMain::ResetSrtOffset() {
  FSrtOffset = 0;
  FSrtLoaded.clear();
  FSrtFitted.clear();
  FSrtFit = {};
  if (LineLoop) LineLoop->SetLines(&SrtLists, &SrtIndex);
  ShowRehearState();
}

void TFrmMain::ShowRehearState() {
  if (!lbRehear) return;
  QStringList parts;
  if (FSpeed != 1.0f) parts << QString::number(FSpeed, 'g', 3) + QStringLiteral("\u00D7");
  if (!FSrtFitted.empty()) parts << QStringLiteral("Subtitles fitted");
  if (FSrtOffset != 0) parts << QStringLiteral("Subtitles ") + SignedSeconds(FSrtOffset);
  if (LineLoop && LineLoop->AbStart()) {
    QString ab = QStringLiteral("A ") + HnsToStr(int64_t(*LineLoop->AbStart()));
    if (LineLoop->AbEnd()) ab += QStringLiteral(" \u2013 B ") + HnsToStr(int64_t(*LineLoop->AbEnd()));
    parts << ab;
  }
  lbRehear->setText(parts.join(QStringLiteral("  ")));
  lbRehear->setVisible(!parts.isEmpty());
}
