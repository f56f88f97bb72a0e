// Real playback on the generated clips: each second of colors.mp4 is one
// solid colour, so a frame tells which second it shows.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "tests/player/PlayerTestUtil.h"

namespace {

// Waits until a report says playing at or past ASeconds and answers it.
TStatusReport PlayingPast(TRecordingPlayer& p, double ASeconds) {
  // The wait's own answer is dropped; after a timeout the last report is still answered, and the
  // caller's check of isPlaying and Time tells the outcome.
  WaitUntil([&] { return p.LastReport() && p.LastReport()->isPlaying && p.LastReport()->Time >= Hns(ASeconds); });
  // With no report at all it answers one at time zero that is not playing, so an assertion on
  // isPlaying fails instead of reading through an empty report.
  return p.LastReport() ? *p.LastReport() : TStatusReport{0, 0, false};
}

// Playback never runs ahead of the wall clock (plus a report's rounding).
constexpr double ClockSlack = 0.3;

}  // namespace

TEST(PlayerPlayback, OpenShowsTheFirstFrameAndStandsPausedAtTheStart) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  EXPECT_EQ(p.DurationCount, 1);
  // Hns(10) is 100,000,000 hundred-nanosecond units and Hns(0.1) lets the duration lie between 9.9
  // and 10.1 s.
  EXPECT_NEAR(static_cast<double>(p.LastDuration), static_cast<double>(Hns(10)), Hns(0.1));
  EXPECT_TRUE(WaitUntil([&] { return p.FrameCount >= 1; }));
  EXPECT_EQ(p.LastFrame.size(), QSize(640, 360));
  EXPECT_TRUE(CenterIsColor(p.LastFrame, FixtureColorAt(0)));
  EXPECT_TRUE(p->HasVideo());
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  // Exactly zero, not near it: the opening pause stands on the first frame.
  EXPECT_EQ(p->Position(), 0u);
  ASSERT_TRUE(p.LastReport());
  EXPECT_FALSE(p.LastReport()->isPlaying);
  EXPECT_NEAR(p.LastReport()->Volume, 1.0f, 1e-6);
  EXPECT_EQ(p->OpenError(), QString());
}

TEST(PlayerPlayback, PlayRunsInRealTimeAndPauseHolds) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  const int framesAtStart = p.FrameCount;
  QElapsedTimer clock;
  clock.start();
  p->StartPause();
  // The state is Started as soon as StartPause returns, before any report says so.
  EXPECT_EQ(p->State(), TPlayerState::Started);
  const TStatusReport playing = PlayingPast(p, 1.5);
  ASSERT_TRUE(playing.isPlaying);
  // Report time over 1e7 gives seconds; a report at 1.5 s passes after 1.3 s of wall time (1.5 <=
  // 1.6) but would fail after only 1.0 s.
  EXPECT_LE(playing.Time / 1e7, clock.elapsed() / 1000.0 + ClockSlack);  // never ahead of the clock
  EXPECT_TRUE(WaitUntil([&] { return p.FrameCount > framesAtStart + 10; }));  // frames keep coming

  p->StartPause();
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  // The position read right after the pause is the one the report and later reads must keep.
  const uint64_t at = p->Position();
  ASSERT_TRUE(p.LastReport());
  EXPECT_FALSE(p.LastReport()->isPlaying);
  EXPECT_EQ(p.LastReport()->Time, at);
  Pump(300);  // a frame already on its way may still land
  const int framesAtPause = p.FrameCount;
  Pump(600);
  EXPECT_EQ(p->Position(), at);
  EXPECT_EQ(p.FrameCount, framesAtPause);
  // Integer division gives the whole second: at = 17,500,000 gives 1, which the held frame's
  // colour must show.
  EXPECT_EQ(SecondShownIn(p.LastFrame), static_cast<int>(at / HnsPerSecond));
}

TEST(PlayerPlayback, SeekWhilePlayingGoesOnFromTheTarget) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  p->StartPause();
  ASSERT_TRUE(PlayingPast(p, 0.3).isPlaying);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(p.SeekAndWait(Hns(6.3)));
  EXPECT_EQ(p->State(), TPlayerState::Started);
  EXPECT_GE(p.LastSeekDone, Hns(6.3));
  // Target plus wall time since the seek plus slack bounds where it lands; a seek that took 0.4 s
  // must be done at no more than 7.0 s.
  EXPECT_LE(p.LastSeekDone / 1e7, 6.3 + clock.elapsed() / 1000.0 + ClockSlack);
  EXPECT_TRUE(PlayingPast(p, 7.3).isPlaying);
  EXPECT_TRUE(WaitUntil([&] { return SecondShownIn(p.LastFrame) >= 7; }));
}

