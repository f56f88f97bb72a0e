/*
 * Implements the helpers declared in AppTestUtil.h for the main-window tests. TWindow owns a
 * TFrmMain, finds its parts by object name, and copies each StatusShown report into Reports, Time,
 * Volume and isPlaying. The waiting helpers snapshot Reports before they act, so only a report
 * newer than the action counts. They then poll those fields or the image through WaitUntil.
 * TBoxCatcher and ChooseSecondSubtitles answer modal UI from a 20 ms timer that fires inside the
 * modal's own event loop.
 */
#include "tests/app/AppTestUtil.h"

#include "settings/uVideoMemory.h"

#include "app/uFrmMain.h"
#include "app/uImageView.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtnMedia.h"
#include "settings/uFMXUtils.h"
#include "tests/common/Fixtures.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

// A missing file is not an error here: the false that QFile::remove returns is ignored.
void RemoveSettingsFile() { QFile::remove(SettingsFileName()); }
void TSettingsFileCleanup::SetUp() { RemoveSettingsFile(); }
void TSettingsFileCleanup::TearDown() { RemoveSettingsFile(); }

struct TBoxCatcher::TImpl {
  QTimer Timer;
  QStringList Texts;
};

TBoxCatcher::TBoxCatcher() : FImpl(std::make_unique<TImpl>()) {
  // Polls from inside the box's own event loop.
  FImpl->Timer.setInterval(20);
  // The lambda holds the raw TImpl pointer. This is safe because the timer lives inside TImpl and
  // is destroyed with it, so no timeout can run after the catcher is gone.
  QObject::connect(&FImpl->Timer, &QTimer::timeout, [impl = FImpl.get()] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Nothing to do when the modal widget is not a message box or is not shown yet.
    if (!box || !box->isVisible()) return;
    impl->Texts << box->text();
    // The default button is preferred, then the escape button. With neither, the box is rejected
    // so that its event loop still ends.
    QAbstractButton* bt = box->defaultButton();
    if (!bt) bt = box->escapeButton();
    if (bt)
      bt->click();
    else
      box->reject();
  });
  FImpl->Timer.start();
}

TBoxCatcher::~TBoxCatcher() = default;
QStringList TBoxCatcher::Texts() const { return FImpl->Texts; }

TClipDir::TClipDir() { EXPECT_TRUE(FDir.isValid()); }

QString TClipDir::AddClip(const QString& AName, const QString& AFixture) {
  const QString path = FDir.filePath(AName);
  // QFile::link makes a symbolic link, so the clip's bytes are not duplicated. It fails if AName
  // already exists in the folder.
  EXPECT_TRUE(QFile::link(FixturePath(AFixture), path)) << path.toStdString();
  return path;
}

QString TClipDir::AddFile(const QString& AName, const QByteArray& ABody) {
  const QString path = FDir.filePath(AName);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ABody);
  return path;
}

// CRLF line endings throughout. The fourth entry spells "APPLE" in capitals, so the three "apple"
// hits only hold for a case-insensitive search.
const QByteArray ClipSrt =
    "1\r\n00:00:01,000 --> 00:00:01,900\r\nHello apple\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:03,900\r\nBanana time\r\nsecond line\r\n\r\n"
    "3\r\n00:00:05,000 --> 00:00:05,900\r\nAn apple a day\r\n\r\n"
    "4\r\n00:00:07,000 --> 00:00:07,900\r\nCherry APPLE pie\r\n\r\n"
    "5\r\n00:00:08,000 --> 00:00:08,900\r\nunique kiwi\r\n\r\n";

namespace {

// What an earlier test's window left must not reach the next one.
const QStringList& FirstStart(const QStringList& AArgs, bool AisFirstStart) {
  // FirstStart is evaluated as the argument of TFrmMain's constructor in TWindow's initializer
  // list. These resets are therefore done before the form is constructed. Its return value just
  // passes AArgs through.
  if (AisFirstStart) {
    PlayerVolume = 1;
    WindowGeometry.clear();
    isSearchRegEx = isRegEx;  // as the test set the switch
    QFile::remove(TVideoMemory::DefaultFileName());
  }
  return AArgs;
}

}  // namespace

