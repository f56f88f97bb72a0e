// Seeks: a jump while paused prerolls the target's frame and nothing plays;
// jumps asked for while one runs end at the newest target.
#include <gtest/gtest.h>

#include <random>

#include "tests/player/PlayerTestUtil.h"

TEST(PlayerSeek, FiftyJumpsWhilePausedLandOnTheTargetFrameAndStayPaused) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  std::mt19937 random(20261213);
  // Keyframes sit every 2 s: targets fall on them, just after and deep in a GOP.
  std::uniform_int_distribution<uint64_t> ms(0, 9900);
  for (int i = 0; i < 50; ++i) {
    const uint64_t target = MsToHns(ms(random));
    SCOPED_TRACE(target / 1e7);
    const int seen = p.SeekDoneCount;
    ASSERT_TRUE(p->SetNewPosition(target));
    EXPECT_EQ(p->Position(), target);  // at once, while the seek runs
    ASSERT_TRUE(p.WaitSeekDone(seen));
    EXPECT_LE(p.LastSeekDone > target ? p.LastSeekDone - target : target - p.LastSeekDone, FrameHns);
    EXPECT_EQ(p->State(), TPlayerState::Paused);
    ASSERT_TRUE(p.LastReport());
    EXPECT_FALSE(p.LastReport()->isPlaying);
    EXPECT_EQ(p.LastReport()->Time, p->Position());
    EXPECT_LE(p->Position() > target ? p->Position() - target : target - p->Position(), FrameHns);
    EXPECT_EQ(SecondShownIn(p.LastFrame), static_cast<int>(target / HnsPerSecond));
  }
  // Nothing played meanwhile, and nothing plays now.
  const uint64_t at = p->Position();
  const int frames = p.FrameCount;
  Pump(400);
  EXPECT_EQ(p->Position(), at);
  EXPECT_EQ(p.FrameCount, frames);
}

TEST(PlayerSeek, JumpsAskedWhileOneRunsEndAtTheNewest) {
  for (const bool isPlaying : {false, true}) {
    SCOPED_TRACE(isPlaying ? "playing" : "paused");
    TRecordingPlayer p;
    ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
    if (isPlaying) p->StartPause();
    const int seen = p.SeekDoneCount;
    for (double target : {2.5, 8.1, 4.4, 6.7}) p->SetNewPosition(Hns(target));
    EXPECT_EQ(p->Position(), Hns(6.7));
    ASSERT_TRUE(p.WaitSeekDone(seen));
    // The waiting ones collapse into the newest: at most the running one lands before it.
    ASSERT_TRUE(WaitUntil([&] { return p.LastSeekDone >= Hns(6.7) && !p->IsSeeking(); }));
    EXPECT_LE(p.SeekDoneCount - seen, 2);
    EXPECT_LT(p.LastSeekDone, Hns(6.7) + (isPlaying ? Hns(1) : FrameHns));
    EXPECT_EQ(p->State(), isPlaying ? TPlayerState::Started : TPlayerState::Paused);
    EXPECT_TRUE(WaitUntil([&] { return SecondShownIn(p.LastFrame) >= 6; }));
  }
}
