// Real playback on the generated clips: each second of colors.mp4 is one
// solid colour, so a captured frame tells which second it shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "tests/player/PlayerTestUtil.h"

namespace {

bool WaitForSeekDone(TRecordingPlayer& p, int ATimeoutMs = 10000) {
  return WaitUntil([&] { return p->CanMfPosThread.load(); }, ATimeoutMs);
}

// Waits for a status report after the call and answers it.
TStatusReport NextReport(TRecordingPlayer& p) {
  const size_t seen = p.Reports.size();
  WaitUntil([&] { return p.Reports.size() > seen; }, 5000);
  return p.Reports.empty() ? TStatusReport{0, 0, false} : p.Reports.back();
}

// Waits until a report says playing at or past ASeconds and answers it.
TStatusReport PlayingPast(TRecordingPlayer& p, double ASeconds) {
  WaitUntil([&] { return p.LastReport() && p.LastReport()->isPlaying && p.LastReport()->Time >= Hns(ASeconds); },
            20000);
  return p.LastReport() ? *p.LastReport() : TStatusReport{0, 0, false};
}

// Waits until two reports in a row give the same time: the pause has landed.
TStatusReport Settled(TRecordingPlayer& p) {
  TStatusReport last = NextReport(p);
  WaitUntil([&] {
    const TStatusReport next = NextReport(p);
    const bool same = next.Time == last.Time;
    last = next;
    return same;
  }, 10000);
  return last;
}

// Playback never runs ahead of the wall clock (plus a report's rounding).
constexpr double ClockSlack = 0.3;
// Where a seek while paused may stand, in seconds past its target.
constexpr double Overshoot = PausedSeekOvershootMs / 1000.0;

}  // namespace

TEST(PlayerPlayback, OpenShowsTheFirstFrameAndStandsPausedAtTheStart) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  EXPECT_EQ(p.DurationCount, 1);
  EXPECT_NEAR(static_cast<double>(p.LastDuration), static_cast<double>(Hns(10)), Hns(0.1));
  EXPECT_GE(p.FrameCount, 1);
  EXPECT_EQ(p.LastFrame.size(), QSize(640, 360));
  EXPECT_TRUE(CenterIsColor(p.LastFrame, FixtureColorAt(0)));
  EXPECT_TRUE(p->HasVideo());
  EXPECT_TRUE(WaitUntil([&] { return p->State() == TPlayerState::Paused; }, 5000));
  const TStatusReport r = NextReport(p);
  EXPECT_FALSE(r.isPlaying);
  EXPECT_LT(r.Time, Hns(Overshoot));
  EXPECT_NEAR(r.Volume, 1.0f, 1e-6);
}

TEST(PlayerPlayback, PlayRunsInRealTimeAndPauseHolds) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  const int framesAtStart = p.FrameCount;
  const double from = NextReport(p).Time / 1e7;
  QElapsedTimer clock;
  clock.start();
  p->StartPause();
  const TStatusReport playing = PlayingPast(p, 1.5);
  ASSERT_TRUE(playing.isPlaying);
  EXPECT_LE(playing.Time / 1e7 - from, clock.elapsed() / 1000.0 + ClockSlack);  // never ahead of the clock
  EXPECT_TRUE(WaitUntil([&] { return p.FrameCount > framesAtStart + 10; }));  // frames keep coming

  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p->State() == TPlayerState::Paused; }, 5000));
  const TStatusReport paused = Settled(p);
  EXPECT_FALSE(paused.isPlaying);
  EXPECT_TRUE(WaitUntil([&] { return SecondShownIn(p.LastFrame) == static_cast<int>(paused.Time / HnsPerSecond); }));
  const int framesAtPause = p.FrameCount;
  Pump(600);
  const TStatusReport later = NextReport(p);
  EXPECT_FALSE(later.isPlaying);
  EXPECT_EQ(later.Time, paused.Time);
  EXPECT_EQ(p.FrameCount, framesAtPause);
}

