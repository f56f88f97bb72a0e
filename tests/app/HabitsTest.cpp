// What every desktop player does, from the keyboard: frame steps, the A-B
// loop, the saved frame, the folder's next video, elapsed over total time
// and full screen without the controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>

#include "app/uFrmMain.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"

namespace {

constexpr uint64_t Hns(double ASeconds) { return uint64_t(ASeconds * HnsPerSecond); }

class Habits : public ::testing::Test {
 protected:
  void SetUp() override {
    W = std::make_unique<TWindow>();
    W->Form().show();
    // Window shortcuts need the window to be the active one.
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
  }
  void TearDown() override { W.reset(); }
  // Opens AVideo with the keys on the picture, as after a click on it.
  void Open(const QString& AVideo) {
    ASSERT_TRUE(OpenAndWait(*W, AVideo));
    W->Image->setFocus();
  }
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &W->Form();
    QTest::keyClick(target, static_cast<Qt::Key>(AKey), AModifiers);
  }

  TClipDir Dir;
  std::unique_ptr<TWindow> W;
};

}  // namespace

TEST_F(Habits, FrameStepsAndTheTimeOverTheTotal) {
  Open(Dir.AddClip(QStringLiteral("a.mp4")));
  EXPECT_EQ(W->lbTime->text(), QStringLiteral("00:00:00\n00:00:10"));
  // Near the end of second 0 (the bar's pixels say where exactly), steps
  // forward until the picture shows second 1; one step back is second 0.
  ClickBarAt(*W, 0.95);
  ASSERT_TRUE(WaitForPosition(*W, 0.9, 100));
  ASSERT_TRUE(WaitForSecondOnScreen(*W, 0));
  // A step is taken once the time says where it goes and the picture shows it.
  auto step = [&](int AKey) {
    const uint64_t at = W->Time;
    Key(AKey);
    return WaitUntil([&] { return W->Time != at && SecondOnScreen(*W) == int(W->Time / HnsPerSecond); });
  };
  int steps = 0;
  while (SecondOnScreen(*W) == 0 && steps < 4) {
    ASSERT_TRUE(step(Qt::Key_Period));
    ++steps;
  }
  EXPECT_EQ(SecondOnScreen(*W), 1);
  EXPECT_LT(W->Time, Hns(1.04));
  ASSERT_TRUE(step(Qt::Key_Comma));
  EXPECT_EQ(SecondOnScreen(*W), 0);
  EXPECT_FALSE(W->isPlaying);
  // Playing, the first press pauses.
  Key(Qt::Key_Space);
  ASSERT_TRUE(WaitUntil([&] { return W->isPlaying; }));
  Key(Qt::Key_Period);
  EXPECT_TRUE(WaitUntil([&] { return !W->isPlaying; }));
}

TEST_F(Habits, TheABLoopTurnsBackAtBAndClears) {
  Open(Dir.AddClip(QStringLiteral("a.mp4")));
  auto* rehear = W->Part<QLabel>("lbRehear");
  ClickBarAt(*W, 2);
  ASSERT_TRUE(WaitForPosition(*W, 2, 300));
  Key(Qt::Key_B);
  ClickBarAt(*W, 3);
  ASSERT_TRUE(WaitForPosition(*W, 3, 300));
  Key(Qt::Key_B);
  EXPECT_TRUE(rehear->text().contains(QStringLiteral("A 00:00:02"))) << rehear->text().toStdString();
  EXPECT_TRUE(rehear->text().contains(QStringLiteral("B 00:00:03"))) << rehear->text().toStdString();
  // Played from A, it turns back at B instead of going on.
  ClickBarAt(*W, 2.2);
  Key(Qt::Key_Space);
  bool turned = false;
  uint64_t latest = 0;
  EXPECT_TRUE(WaitUntil([&] {
    if (W->isPlaying && W->Time < latest && latest >= Hns(2.8)) turned = true;
    latest = W->Time;
    return turned;
  }));
  EXPECT_LT(W->Time, Hns(3.3));
  Key(Qt::Key_B);  // cleared: it plays on past B
  EXPECT_FALSE(rehear->text().contains(QStringLiteral("A ")));
  EXPECT_TRUE(WaitUntil([&] { return W->Time > Hns(3.5); }));
}

