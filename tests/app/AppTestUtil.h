#pragma once
// Helpers for the main-window tests: waiting on the event loop, catching
// message boxes, fixture folders with SRT files, simulated input.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/common/Wait.h"
#include "app/uFrmMain.h"
#include "app/uImageView.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtn.h"
#include "controls/uFMXBtnMedia.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

// The window writes its settings file beside the test program; this keeps
// none there before and after the run.
class TSettingsFileCleanup : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};
void RemoveSettingsFile();

// Answers every modal message box that opens while it lives with its
// default button, and keeps the texts.
class TBoxCatcher {
 public:
  TBoxCatcher();
  ~TBoxCatcher();
  QStringList Texts() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A folder holding a copy of a fixture clip under a name of our choice, and
// SRT files written by the test.
class TClipDir {
 public:
  TClipDir();
  // Links the fixture AFixture as AName into the folder; returns its path.
  QString AddClip(const QString& AName, const QString& AFixture = QStringLiteral("colors.mp4"));
  // Writes ABody (UTF-8) as AName; returns its path.
  QString AddFile(const QString& AName, const QByteArray& ABody);
  QString Path(const QString& AName) const { return FDir.filePath(AName); }

 private:
  QTemporaryDir FDir;
};

// Subtitles for the 10 s colour clip: entries at seconds 1, 3 (two lines),
// 5, 7 and 8, gaps between them. "apple" occurs in entries 0, 2 and 3.
extern const QByteArray ClipSrt;

// A main window and its parts, found by their object names, and the last
// status report it showed.
class TWindow {
 public:
  // A first start forgets what earlier windows left: the volume, the
  // window's place and the videos they opened.
  explicit TWindow(const QStringList& AArgs = {}, bool AisFirstStart = true);
  ~TWindow();
  // Destroys the window (it writes its settings then); the parts are gone.
  void Destroy();

  TFrmMain& Form() { return *FForm; }
  template <class T>
  T* Part(const char* AName) const {
    T* part = FForm->findChild<T*>(QString::fromLatin1(AName));
    EXPECT_NE(part, nullptr) << AName;
    return part;
  }

  TImageView* Image;
  TSrtPanel* lbSrt;
  QLineEdit* EdSrt;
  QLabel* lbTime;
  TOverlayLabel* lbImg;
  TOverlayPath* ptImg;
  QTimer* ImageTimer;
  TFMXPosBar* TimeBar;
  TFMXVolBar* VolumeBar;
  TFMXPlayPauseBtn* BtPlayPause;
  TFMXPlayFwdBtn* BtPlayFwd;
  TFMXPlayRwdBtn* BtPlayRwd;
  TFMXBtn* BtOpen;
  TFMXBtn* BtSrtOpen;
  TFMXBtn* BtSrtRegEx;
  TFMXBtn* BtSearch;
  TFMXBtn* BtSrtBack;
  TFMXBtn* BtSrtNext;
  TFMXBtn* BtGear;
  TFMXBtn* BtInfo;

  // From the window's StatusShown.
  int Reports = 0;
  uint64_t Time = 0;
  float Volume = 0;
  bool isPlaying = false;

 private:
  std::unique_ptr<TFrmMain> FForm;
};

// The second of the colour clip the window's image shows, or -1.
int SecondOnScreen(const TWindow& AWindow);
// Waits until the image shows ASecond, or the second after it when the
// player paused past it (in a sanitizer build up to 5 s after).
bool WaitForSecondOnScreen(const TWindow& AWindow, int ASecond);
// Sends AWidget a drag of AFile entering and, when taken, its drop, as the
// window system delivers them. Answers whether the drag was taken.
bool SendDrop(QWidget* AWidget, const QString& AFile);
// The same, and waits for the subtitles the drop brought.
bool DropFile(QWidget* AWidget, const QString& AFile);
// Opens AVideo by dropping it on the image and waits until it stands paused
// at its first frame.
bool OpenAndWait(TWindow& AWindow, const QString& AVideo);
// Waits for a status report from ASlackMs before ASeconds to
// PausedSeekOvershootMs after it (in a sanitizer build up to 5 s after). While
// a seek runs the player reports its target.
bool WaitForPosition(TWindow& AWindow, double ASeconds, int ASlackMs = 120);
// Presses and releases the left button on the position bar where ASeconds lies.
void ClickBarAt(TWindow& AWindow, double ASeconds);
// Types AText into the search box and presses Enter there.
void Search(TWindow& AWindow, const QString& AText);
// Whether subtitles with text are loaded: the panel has measured them.
bool HasSubtitles(const TWindow& AWindow);

// One wheel notch on AWidget (ADelta > 0: away from the user).
void SendWheel(QWidget* AWidget, int ADelta);

// Picks AChoice under "Second subtitles" in the subtitle button's menu and
// waits until it is read; false when the menu had no such choice.
bool ChooseSecondSubtitles(TWindow& AWindow, const QString& AChoice);
