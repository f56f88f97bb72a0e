// Opening videos and subtitle files: the player's life, the dialogs and the
// drop targets.
#include "app/uFrmMain.h"

#include "app/uImageView.h"
#include "app/uLineLoop.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtnMedia.h"
#include "desktop/uMprisService.h"
#include "player/uFMXMfPlayerClass.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

void TFrmMain::ClearSrt() {
  // Whatever is being read would contradict the cleared list.
  SubReader->Cancel();
  SrtLists.clear();
  SrtIndex.clear();
  lbSrt->Clear();
  lbSrt->setToolTip(QString());
  FSubCandidate = {};
  FSubEncoding.clear();
  // Matches belong to the list they were found in.
  SrtMatches.clear();
  SrtMatchIndex = 0;
  // Frames made for the old lines' jumps are of no use now.
  if (MfPlayer) MfPlayer->ClearPreparedFrames();
  FPreparedNext = ~0ull;
  LinesSrtChanged();
  // Another file brings its own timing.
  ResetSrtOffset();
}

void TFrmMain::ReleasePlayer() {
  if (!MfPlayer) return;
  if (MfPlayer->MediaShutDown()) {
    TMfPlayer* old = MfPlayer;
    MfPlayer = nullptr;
    LineLoop->SetPlayer(nullptr);
    // The bars ask for nothing more, should the next player fail to come up.
    ShowMedium();
    delete old;
  }
}

void TFrmMain::CloseVideo() {
  ClearSrt();
  FSubCandidates.clear();
  FVideoFile.clear();
  FLibraryJump.reset();
  Image->SetBitmap(QImage());
  TimeBar->SetMax(0);
  TimeBar->SetValue(0);
  lbTime->setText(HnsToStr(0));
  BtPlayPause->IconSet(false);
  FisPlaying = false;
  setWindowTitle(QStringLiteral("Quennel"));
  lbHint->show();
  Mpris->ClearTrack();
  ShowMedium();
  ShowLinesHint();
}

void TFrmMain::ShowMedium() {
  const TFMXMedium medium = !MfPlayer              ? TFMXMedium::mdNone
                            : MfPlayer->HasVideo() ? TFMXMedium::mdVideo
                                                   : TFMXMedium::mdNoVideo;
  TimeBar->SetMedium(medium);
  VolumeBar->SetMedium(medium);
  // Subtitles belong to an open video.
  lbSrt->setAcceptDrops(MfPlayer != nullptr);
}

bool TFrmMain::CreatePlayer() {
  if (MfPlayer) return false;
  MfPlayer = new TMfPlayer();
  MfPlayer->SetVolume(FVolume);
  connect(MfPlayer, &TMfPlayer::FrameReady, this, &TFrmMain::PlayerBitmap);
  connect(MfPlayer, &TMfPlayer::DurationKnown, this, &TFrmMain::PlayerMax);
  connect(MfPlayer, &TMfPlayer::StatusChanged, this, &TFrmMain::PlayerPos);
  // Queued: these let the player go or open a modal box, which must not
  // happen inside the player's own reading of its bus.
  // A later open may have replaced the player by the time it arrives.
  connect(MfPlayer, &TMfPlayer::OpenFailed, this, [this, player = MfPlayer](const QString& AReason) {
    if (MfPlayer == player) PlayerOpenFailed(AReason);
  }, Qt::QueuedConnection);
  connect(MfPlayer, &TMfPlayer::ErrorOccurred, this, [this](const QString& AReason) {
    ShowError(QStringLiteral("Playback of \"%1\" failed.\n\n%2").arg(QDir::toNativeSeparators(FVideoFile), AReason));
  }, Qt::QueuedConnection);
  LineLoop->SetPlayer(MfPlayer);
  return true;
}

void TFrmMain::OpenVideoFile(const QString& AFileName) {
  RememberVideo();
  ReleasePlayer();
  if (!CreatePlayer()) {
    ShowError(QStringLiteral("Initial Failure - Failed to initialize Player."));
    return;
  }
  // The old video's last frame must not stand for the new file.
  Image->SetBitmap(QImage());
  MfPlayer->SetDisplaySize(Image->size() * Image->devicePixelRatioF());
  if (!MfPlayer->OpenURL(AFileName)) {
    PlayerOpenFailed(MfPlayer->OpenError());
    return;
  }
  LinesVideoOpened(AFileName);
  ApplySpeed();
  ShowMedium();
  setWindowTitle(QStringLiteral("MP4Player - ") + QFileInfo(AFileName).fileName());
  ClearSrt();

  // The best of the files beside it and the tracks inside it; the others
  // wait in the subtitle button's menu.
  FSubCandidates.clear();
  SubReader->ReadVideo(AFileName, ResumeVideo(AFileName));
  ShowLinesHint();
}

void TFrmMain::PlayerOpenFailed(const QString& AReason) {
  const QString file = MfPlayer ? MfPlayer->FileName() : FVideoFile;
  // Nothing of the file that failed stays: the window is empty again.
  ReleasePlayer();
  CloseVideo();
  ShowError(QStringLiteral("The file \"%1\" cannot be played.\n\n%2").arg(QDir::toNativeSeparators(file), AReason));
}

void TFrmMain::OpenSrtFile(const QString& AFileName) {
  TSubtitleCandidate candidate;
  candidate.File = AFileName;
  candidate.Label = QFileInfo(AFileName).fileName();
  OpenSubtitle(candidate);
}

namespace {

// "Video Files (*.mp4 *.mkv ...)" for a dialog.
QString DialogFilter(const QString& AKind, const QStringList& AExts) {
  QStringList patterns;
  for (const QString& ext : AExts) patterns << u'*' + ext;
  return AKind + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

}  // namespace

void TFrmMain::BtOpenExecute() {
  const QString filter = DialogFilter(QStringLiteral("Video Files"), VideoFileExts());
  OpenDialog1->setNameFilter(filter);
  OpenDialog1->selectNameFilter(filter);
  OpenDialog1->selectFile(QString());
  OpenDialog1->setWindowTitle(QStringLiteral("Open Video File"));
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  OpenVideoFile(OpenDialog1->selectedFiles().front());
}

void TFrmMain::BtSrtOpenExecute() {
  if (!MfPlayer) return;
  const QString filter = DialogFilter(QStringLiteral("Subtitle Files"), SubtitleFileExts());
  OpenDialog1->setNameFilter(filter);
  OpenDialog1->selectNameFilter(filter);
  OpenDialog1->selectFile(QString());
  OpenDialog1->setWindowTitle(QStringLiteral("Open Subtitle File"));
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  const QString file = OpenDialog1->selectedFiles().front();
  ClearSrt();
  OpenSrtFile(file);
}

void TFrmMain::ImageDragDrop(const QString& AFileName) { OpenVideoFile(AFileName); }

void TFrmMain::lbSrtDragDrop(const QString& AFileName) {
  if (!MfPlayer) return;
  ClearSrt();
  OpenSrtFile(AFileName);
}