TEST(PlayerPlayback, EndOfMediumStandsThereAndPlayStartsOver) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  // 0.6 s before the end, so the end comes soon after play.
  ASSERT_TRUE(p.SeekAndWait(Hns(9.4)));
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p.EndedCount == 1; }));
  EXPECT_TRUE(p->IsPresentationEnded());
  // At the end the player stands paused, with the report at exactly the duration.
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  ASSERT_TRUE(p.LastReport());
  EXPECT_FALSE(p.LastReport()->isPlaying);
  EXPECT_EQ(p.LastReport()->Time, p->Duration());

  // Play from the end starts over.
  const int seen = p.SeekDoneCount;
  // seen is taken before this play so that WaitSeekDone waits for the restart's own seek, not an
  // earlier one.
  p->StartPause();
  EXPECT_EQ(p->State(), TPlayerState::Started);
  ASSERT_TRUE(p.WaitSeekDone(seen));
  EXPECT_LT(p.LastSeekDone, Hns(1));
  EXPECT_TRUE(PlayingPast(p, 0.2).isPlaying);

  // After the end a seek shows its frame and stands.
  p->Pause();
  // Reach the end a second time, from 9.6 s, to test a seek made after it.
  ASSERT_TRUE(p.SeekAndWait(Hns(9.6)));
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p.EndedCount == 2; }));
  ASSERT_TRUE(p.SeekAndWait(Hns(3.5)));
  // A seek after the end does not resume play: the state stays Paused at exactly 3.5 s.
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  EXPECT_EQ(p->Position(), Hns(3.5));
  EXPECT_EQ(SecondShownIn(p.LastFrame), 3);
}

TEST(PlayerPlayback, VolumeClampsAndReadsBack) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  // Volume is clamped to 0..1: 1.5 reads back as 1.0 and -0.2 as 0.0; the last case, 0.25, is the
  // one the playing report must carry.
  const struct {
    float Set, Expected;
  } cases[] = {{0.5f, 0.5f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Set);
    p->SetVolume(c.Set);
    EXPECT_NEAR(p->Volume(), c.Expected, 1e-4);
  }
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p.LastReport() && p.LastReport()->isPlaying; }));
  EXPECT_NEAR(p.LastReport()->Volume, 0.25f, 1e-4);
}

TEST(PlayerPlayback, AudioOnlyAndVideoOnlyMediaPlay) {
  {
    TRecordingPlayer p;
    ASSERT_TRUE(p.OpenAndWait("colors-audio.mp4"));
    EXPECT_NEAR(static_cast<double>(p.LastDuration), static_cast<double>(Hns(10)), Hns(0.1));
    EXPECT_FALSE(p->HasVideo());
    ASSERT_TRUE(p.SeekAndWait(Hns(5)));
    // A paused seek stands on exactly its target.
    EXPECT_EQ(p->Position(), Hns(5));
    p->StartPause();
    EXPECT_TRUE(PlayingPast(p, 5.5).isPlaying);
    // Audio alone brings no frames at all while playing.
    EXPECT_EQ(p.FrameCount, 0);
  }
  {
    TRecordingPlayer p;
    ASSERT_TRUE(p.OpenAndWait("colors-video.mp4"));
    EXPECT_TRUE(WaitUntil([&] { return CenterIsColor(p.LastFrame, FixtureColorAt(0)); }));
    p->SetVolume(0.5f);
    EXPECT_EQ(p->Volume(), 0.0f);  // nothing to hear
    ASSERT_TRUE(p.SeekAndWait(Hns(2.5)));
    // 2.5 s lies in the third second, numbered 2.
    EXPECT_EQ(SecondShownIn(p.LastFrame), 2);
    p->StartPause();
    EXPECT_TRUE(PlayingPast(p, 3.0).isPlaying);
  }
}

TEST(PlayerPlayback, TruncatedFilePlaysWhatItHoldsAndShutsDown) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("truncated.mp4"));
  EXPECT_TRUE(WaitUntil([&] { return CenterIsColor(p.LastFrame, FixtureColorAt(0)); }));
  p->StartPause();
  EXPECT_TRUE(WaitUntil([&] { return p.LastReport() && p.LastReport()->isPlaying; }));
  // Shutting down while it plays answers true and leaves the player Closed.
  EXPECT_TRUE(p->MediaShutDown());
  EXPECT_EQ(p->State(), TPlayerState::Closed);
}
