// The videos the window opened: where each was left, with its subtitles,
// their timing and the speed, taken up again when it opens; and the list of
// the last ones.
#include "app/uFrmMain.h"

#include "app/uImageView.h"
#include "controls/uFMXBtnMedia.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uVideoMemory.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

// Nearer the start or the end than this, a video starts from its start.
constexpr int64_t ResumeMarginMs = 10000;

}  // namespace

void TFrmMain::RememberVideo() {
  if (!VideoMemory || FVideoFile.isEmpty() || !MfPlayer || MfPlayer->Duration() == 0) return;
  TVideoState state;
  const int64_t at = int64_t(HnsToMs(MfPlayer->Position()));
  const int64_t total = int64_t(HnsToMs(MfPlayer->Duration()));
  state.PositionMs = at + ResumeMarginMs < total ? at : 0;
  if (!FSubCandidate.File.isEmpty()) state.Subtitle = SubtitleChoiceName(FSubCandidate);
  if (!FSub2Candidate.File.isEmpty()) state.Subtitle2 = SubtitleChoiceName(FSub2Candidate);
  state.SubtitleOffsetMs = FSrtOffset;
  if (!FSrtFitted.empty()) state.SubtitleFit = FSrtFit;
  state.Speed = FSpeed;
  VideoMemory->Remember(FVideoFile, state);
}

QString TFrmMain::ResumeVideo(const QString& AFileName) {
  FResumeOffsetMs.reset();
  FResumeFit = {};
  FResumeSubtitle2.clear();
  if (!VideoMemory) return {};
  const std::optional<TVideoState> kept = VideoMemory->Recall(AFileName);
  VideoMemory->Opened(AFileName);
  // The recent list outlives a crash.
  VideoMemory->Save();
  if (!kept) return {};
  if (kept->Speed != FSpeed && kept->Speed >= MinPlaybackRate && kept->Speed <= MaxPlaybackRate)
    SetSpeed(float(kept->Speed));
  if (kept->SubtitleOffsetMs != 0) FResumeOffsetMs = kept->SubtitleOffsetMs;
  FResumeFit = kept->SubtitleFit;
  FResumeSubtitle2 = kept->Subtitle2;
  if (kept->PositionMs >= ResumeMarginMs) {
    // Taken like a library hit: once the video stands at its first frame.
    FLibraryJump = MsToHns(uint64_t(kept->PositionMs));
    SayBriefly(QStringLiteral("Resumed at %1 (Home: from the start)").arg(HnsToStr(int64_t(*FLibraryJump))));
  }
  return kept->Subtitle;
}

void TFrmMain::AddRecentFiles(QMenu* AMenu) {
  const QStringList recent = VideoMemory ? VideoMemory->Recent() : QStringList();
  AMenu->setEnabled(!recent.isEmpty());
  for (const QString& path : recent) {
    QAction* action = AMenu->addAction(QFileInfo(path).fileName());
    action->setToolTip(QDir::toNativeSeparators(path));
    action->setEnabled(QFileInfo(path).isFile());
    connect(action, &QAction::triggered, this, [this, path] { OpenVideoFile(path); });
  }
  AMenu->setToolTipsVisible(true);
}

void TFrmMain::ShowRecentMenu(const QPoint& AGlobal) {
  QMenu menu(this);
  AddRecentFiles(&menu);
  if (menu.actions().isEmpty()) menu.addAction(QStringLiteral("No videos opened yet"))->setEnabled(false);
  menu.exec(AGlobal);
}
