// MP4 files as phones and recorders write them: a rotation in the header and
// samples in fragments.
#include <gtest/gtest.h>

#include "tests/player/PlayerTestUtil.h"

TEST(PlayerMediaFiles, RotatedVideoIsShownUprightWithItsTrueAspect) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("rotated.mp4"));
  // Stored 160x90 with red above blue; turned upright, red is on the left.
  ASSERT_EQ(p.LastFrame.size(), QSize(90, 160));
  EXPECT_TRUE(ColorsClose(p.LastFrame.pixel(20, 80), qRgb(255, 0, 0)));
  EXPECT_TRUE(ColorsClose(p.LastFrame.pixel(70, 80), qRgb(0, 0, 255)));
  EXPECT_TRUE(ColorsClose(p.LastFrame.pixel(20, 5), qRgb(255, 0, 0)));
}

TEST(PlayerMediaFiles, FragmentedFileReportsItsTrueDurationAndSeeksToTheFrame) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors-frag.mp4"));
  // The samples last 10 s (audio 10.08 s); GStreamer alone says 8.08 s here.
  EXPECT_NEAR(p.LastDuration / 1e7, 10.0, 0.1);
  EXPECT_NEAR(p->Duration() / 1e7, 10.0, 0.1);
  for (double target : {5.5, 9.5, 2.2}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(p.SeekAndWait(Hns(target)));
    EXPECT_EQ(SecondShownIn(p.LastFrame), static_cast<int>(target));
    EXPECT_EQ(p->State(), TPlayerState::Paused);
  }
}
