// Opening videos and subtitle files: the player's life, the dialogs and the
// drop targets.
#include "app/uFrmMain.h"

#include "app/uImageView.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "player/uFMXMfPlayerClass.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

void TFrmMain::ClearSrt() {
  SrtLists.clear();
  SrtIndex.clear();
  lbSrt->Clear();
  // Matches belong to the list they were found in.
  SrtMatches.clear();
  SrtMatchIndex = 0;
  // Frames made for the old lines' jumps are of no use now.
  if (MfPlayer) MfPlayer->ClearPreparedFrames();
  FPreparedNext = ~0ull;
}

void TFrmMain::ReleasePlayer() {
  if (!MfPlayer) return;
  if (MfPlayer->MediaShutDown()) {
    TMfPlayer* old = MfPlayer;
    MfPlayer = nullptr;
    // The bars ask for nothing more, should the next player fail to come up.
    ShowMedium();
    delete old;
  }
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
  MfPlayer = new TMfPlayer([this](const QImage& ABitmap) { PlayerBitmap(ABitmap); },
                           [this](uint64_t ATime) { PlayerMax(ATime); },
                           [this](uint64_t ATime, float AVolume, bool AisPlaying) {
                             PlayerPos(ATime, AVolume, AisPlaying);
                           });
  return true;
}

void TFrmMain::OpenVideoFile(const QString& AFileName) {
  ReleasePlayer();
  if (!CreatePlayer()) {
    ShowError(QStringLiteral("Initial Failure - Failed to initialize Player."));
    return;
  }
  // The old video's last frame must not stand for the new file.
  Image->SetBitmap(QImage());
  MfPlayer->SetDisplaySize(Image->size() * Image->devicePixelRatioF());
  const HRESULT opened = MfPlayer->OpenURL(AFileName);
  ShowMedium();
  setWindowTitle(QStringLiteral("MP4Player - ") + QFileInfo(AFileName).fileName());
  ClearSrt();

  const QFileInfo video(AFileName);
  const QString base = video.fileName();
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  const QString sibling =
      video.dir().filePath((dot < 0 ? base : base.left(dot)) + QStringLiteral(".srt"));
  if (QFileInfo(sibling).isFile()) OpenSrtFile(sibling);

  // Otherwise a file that cannot be played would just leave a black image.
  if (FAILED(opened))
    ShowError(QStringLiteral("The file \"%1\" cannot be played.")
                  .arg(QDir::toNativeSeparators(AFileName)));
}

void TFrmMain::OpenSrtFile(const QString& AFileName) {
  try {
    LoadSrtFile(SrtLists, AFileName);
    SrtIndex = MakeSrtIndex(SrtLists);
    lbSrt->SetSrtPoint(GetSrtPoint(SrtLists, lbSrt->font().family()));
  } catch (const std::exception& e) {
    // The video goes on; the subtitles stay cleared and the user learns why.
    ClearSrt();
    ShowError(QStringLiteral("The subtitle file \"%1\" could not be loaded.\n\n%2")
                  .arg(QDir::toNativeSeparators(AFileName), QString::fromUtf8(e.what())));
    return;
  }
  lbSrt->FitSrtFont();
  PrepareJumpFrames(static_cast<uint64_t>(std::max<int64_t>(0, FTime)));
}

void TFrmMain::BtOpenExecute() {
  OpenDialog1->setNameFilter(QStringLiteral("MP4 File (*.mp4)"));
  OpenDialog1->selectNameFilter(QStringLiteral("MP4 File (*.mp4)"));
  OpenDialog1->selectFile(QStringLiteral("*.mp4"));
  OpenDialog1->setWindowTitle(QStringLiteral("Open MP4 File"));
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  OpenVideoFile(OpenDialog1->selectedFiles().front());
}

void TFrmMain::BtSrtOpenExecute() {
  if (!MfPlayer) return;
  OpenDialog1->setNameFilter(QStringLiteral("Srt File (*.srt)"));
  OpenDialog1->selectNameFilter(QStringLiteral("Srt File (*.srt)"));
  OpenDialog1->selectFile(QStringLiteral("*.srt"));
  OpenDialog1->setWindowTitle(QStringLiteral("Open Srt File"));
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
