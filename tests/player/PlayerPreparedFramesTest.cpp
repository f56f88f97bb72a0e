// Frames prepared ahead for jumps: a jump whose frame is ready shows it at
// once and then seeks as always; one whose frame is not ready seeks as always.
#include <gtest/gtest.h>

#include "player/uFramePreparer.h"
#include "tests/player/PlayerTestUtil.h"

namespace {

// A seek is sent by SetNewPosition itself: done once none runs.
bool WaitForSeekDone(TRecordingPlayer& p) {
  return WaitUntil([&] { return !p->IsSeeking(); });
}

// The preparer runs at the lowest priority: on a busy machine it may wait
// long for its turn, so only a hang ends this wait.
bool WaitPrepared(TRecordingPlayer& p, size_t ACount) {
  return WaitUntil([&] {
    const TFramePreparer* preparer = p->FramePreparer();
    return preparer && preparer->IsIdle() && preparer->Count() == ACount;
  }, 120000);
}

}  // namespace

TEST(PlayerPreparedFrames, ReadyJumpShowsItsFrameAtOnceAndNotReadyJumpSeeksAsBefore) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  ASSERT_TRUE(WaitUntil([&] { return p->State() == TPlayerState::Paused; }, 3000 * Slack));
  p->PrepareFrames({Hns(7.5), Hns(3.5)});
  ASSERT_TRUE(WaitPrepared(p, 2));
  EXPECT_EQ(SecondShownIn(p->PreparedFrame(Hns(3.5))), 3);
  EXPECT_EQ(p->PreparedFrame(Hns(3.5)).size(), QSize(640, 360));  // as playback shows it
  EXPECT_TRUE(p->PreparedFrame(Hns(5.5)).isNull());

  // Ready: the frame is handed over before SetNewPosition returns.
  int frames = p.FrameCount;
  p->SetNewPosition(Hns(7.5));
  EXPECT_EQ(p.FrameCount, frames + 1);
  EXPECT_EQ(SecondShownIn(p.LastFrame), 7);
  ASSERT_TRUE(WaitForSeekDone(p));
  EXPECT_EQ(SecondShownIn(p.LastFrame), 7);
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  EXPECT_GT(p.FrameCount, frames + 1);  // and the seek's own frame followed

  // Not ready: nothing until the seek brings its frame.
  frames = p.FrameCount;
  p->SetNewPosition(Hns(5.5));
  EXPECT_EQ(p.FrameCount, frames);
  ASSERT_TRUE(WaitForSeekDone(p));
  EXPECT_EQ(SecondShownIn(p.LastFrame), 5);
  EXPECT_EQ(p->State(), TPlayerState::Paused);
}

TEST(PlayerPreparedFrames, ReadyJumpWhilePlayingNeverShowsAnOlderFrameAfterIt) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  p->PrepareFrames({Hns(6.5)});
  ASSERT_TRUE(WaitPrepared(p, 1));
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p.LastReport() && p.LastReport()->isPlaying; }, 3000 * Slack));
  p->SetNewPosition(Hns(6.5));
  EXPECT_EQ(SecondShownIn(p.LastFrame), 6);
  std::vector<int> seconds;
  WaitUntil([&] {
    seconds.push_back(SecondShownIn(p.LastFrame));
    return !p->IsSeeking() && seconds.size() > 20;
  });
  for (int s : seconds) EXPECT_GE(s, 6);
  EXPECT_EQ(p->State(), TPlayerState::Started);
}

TEST(PlayerPreparedFrames, FramesAreDroppedWhenTheLinesChangeAndRemadeAtANewSize) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  p->PrepareFrames({Hns(1.5), Hns(2.5)});
  ASSERT_TRUE(WaitPrepared(p, 2));

  // Shown at a third of the size: made again at the size playback delivers.
  p->SetDisplaySize(QSize(200, 100));
  ASSERT_TRUE(WaitPrepared(p, 2));
  EXPECT_EQ(p->PreparedFrame(Hns(2.5)).size(), QSize(213, 120));
  EXPECT_EQ(SecondShownIn(p->PreparedFrame(Hns(2.5))), 2);

  // New subtitles: nothing prepared for the old lines survives.
  p->ClearPreparedFrames();
  EXPECT_TRUE(p->PreparedFrame(Hns(1.5)).isNull());
  EXPECT_EQ(p->FramePreparer()->Count(), 0u);
  const int frames = p.FrameCount;
  p->SetNewPosition(Hns(1.5));
  EXPECT_EQ(p.FrameCount, frames);  // not ready any more: an ordinary seek
  ASSERT_TRUE(WaitForSeekDone(p));
  EXPECT_EQ(SecondShownIn(p.LastFrame), 1);

  // A new video is a new player, which starts with nothing prepared.
  p.Reset();
  TRecordingPlayer next;
  ASSERT_TRUE(next.OpenAndWait("colors-video.mp4"));
  EXPECT_EQ(next->FramePreparer(), nullptr);
  EXPECT_TRUE(next->PreparedFrame(Hns(1.5)).isNull());
}

TEST(PlayerPreparedFrames, ShutDownWhileFramesAreBeingMadeStopsTheWork) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  std::vector<uint64_t> times;
  for (int i = 0; i < 40; ++i) times.push_back(Hns(0.25 * i));
  p->PrepareFrames(times);
  ASSERT_TRUE(WaitUntil([&] { return p->FramePreparer()->Count() > 0; }, 120000));
  EXPECT_TRUE(p->MediaShutDown());
  EXPECT_EQ(p->FramePreparer(), nullptr);
}
