// The play/pause and skip buttons ask for their action only on a click.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ControlsTestUtil.h"
#include "controls/uFMXBtnMedia.h"
#include "controls/uFMXIcons.h"

namespace {
constexpr uint64_t s = HnsPerSecond;

// Three 25x25 buttons sit side by side at x 0, 30 and 60 in one shown host, with a spy on each
// one's request signal.
class TransportBtnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTestColors();
    // The cast to the common base lets one initializer list hold all three button types.
    for (_TFMXBtn* btn : {static_cast<_TFMXBtn*>(PlayPause), static_cast<_TFMXBtn*>(Fwd),
                          static_cast<_TFMXBtn*>(Rwd)})
      btn->SetSize(25, 25);
    Fwd->move(30, 0);
    Rwd->move(60, 0);
    Host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
  }
  void Click(QWidget* AWidget, Qt::MouseButton AButton = Qt::LeftButton) {
    // (12,12) is the centre of a 25x25 button.
    QTest::mouseClick(AWidget, AButton, {}, QPoint(12, 12));
  }

  // Declaration order matters: the host is built before the buttons it parents, the buttons before
  // the spies that watch them, and destruction runs in reverse.
  QWidget Host;
  TFMXPlayPauseBtn* PlayPause = new TFMXPlayPauseBtn(&Host);
  TFMXPlayFwdBtn* Fwd = new TFMXPlayFwdBtn(&Host);
  TFMXPlayRwdBtn* Rwd = new TFMXPlayRwdBtn(&Host);
  QSignalSpy PlayPauses{PlayPause, &TFMXPlayPauseBtn::PlayPause};
  QSignalSpy Forwards{Fwd, &TFMXPlayFwdBtn::SkipForward};
  QSignalSpy Backs{Rwd, &TFMXPlayRwdBtn::SkipBack};
};
}  // namespace

TEST_F(TransportBtnTest, StartsWithTheirIconsAndAmounts) {
  EXPECT_EQ(PlayPause->GetSvgData(), QString::fromLatin1(IconPlay));
  EXPECT_EQ(Fwd->GetSvgData(), QString::fromLatin1(IconSkipFwd));
  EXPECT_EQ(Rwd->GetSvgData(), QString::fromLatin1(IconSkipRwd));
  EXPECT_EQ(Fwd->GetCount(), 3 * s);
  EXPECT_EQ(Rwd->GetCount(), 1 * s);
}

// A click only asks for the action; the icon changes when IconSet reports the status, and a
// repeated report with the same value must not repaint.
TEST_F(TransportBtnTest, PlayPauseAsksAndTheIconFollowsTheReports) {
  Click(PlayPause);
  Click(PlayPause);
  EXPECT_EQ(PlayPauses.count(), 2);
  // The click does not switch the icon; the status report does.
  EXPECT_EQ(PlayPause->GetSvgData(), QString::fromLatin1(IconPlay));
  PlayPause->IconSet(true);
  EXPECT_EQ(PlayPause->GetSvgData(), QString::fromLatin1(IconPause));
  Settle();
  TPaintCounter paints(PlayPause);
  PlayPause->IconSet(true);  // every report calls it; unchanged, no repaint
  Settle();
  EXPECT_EQ(paints.Count, 0);
  PlayPause->IconSet(false);
  Settle();
  EXPECT_GE(paints.Count, 1);
  EXPECT_EQ(PlayPause->GetSvgData(), QString::fromLatin1(IconPlay));

  // Released outside: no request.
  QTest::mousePress(PlayPause, Qt::LeftButton, {}, QPoint(12, 12));
  // x = 25 equals the width, so the release is outside and no request is sent.
  QTest::mouseRelease(PlayPause, Qt::LeftButton, {}, QPoint(25, 12));
  EXPECT_EQ(PlayPauses.count(), 2);
}

TEST_F(TransportBtnTest, SkipsAskForTheirCount) {
  Click(Fwd);
  Click(Rwd);
  // The count is read at click time, so the first forward request keeps 3 s.
  Fwd->SetCount(10 * s);  // only the next click changes
  Click(Fwd);
  EXPECT_EQ(Args<uint64_t>(Forwards), (std::vector<uint64_t>{3 * s, 10 * s}));
  EXPECT_EQ(Args<uint64_t>(Backs), (std::vector<uint64_t>{1 * s}));
}

// Right and middle clicks on all three buttons must send nothing, and then left clicks must send
// exactly one request each.
TEST_F(TransportBtnTest, OnlyTheLeftButtonActs) {
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    Click(PlayPause, button);
    Click(Fwd, button);
    Click(Rwd, button);
  }
  EXPECT_EQ(PlayPauses.count() + Forwards.count() + Backs.count(), 0);
  Click(PlayPause);
  Click(Fwd);
  Click(Rwd);
  EXPECT_EQ(PlayPauses.count() + Forwards.count() + Backs.count(), 3);
}