TEST_F(Habits, TheFrameIsSavedAsAPictureAndPageKeysWalkTheFolder) {
  // The pictures folder, as the desktop's user-dirs file names it.
  QTemporaryDir home;
  const QDir pictures(QDir(home.path()).filePath(QStringLiteral("Pictures")));
  QFile dirs(QDir(home.path()).filePath(QStringLiteral("user-dirs.dirs")));
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write("XDG_PICTURES_DIR=\"" + pictures.path().toUtf8() + "\"\n");
  dirs.close();
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
  const QString first = Dir.AddClip(QStringLiteral("Part 2.mp4"));
  Dir.AddClip(QStringLiteral("Part 10.mp4"));
  Dir.AddFile(QStringLiteral("Part 3.txt"), "not a video");
  Open(first);

  Key(Qt::Key_S, Qt::ControlModifier);
  const QStringList saved = pictures.entryList({QStringLiteral("*.png")});
  ASSERT_EQ(saved.size(), 1) << pictures.path().toStdString();
  EXPECT_EQ(saved.front(), QStringLiteral("Part 2 00-00-00.000.png"));
  EXPECT_FALSE(QImage(pictures.filePath(saved.front())).isNull());

  // "Part 10" comes after "Part 2", as a file manager sorts them; past the
  // last, nothing else opens.
  Key(Qt::Key_PageDown);
  EXPECT_TRUE(WaitUntil([&] { return W->Form().windowTitle().endsWith(QStringLiteral("Part 10.mp4")); }));
  Key(Qt::Key_PageDown);
  Pump(200);
  EXPECT_TRUE(W->Form().windowTitle().endsWith(QStringLiteral("Part 10.mp4")));
  Key(Qt::Key_PageUp);
  EXPECT_TRUE(WaitUntil([&] { return W->Form().windowTitle().endsWith(QStringLiteral("Part 2.mp4")); }));
  if (config.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", config);
}

TEST_F(Habits, FullScreenControlsHideUntilTheMouseMoves) {
  Open(Dir.AddClip(QStringLiteral("a.mp4")));
  auto* controls = W->Part<QWidget>("Rectangle");
  Key(Qt::Key_F);
  ASSERT_TRUE(WaitUntil([&] { return W->Form().isFullScreen(); }));
  EXPECT_TRUE(controls->isVisible());
  EXPECT_TRUE(WaitUntil([&] { return !controls->isVisible(); }));
  QTest::mouseMove(W->Image, W->Image->rect().center() + QPoint(3, 3));
  EXPECT_TRUE(WaitUntil([&] { return controls->isVisible(); }));
  Key(Qt::Key_F);
  ASSERT_TRUE(WaitUntil([&] { return !W->Form().isFullScreen(); }));
  Pump(2500);
  EXPECT_TRUE(controls->isVisible());
}

// Ctrl+Q quits from anywhere in the window, the search box too.
TEST_F(Habits, CtrlQClosesTheWindow) {
  Open(Dir.AddClip(QStringLiteral("a.mp4")));
  W->EdSrt->setFocus();
  Key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([&] { return !W->Form().isVisible(); }));
}

// A second start takes up what the first left: the volume, the regex switch,
// and for the video its place, its subtitles and their timing.
TEST(Remembered, ASecondStartResumesTheVideoAndKeepsTheSettings) {
  TClipDir dir;
  const QString video = dir.AddClip(QStringLiteral("long.mp4"), QStringLiteral("hd.mp4"));
  const QString own = dir.AddFile(QStringLiteral("mine.srt"), ClipSrt);
  auto start = [&](bool AisFirst) {
    auto w = std::make_unique<TWindow>(QStringList{}, AisFirst);
    w->Form().show();
    w->Form().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w->Form()));
    EXPECT_TRUE(OpenAndWait(*w, video));
    w->Image->setFocus();
    return w;
  };
  auto key = [](int AKey) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(AKey)); };
  {
    auto w = start(true);
    ASSERT_TRUE(DropFile(w->lbSrt, own));
    key(Qt::Key_H);
    key(Qt::Key_H);
    key(Qt::Key_Down);  // the volume, 1 to 0.95
    QTest::mouseClick(w->BtSrtRegEx, Qt::LeftButton);
    w->Image->setFocus();
    ClickBarAt(*w, 30);
    ASSERT_TRUE(WaitForPosition(*w, 30, 1000));
  }
  auto w = start(false);
  // Where it was left, with the subtitles chosen by hand and their timing.
  EXPECT_TRUE(WaitForPosition(*w, 30, 1000));
  EXPECT_TRUE(w->Part<QLabel>("lbLibrary")->text().startsWith(QStringLiteral("Resumed at 00:00:")))
      << w->Part<QLabel>("lbLibrary")->text().toStdString();
  EXPECT_TRUE(w->lbSrt->toolTip().contains(QStringLiteral("mine.srt"))) << w->lbSrt->toolTip().toStdString();
  EXPECT_TRUE(w->Part<QLabel>("lbRehear")->text().contains(QStringLiteral("Subtitles +0.2")))
      << w->Part<QLabel>("lbRehear")->text().toStdString();
  EXPECT_NEAR(w->Volume, 0.95, 0.001);
  EXPECT_TRUE(w->BtSrtRegEx->GetAccent());
  // Home goes to the start.
  key(Qt::Key_Home);
  EXPECT_TRUE(WaitForPosition(*w, 0, 100));
  QTest::mouseClick(w->BtSrtRegEx, Qt::LeftButton);  // as the other tests expect it
}
