// What every desktop player does: frame steps, an A-B loop, a saved frame,
// the neighbouring videos of the folder, and the picture's menu with the
// sound tracks and the subtitles.
#include "app/uFrmMain.h"

#include "app/uImageView.h"
#include "app/uLineLoop.h"
#include "player/uFMXMfPlayerClass.h"
#include "subtitles/uSubtitleFile.h"

#include <QActionGroup>
#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QStandardPaths>

#include <algorithm>

// The keys pass 1 and -1. A press while playing only pauses, so the next press steps from a known
// frame.
void TFrmMain::StepFrames(int ASteps) {
  if (!MfPlayer) return;
  // A step from a playing video would land nowhere in particular: the first
  // press stops it where it is.
  if (MfPlayer->IsPlaying()) {
    MfPlayer->Pause();
    return;
  }
  CancelWheelSeek();
  MfPlayer->StepFrames(ASteps);
}

// Hands the player's current position to LineLoop's A-B step, then refreshes the rehearse state
// shown.
void TFrmMain::StepAbLoop() {
  if (!MfPlayer) return;
  LineLoop->StepAbLoop(MfPlayer->Position());
  ShowRehearState();
}

// Saves the picture now shown as a PNG in the pictures folder, or the home folder when the
// platform names none; it does nothing without a picture or a video.
void TFrmMain::SaveFrame() {
  const QImage frame = Image->Bitmap();
  if (frame.isNull() || FVideoFile.isEmpty()) return;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  // "Talk 00-12-34.567.png": the video and the time, never over an earlier one.
  const QString time = QTime::fromMSecsSinceStartOfDay(int(std::min<int64_t>(HnsToMs(uint64_t(std::max<int64_t>(0, FTime))), 86399999)))
                           .toString(QStringLiteral("HH-mm-ss.zzz"));
  // The time is FTime in hns, with negatives raised to 0, turned into ms and capped at 86 399 999,
  // the last millisecond a QTime holds. Hyphens replace colons, which file names on Windows cannot
  // hold. For example, 7 545 670 000 hns is 754 567 ms, giving "00-12-34.567".
  const QString stem = QDir(folder).filePath(QFileInfo(FVideoFile).completeBaseName() + u' ' + time);
  QString file = stem + QStringLiteral(".png");
  // If the name is taken, " (2)", then " (3)" and so on are tried until a free name is found.
  for (int n = 2; QFileInfo::exists(file); ++n) file = QStringLiteral("%1 (%2).png").arg(stem).arg(n);
  if (frame.save(file, "PNG"))
    SayBriefly(QStringLiteral("Frame saved as %1").arg(QDir::toNativeSeparators(file)));
  else
    ShowError(QStringLiteral("The frame could not be saved as \"%1\".").arg(QDir::toNativeSeparators(file)));
}

// Opens the next (ADirection > 0) or previous video of the current video's folder, in natural name
// order; there is no wrap-around at either end.
void TFrmMain::OpenSiblingVideo(int ADirection) {
  if (FVideoFile.isEmpty()) return;
  const QFileInfo current(FVideoFile);
  QStringList videos;
  // Only readable files whose extension is one of VideoFileExts() are listed, by name alone.
  for (const QFileInfo& f : current.dir().entryInfoList(QDir::Files | QDir::Readable))
    if (HasFileExt(f.fileName(), VideoFileExts())) videos << f.fileName();
  // As a file manager lists them: "Part 2" before "Part 10". The C locale
  // collates by code points, numbers and all.
  QLocale locale = QLocale::system();
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
  QCollator order(locale);
  order.setNumericMode(true);
  order.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(videos.begin(), videos.end(), order);
  // at is -1 when the current file is no longer listed, which gives the same "first" or "last"
  // message.
  const qsizetype at = videos.indexOf(current.fileName());
  const qsizetype next = at + (ADirection > 0 ? 1 : -1);
  if (at < 0 || next < 0 || next >= videos.size()) {
    SayBriefly(ADirection > 0 ? QStringLiteral("This is the folder's last video.")
                              : QStringLiteral("This is the folder's first video."));
    return;
  }
  OpenVideoFile(current.dir().filePath(videos[next]));
}

// One checkable entry per candidate, exclusive through the group; the checked one has the open
// candidate's file and track.
void TFrmMain::AddSubtitleChoices(QMenu* AMenu) {
  auto* choices = new QActionGroup(AMenu);
  for (const TSubtitleCandidate& candidate : FSubCandidates) {
    QAction* action = AMenu->addAction(candidate.Label);
    action->setCheckable(true);
    action->setChecked(candidate.File == FSubCandidate.File && candidate.Track == FSubCandidate.Track);
    choices->addAction(action);
    connect(action, &QAction::triggered, this, [this, candidate] {
      ClearSrt();
      OpenSubtitle(candidate);
    });
  }
  QAction* off = AMenu->addAction(QStringLiteral("Subtitles off"));
  off->setCheckable(true);
  // "Off" is checked when no candidate is open and none is being read, and it needs a player to be
  // enabled.
  off->setChecked(FSubCandidate.File.isEmpty() && !isSubtitleReading());
  off->setEnabled(MfPlayer != nullptr);
  choices->addAction(off);
  connect(off, &QAction::triggered, this, &TFrmMain::ClearSrt);
}

void TFrmMain::ShowVideoMenu(const QPoint& AGlobal) {
  QMenu menu(this);
  QMenu* sound = menu.addMenu(QStringLiteral("Sound track"));
  const QStringList tracks = MfPlayer ? MfPlayer->AudioTracks() : QStringList();
  sound->setEnabled(!tracks.isEmpty());
  auto* soundGroup = new QActionGroup(sound);
  // -1 when there is no player, so no track is checked.
  const int heard = MfPlayer ? MfPlayer->AudioTrack() : -1;
  for (int i = 0; i < tracks.size(); ++i) {
    QAction* action = sound->addAction(tracks[i]);
    action->setCheckable(true);
    action->setChecked(i == heard);
    soundGroup->addAction(action);
    // The player is checked again at the click, since the menu's lambda only holds this window.
    connect(action, &QAction::triggered, this, [this, i] {
      if (MfPlayer) MfPlayer->SetAudioTrack(i);
    });
  }
  AddSubtitleChoices(menu.addMenu(QStringLiteral("Subtitles")));
  AddSecondSubtitleChoices(menu.addMenu(QStringLiteral("Second subtitles")));
  AddRecentFiles(menu.addMenu(QStringLiteral("Recent videos")));
  menu.addSeparator();
  QAction* save = menu.addAction(QStringLiteral("Save the frame as a picture"));
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  save->setEnabled(!Image->Bitmap().isNull());
  connect(save, &QAction::triggered, this, &TFrmMain::SaveFrame);
  menu.exec(AGlobal);
}

// Every brief message in these files goes through here, so changing these arguments changes them
// all.
void TFrmMain::SayBriefly(const QString& AText) { SayLibrary(AText, false, 4000); }