TWindow::TWindow(const QStringList& AArgs, bool AisFirstStart)
    : FForm(std::make_unique<TFrmMain>(FirstStart(AArgs, AisFirstStart))) {
  // Part records a test failure for any name not found and leaves that pointer null.
  Image = Part<TImageView>("Image");
  lbSrt = Part<TSrtPanel>("lbSrt");
  EdSrt = Part<QLineEdit>("EdSrt");
  lbTime = Part<QLabel>("lbTime");
  lbImg = Part<TOverlayLabel>("lbImg");
  ptImg = Part<TOverlayPath>("ptImg");
  ImageTimer = Part<QTimer>("ImageTimer");
  TimeBar = Part<TFMXPosBar>("TimeBar");
  VolumeBar = Part<TFMXVolBar>("VolumeBar");
  BtPlayPause = Part<TFMXPlayPauseBtn>("BtPlayPause");
  BtPlayFwd = Part<TFMXPlayFwdBtn>("BtPlayFwd");
  BtPlayRwd = Part<TFMXPlayRwdBtn>("BtPlayRwd");
  BtOpen = Part<TFMXBtn>("BtOpen");
  BtSrtOpen = Part<TFMXBtn>("BtSrtOpen");
  BtSrtRegEx = Part<TFMXBtn>("BtSrtRegEx");
  BtSearch = Part<TFMXBtn>("BtSearch");
  BtSrtBack = Part<TFMXBtn>("BtSrtBack");
  BtSrtNext = Part<TFMXBtn>("BtSrtNext");
  BtGear = Part<TFMXBtn>("BtGear");
  BtInfo = Part<TFMXBtn>("BtInfo");
  // Reports only ever grows. The waits below compare it with a value taken before their action.
  QObject::connect(FForm.get(), &TFrmMain::StatusShown,
                   [this](uint64_t ATime, float AVolume, bool AisPlaying) {
                     ++Reports;
                     Time = ATime;
                     Volume = AVolume;
                     isPlaying = AisPlaying;
                   });
}

TWindow::~TWindow() = default;

void TWindow::Destroy() { FForm.reset(); }

int SecondOnScreen(const TWindow& AWindow) { return SecondShownIn(AWindow.Image->Bitmap()); }

bool SendDrop(QWidget* AWidget, const QString& AFile) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(AFile)});
  const QPoint at(AWidget->width() / 2, AWidget->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &enter);
  // The drop is only sent when the drag enter was accepted, as a window system would do. The
  // answer is false otherwise.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &drop);
  return true;
}

bool DropFile(QWidget* AWidget, const QString& AFile) {
  if (!SendDrop(AWidget, AFile)) return false;
  // Subtitles are read in the background; what a drop brings is there after it.
  if (auto* form = qobject_cast<TFrmMain*>(AWidget->window())) {
    EXPECT_TRUE(WaitUntil([form] { return !form->isSubtitleReading(); })) << "subtitles still being read";
  }
  return true;
}

bool OpenAndWait(TWindow& AWindow, const QString& AVideo) {
  // The count is taken before the drop, so a report left over from an earlier clip cannot end the
  // wait.
  const int reports = AWindow.Reports;
  if (!DropFile(AWindow.Image, AVideo)) {
    ADD_FAILURE() << "the image refused " << AVideo.toStdString();
    return false;
  }
  // The duration and a report come once the first frame is there, the
  // player standing paused at the start.
  const bool framed = WaitUntil([&] {
    // A maximum above 1 means the duration is known, not just the empty bar.
    return !AWindow.Image->Bitmap().isNull() && AWindow.TimeBar->GetMax() > 1;
  });
  const bool paused =
      framed && WaitUntil([&] { return AWindow.Reports > reports && !AWindow.isPlaying; });
  if (!paused)
    ADD_FAILURE() << "open " << AVideo.toStdString() << ": frame " << !AWindow.Image->Bitmap().isNull()
                  << ", bar max " << AWindow.TimeBar->GetMax() << ", reports " << AWindow.Reports
                  << ", playing " << AWindow.isPlaying;
  return paused;
}

