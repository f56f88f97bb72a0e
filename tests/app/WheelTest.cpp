// Wheel seeking over the image, the panel and the position bar, in subtitle
// and time mode, and the click on the image.
#include "app/uFrmMain.h"
#include "app/uImageView.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtnMedia.h"
#include "controls/uFMXIcons.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"

#include <QAbstractAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTest>
#include <QTimer>

namespace {

constexpr int Towards = -120;  // turning the wheel towards the user: forwards
constexpr int Away = 120;
constexpr int64_t Sec = HnsPerSecond;

class WheelTest : public ::testing::Test {
 protected:
  void Open(bool AwithSubtitles) {
    const QString video = FDir.AddClip(QStringLiteral("a.mp4"));
    if (AwithSubtitles) FDir.AddFile(QStringLiteral("a.srt"), ClipSrt);
    W = std::make_unique<TWindow>();
    W->Form().show();
    ASSERT_TRUE(OpenAndWait(*W, video));
    ASSERT_TRUE(WaitForPosition(*W, 0));
  }
  void Seek(double ASeconds) {
    ClickBarAt(*W, ASeconds);
    ASSERT_TRUE(WaitForPosition(*W, ASeconds));
  }
  // The wheel has rested and the seek, if any, was asked for.
  bool Settled() {
    return WaitUntil([&] { return !W->ImageTimer->isActive(); });
  }
  // Notches on ASurface; answers the overlay's text after each.
  QStringList Turn(QWidget* ASurface, std::initializer_list<int> ADeltas) {
    QStringList texts;
    for (int d : ADeltas) {
      SendWheel(ASurface, d);
      texts << W->lbImg->text();
    }
    return texts;
  }

  TClipDir FDir;
  std::unique_ptr<TWindow> W;
};

}  // namespace

TEST_F(WheelTest, SubtitleModeStepsOneEntryPerTurn) {
  Open(true);
  Seek(5);

  // However many notches, one entry forward.
  const QString fwd = QStringLiteral("\u226B"), back = QStringLiteral("\u226A");
  EXPECT_EQ(Turn(W->Image, {Towards, Towards, Towards, Towards, Towards}),
            QStringList({fwd, fwd, fwd, fwd, fwd}));
  EXPECT_TRUE(W->ImageTimer->isActive());
  auto* fade = W->lbImg->findChild<QPropertyAnimation*>();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->endValue().toDouble(), 1.0);  // fading in
  EXPECT_TRUE(Settled());
  EXPECT_EQ(fade->endValue().toDouble(), 0.0);  // fading out
  EXPECT_TRUE(WaitForPosition(*W, 7));
  EXPECT_TRUE(WaitForSecondOnScreen(*W, 7));
  EXPECT_TRUE(WaitUntil([&] { return !W->isPlaying; }));
  EXPECT_TRUE(WaitUntil([&] { return W->lbImg->Opacity() == 0; }));  // faded out

  // Notches that cancel out: no seek at all.
  EXPECT_EQ(Turn(W->Image, {Towards, Away}), QStringList({fwd, QString()}));
  EXPECT_TRUE(Settled());
  Pump(300);
  EXPECT_TRUE(WaitForPosition(*W, 7));

  // The panel and the position bar act like the image.
  EXPECT_EQ(Turn(W->lbSrt, {Away}), QStringList({back}));
  EXPECT_TRUE(Settled());
  EXPECT_TRUE(WaitForPosition(*W, 5));
  EXPECT_EQ(Turn(W->TimeBar, {Towards, Towards}), QStringList({fwd, fwd}));
  EXPECT_TRUE(Settled());
  EXPECT_TRUE(WaitForPosition(*W, 7));
  EXPECT_TRUE(WaitUntil([&] { return W->lbImg->Opacity() == 0; }));
}

TEST_F(WheelTest, TimeModeStepsThreeSecondsPerNotch) {
  Open(false);
  Seek(1);
  // Back past the start: the label and the seek stop at 0.
  EXPECT_EQ(Turn(W->Image, {Away}), QStringList({QStringLiteral("00:00:00")}));
  EXPECT_TRUE(W->ImageTimer->isActive());
  EXPECT_TRUE(Settled());
  EXPECT_TRUE(WaitForPosition(*W, 0));

  // The label shows where the seek will go: 00:00:03, 00:00:06 from 0.
  const int64_t from = int64_t(W->Time);
  EXPECT_EQ(Turn(W->lbSrt, {Towards, Towards}),
            QStringList({HnsToStr(from + 3 * Sec), HnsToStr(from + 6 * Sec)}));
  // Nothing moves until the wheel has rested.
  EXPECT_TRUE(W->ImageTimer->isActive());
  EXPECT_TRUE(Settled());
  EXPECT_TRUE(WaitForPosition(*W, 6));
  EXPECT_TRUE(WaitForSecondOnScreen(*W, 6));
}

TEST_F(WheelTest, ClickTogglesPlayAndFlashesTheActionsSymbol) {
  Open(false);
  ASSERT_FALSE(W->isPlaying);
  QTest::mouseClick(W->Image, Qt::LeftButton);
  EXPECT_EQ(W->ptImg->Data(), QString::fromLatin1(IconPlay));
  auto* flash =
      W->ptImg->findChild<QSequentialAnimationGroup*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->state(), QAbstractAnimation::Running);
  EXPECT_FALSE(W->isPlaying);  // the next report says so, not the click
  // A report comes only once the player has settled its resume.
  ASSERT_TRUE(WaitUntil([&] { return W->isPlaying; }));
  EXPECT_TRUE(WaitUntil([&] { return flash->state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(W->ptImg->Opacity(), 0);

  QTest::mouseClick(W->Image, Qt::LeftButton);
  EXPECT_EQ(W->ptImg->Data(), QString::fromLatin1(IconPause));
  ASSERT_TRUE(WaitUntil([&] { return !W->isPlaying; }));
  // A press on the image released elsewhere is no click, nor is the right button.
  QTest::mousePress(W->Image, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(W->Image, Qt::LeftButton, {}, QPoint(-20, -20));
  QTest::mouseClick(W->Image, Qt::RightButton);
  Pump(400);
  EXPECT_FALSE(W->isPlaying);
}

TEST_F(WheelTest, AJumpToAMatchCancelsAWheelSeekThatHasNotSettled) {
  Open(true);
  Search(*W, QStringLiteral("apple"));  // entries at 1, 5 and 7 s
  ASSERT_TRUE(WaitForPosition(*W, 1));
  QTest::mouseClick(W->BtSrtNext, Qt::LeftButton);
  ASSERT_TRUE(WaitForPosition(*W, 5));
  Turn(W->Image, {Away});
  ASSERT_TRUE(W->ImageTimer->isActive());
  QTest::mouseClick(W->BtSrtNext, Qt::LeftButton);  // the entry at 7 s
  EXPECT_FALSE(W->ImageTimer->isActive());
  EXPECT_EQ(W->lbImg->findChild<QPropertyAnimation*>()->endValue().toDouble(), 0.0);
  EXPECT_TRUE(WaitForPosition(*W, 7));
  // Long past the wheel's settle time: nothing took playback back to 3 s.
  Pump(800);
  EXPECT_TRUE(WaitForPosition(*W, 7));
  EXPECT_TRUE(WaitForSecondOnScreen(*W, 7));
}