TEST(PlayerPlayback, SeekWhilePausedShowsTheTargetFrameAndStaysPaused) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  // Keyframes sit every 2 s; these land on one, just after one and deep in a GOP.
  for (double target : {4.0, 2.2, 7.9, 0.0, 9.5, 5.5}) {
    SCOPED_TRACE(target);
    const int frames = p.FrameCount;
    p->SetNewPosition(Hns(target));
    ASSERT_TRUE(WaitForSeekDone(p));
    EXPECT_GT(p.FrameCount, frames);
    EXPECT_EQ(p->State(), TPlayerState::Paused);
    const TStatusReport r = Settled(p);
    EXPECT_FALSE(r.isPlaying);
    EXPECT_GE(r.Time / 1e7, target - 0.15);
    EXPECT_LE(r.Time / 1e7, target + Overshoot);
    // The picture is the one where it stands.
    EXPECT_TRUE(WaitUntil([&] { return SecondShownIn(p.LastFrame) == static_cast<int>(r.Time / HnsPerSecond); }))
        << "shows " << SecondShownIn(p.LastFrame) << " at " << r.Time / 1e7;
  }
}

TEST(PlayerPlayback, SeekWhilePlayingGoesOnFromTheTarget) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p.LastReport() && p.LastReport()->isPlaying; }, 5000));
  QElapsedTimer clock;
  clock.start();
  p->SetNewPosition(Hns(6.3));
  ASSERT_TRUE(WaitForSeekDone(p));
  EXPECT_EQ(p->State(), TPlayerState::Started);
  const TStatusReport r = NextReport(p);
  EXPECT_TRUE(r.isPlaying);
  EXPECT_GE(r.Time / 1e7, 6.3 - 0.15);
  EXPECT_LE(r.Time / 1e7, 6.3 + clock.elapsed() / 1000.0 + ClockSlack);
  // Playing on from there.
  const TStatusReport later = PlayingPast(p, 7.3);
  EXPECT_TRUE(later.isPlaying);
  EXPECT_TRUE(WaitUntil([&] { return SecondShownIn(p.LastFrame) >= 7; }));
}

TEST(PlayerPlayback, EndOfMediumReportsNotPlayingAndPlayStartsOver) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  p->SetNewPosition(Hns(9.4));
  ASSERT_TRUE(WaitForSeekDone(p));
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p->IsPresentationEnded(); }, 20000));
  const TStatusReport end = NextReport(p);
  EXPECT_FALSE(end.isPlaying);
  EXPECT_EQ(p->State(), TPlayerState::Started);
  EXPECT_GT(end.Time, Hns(9.8));

  // Play from the end starts over: playing again, from the start.
  QElapsedTimer clock;
  clock.start();
  p->StartPause();
  ASSERT_TRUE(WaitForSeekDone(p));
  ASSERT_TRUE(WaitUntil([&] { return p.LastReport()->isPlaying; }, 5000));
  const TStatusReport again = NextReport(p);
  EXPECT_TRUE(again.isPlaying);
  EXPECT_LE(again.Time / 1e7, clock.elapsed() / 1000.0 + ClockSlack);

  // After the end a seek shows its frame and pauses.
  p->SetNewPosition(Hns(9.6));
  ASSERT_TRUE(WaitForSeekDone(p));
  ASSERT_TRUE(WaitUntil([&] { return p->IsPresentationEnded(); }, 20000));
  p->SetNewPosition(Hns(3.5));
  ASSERT_TRUE(WaitForSeekDone(p));
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  const TStatusReport r = Settled(p);
  EXPECT_GE(r.Time / 1e7, 3.5 - 0.15);
  EXPECT_LE(r.Time / 1e7, 3.5 + Overshoot);
  EXPECT_TRUE(WaitUntil([&] { return SecondShownIn(p.LastFrame) == static_cast<int>(r.Time / HnsPerSecond); }));
}