bool WaitForPosition(TWindow& AWindow, double ASeconds, int ASlackMs) {
  const double target = ASeconds * HnsPerSecond;
  // The upper bound allows 5 s in slow builds and otherwise PausedSeekOvershootMs. For example,
  // ASeconds 5.5 with ASlackMs 300 accepts a report from 5.2 s up to 5.5 s plus that overshoot.
  const double late = SlowFactor > 1 ? 5.0 * HnsPerSecond : PausedSeekOvershootMs * double(HnsPerMs);
  const int reports = AWindow.Reports;
  const bool at = WaitUntil([&] {
    const double d = double(AWindow.Time) - target;
    return AWindow.Reports > reports && d >= -ASlackMs * double(HnsPerMs) && d <= late;
  });
  if (!at) ADD_FAILURE() << "wanted " << ASeconds << " s, reported " << AWindow.Time / double(HnsPerSecond) << " s";
  return at;
}

bool WaitForSecondOnScreen(const TWindow& AWindow, int ASecond) {
  return WaitUntil([&] {
    const int shown = SecondOnScreen(AWindow);
    // The second after it only when the player also reports having paused there.
    return shown == ASecond || (shown == ASecond + 1 && AWindow.Time >= (ASecond + 1) * HnsPerSecond) ||
           (SlowFactor > 1 && shown > ASecond && shown <= ASecond + 5);
  });
}

void ClickBarAt(TWindow& AWindow, double ASeconds) {
  TFMXPosBar* bar = AWindow.TimeBar;
  // The duration from GetMax scales the time to the bar's width. For example, on a 10 s clip with
  // a 500 px bar, 5.5 s lands at x = 275.
  const double x = ASeconds * HnsPerSecond / double(bar->GetMax()) * bar->width();
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(std::lround(x)), bar->height() / 2));
}

void Search(TWindow& AWindow, const QString& AText) {
  // Enter searches only in the focused box; a slow build may not have made
  // the window active yet. A window never shown gets no focus (the keys
  // reach its box all the same).
  AWindow.Form().activateWindow();
  AWindow.EdSrt->setFocus();
  // The WaitUntil result is not checked. If focus never arrives, the key is still sent to the box.
  if (AWindow.Form().isVisible()) WaitUntil([&] { return AWindow.EdSrt->hasFocus(); });
  AWindow.EdSrt->setText(AText);
  QTest::keyClick(AWindow.EdSrt, Qt::Key_Return);
}

// A measured subtitle point has a positive x. Before any subtitles are loaded it is not positive.
bool HasSubtitles(const TWindow& AWindow) { return AWindow.lbSrt->GetSrtPoint().x() > 0; }

void SendWheel(QWidget* AWidget, int ADelta) {
  const QPointF at(AWidget->width() / 2.0, AWidget->height() / 2.0);
  // Only angleDelta carries the notch; pixelDelta is zero and the event is not inverted.
  QWheelEvent ev(at, AWidget->mapToGlobal(at), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(AWidget, &ev);
}

bool ChooseSecondSubtitles(TWindow& AWindow, const QString& AChoice) {
  bool isChosen = false;
  QTimer poll;
  // The timer is started before the signal is emitted so it can fire inside any event loop the
  // menu runs. It stops itself at the first popup it sees.
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    poll.stop();
    for (QAction* group : menu->actions())
      if (group->text() == QStringLiteral("Second subtitles") && group->menu())
        for (QAction* choice : group->menu()->actions())
          if (choice->text() == AChoice && choice->isEnabled()) {
            choice->trigger();
            isChosen = true;
          }
    // The menu is closed whether or not a choice matched, so its loop ends and the emit returns.
    menu->close();
  });
  poll.start(20);
  emit AWindow.BtSrtOpen->customContextMenuRequested(QPoint(1, 1));
  poll.stop();
  // The keys are the window's again once the menu has given back the focus.
  AWindow.Form().activateWindow();
  // The result is false when nothing was chosen, when the window does not become active again, or
  // when the reading does not finish in time.
  return isChosen && QTest::qWaitForWindowActive(&AWindow.Form()) &&
         WaitUntil([&] { return !AWindow.Form().isSubtitleReading(); });
}
