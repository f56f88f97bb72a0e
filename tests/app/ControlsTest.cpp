// The transport buttons and the bars of the window drive the real player on
// the colour clip (one solid colour per second).
#include "app/uFrmMain.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtnMedia.h"
#include "controls/uFMXIcons.h"
#include "tests/app/AppTestUtil.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace {

// The x of ASeconds on the window's position bar.
int BarX(const TWindow& AWindow, double ASeconds) {
  return static_cast<int>(std::lround(ASeconds * HnsPerSecond / double(AWindow.TimeBar->GetMax()) *
                                      AWindow.TimeBar->width()));
}

QPoint Mid(const QWidget* AWidget, int AX) { return QPoint(AX, AWidget->height() / 2); }

// A move with the left button held, as Qt delivers it to the pressed widget.
void DragTo(QWidget* AWidget, QPoint AAt) {
  QMouseEvent move(QEvent::MouseMove, AAt, AWidget->mapToGlobal(AAt), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(AWidget, &move);
}

class WindowControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W = std::make_unique<TWindow>();
    W->Form().show();
    ASSERT_TRUE(OpenAndWait(*W, FDir.AddClip(QStringLiteral("a.mp4"))));
  }

  TClipDir FDir;
  std::unique_ptr<TWindow> W;
};

}  // namespace

TEST_F(WindowControlsTest, BarSkipVolumeAndPlayPauseReachThePlayer) {
  TWindow& form = *W;
  TFMXPosBar* bar = form.TimeBar;
  QTest::mouseClick(bar, Qt::LeftButton, {}, Mid(bar, BarX(form, 5.5)));
  ASSERT_TRUE(WaitForPosition(form, 5.5, 300));
  EXPECT_TRUE(WaitForSecondOnScreen(form, 5));

  QTest::mouseClick(form.BtPlayFwd, Qt::LeftButton);
  ASSERT_TRUE(WaitForPosition(form, 8.5, 300));
  EXPECT_TRUE(WaitForSecondOnScreen(form, 8));
  QTest::mouseClick(form.BtPlayRwd, Qt::LeftButton);
  ASSERT_TRUE(WaitForPosition(form, 7.5, 300));
  EXPECT_TRUE(WaitForSecondOnScreen(form, 7));

  // The player reports the new volume.
  QTest::mouseClick(form.VolumeBar, Qt::LeftButton, {}, Mid(form.VolumeBar, 20));
  EXPECT_TRUE(WaitUntil([&] { return std::abs(form.Volume - 0.25f) < 1e-3; }));
  EXPECT_NEAR(form.VolumeBar->GetValue(), 0.25f, 1e-3);

  // Play, and the icon turns to pause with the report; pause again.
  QTest::mouseClick(form.BtPlayPause, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return form.isPlaying; }));
  EXPECT_TRUE(WaitUntil([&] { return form.BtPlayPause->GetSvgData() == QLatin1String(IconPause); }));
  QTest::mouseClick(form.BtPlayPause, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !form.isPlaying; }));
  EXPECT_TRUE(WaitUntil([&] { return form.BtPlayPause->GetSvgData() == QLatin1String(IconPlay); }));
}

// The press starts a seek; a move right after it finds that seek still
// running and is dropped. The picture must end where the button came up.
TEST_F(WindowControlsTest, FastDragEndsWhereTheButtonCameUp) {
  TWindow& form = *W;
  TFMXPosBar* bar = form.TimeBar;
  QTest::mousePress(bar, Qt::LeftButton, {}, Mid(bar, BarX(form, 2.5)));
  DragTo(bar, Mid(bar, BarX(form, 6.5)));
  // A report comes only once no seek runs.
  const int reports = form.Reports;
  ASSERT_TRUE(WaitUntil([&] { return form.Reports > reports; }));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, Mid(bar, BarX(form, 6.5)));
  ASSERT_TRUE(WaitForPosition(form, 6.5, 300)) << "at " << form.Time;
  EXPECT_TRUE(WaitForSecondOnScreen(form, 6));
}