TEST(PlayerPlayback, VolumeClampsAndReadsBack) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  const struct {
    float Set, Expected;
  } cases[] = {{0.5f, 0.5f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Set);
    p->SetVolume(c.Set);
    EXPECT_NEAR(p->Volume(), c.Expected, 1e-4);
    EXPECT_NEAR(p->GetVolume(), c.Expected, 1e-4);
  }
  EXPECT_NEAR(NextReport(p).Volume, 0.25f, 1e-4);
}

TEST(PlayerPlayback, AudioOnlyMediumPausesDeliversTheDurationAndPlays) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors-audio.mp4"));
  EXPECT_NEAR(static_cast<double>(p.LastDuration), static_cast<double>(Hns(10)), Hns(0.1));
  EXPECT_FALSE(p->HasVideo());
  EXPECT_EQ(p.FrameCount, 0);
  EXPECT_TRUE(WaitUntil([&] { return p->State() == TPlayerState::Paused; }, 10000));
  QImage shot;
  EXPECT_EQ(p->TakeSnapShot(shot), E_FAIL);
  const double from = NextReport(p).Time / 1e7;
  QElapsedTimer clock;
  clock.start();
  p->StartPause();
  const TStatusReport r = PlayingPast(p, from + 0.5);
  EXPECT_TRUE(r.isPlaying);
  EXPECT_LE(r.Time / 1e7 - from, clock.elapsed() / 1000.0 + ClockSlack);
  clock.restart();
  p->SetNewPosition(Hns(5));
  ASSERT_TRUE(WaitForSeekDone(p));
  const TStatusReport there = NextReport(p);
  EXPECT_GE(there.Time / 1e7, 5 - 0.15);
  EXPECT_LE(there.Time / 1e7, 5 + clock.elapsed() / 1000.0 + ClockSlack);
  EXPECT_EQ(p.FrameCount, 0);
}

TEST(PlayerPlayback, VideoOnlyMediumPlaysWithoutVolume) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors-video.mp4"));
  EXPECT_TRUE(CenterIsColor(p.LastFrame, FixtureColorAt(0)));
  EXPECT_EQ(p->GetVolume(), 0.0f);
  p->SetVolume(0.5f);
  EXPECT_EQ(p->Volume(), 0.0f);
  p->SetNewPosition(Hns(2.5));
  ASSERT_TRUE(WaitForSeekDone(p));
  EXPECT_EQ(SecondShownIn(p.LastFrame), 2);
  p->StartPause();
  EXPECT_TRUE(PlayingPast(p, 3.0).isPlaying);
}

TEST(PlayerPlayback, UnplayableInputFailsTheOpenAndLeavesThePlayerClosed) {
  const struct {
    const char* Name;
    HRESULT Expected;  // 0: any failure
  } cases[] = {{"missing.mp4", 0}, {"text.mp4", 0}, {"subtitles-only.mp4", MF_E_NOT_AUDIO_OR_VIDEO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingPlayer p;
    const HRESULT hr = p->OpenURL(FixturePath(c.Name));
    EXPECT_TRUE(FAILED(hr));
    if (c.Expected) {
      EXPECT_EQ(hr, c.Expected);
    }
    EXPECT_EQ(p->State(), TPlayerState::Closed);
    EXPECT_FALSE(p->HasTimers());
    EXPECT_FALSE(p->HasVideo());
    p->SetNewPosition(Hns(1));  // harmless
    p->StartPause();
    Pump(150);
    EXPECT_TRUE(p.Reports.empty());
    EXPECT_TRUE(p->MediaShutDown());
  }
}

TEST(PlayerPlayback, TruncatedFilePlaysWhatItHoldsAndShutsDown) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("truncated.mp4"));
  EXPECT_TRUE(CenterIsColor(p.LastFrame, FixtureColorAt(0)));
  p->StartPause();
  EXPECT_TRUE(WaitUntil([&] { return p.LastReport() && p.LastReport()->isPlaying; }));
  EXPECT_TRUE(p->MediaShutDown());
}
