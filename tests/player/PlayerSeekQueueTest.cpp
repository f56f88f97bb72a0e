// Seeks asked for while one runs: the newest waits and runs as soon as the
// running one ends, the ones in between never run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/player/FakeFramework.h"
#include "tests/player/PlayerTestUtil.h"

namespace {

std::string SeekCall(double ASeconds) { return "Start@" + std::to_string(Hns(ASeconds)); }

bool WaitForSeekDone(TRecordingPlayer& p, int ATimeoutMs = 8000) {
  return WaitUntil([&] { return p->CanMfPosThread.load(); }, ATimeoutMs);
}

TStatusReport NextReport(TRecordingPlayer& p) {
  const size_t seen = p.Reports.size();
  WaitUntil([&] { return p.Reports.size() > seen; }, 10000);
  return p.Reports.empty() ? TStatusReport{0, 0, false} : p.Reports.back();
}

}  // namespace

// The session holds the first seek, so the others certainly arrive while it runs.
TEST(PlayerSeekQueue, OnlyTheNewestOfTheWaitingSeeksRunsAfterTheRunningOne) {
  for (bool isPlaying : {false, true}) {
    SCOPED_TRACE(isPlaying ? "playing" : "paused");
    auto framework = std::make_shared<TFakeFramework>();
    TRecordingPlayer p(framework);
    ASSERT_TRUE(p.OpenAndWait("any.mp4", 3000));
    TFakeSession& session = *framework->Session;
    if (isPlaying) {
      p->StartPause();
      ASSERT_TRUE(WaitUntil([&] { return p->CanMfPosThread && p->State() == TPlayerState::Started; }, 10000));
    }
    ASSERT_TRUE(session.Drain());
    const int pauses = session.Count("Pause");
    const int frames = p.FrameCount;

    session.isSeekHeld = true;
    p->SetNewPosition(Hns(1));
    ASSERT_TRUE(WaitUntil([&] { return session.HeldSeeks == 1; }, 10000));
    for (double t : {2.0, 3.0, 4.0}) p->SetNewPosition(Hns(t));
    session.isSeekHeld = false;
    ASSERT_TRUE(WaitForSeekDone(p));
    ASSERT_TRUE(session.Drain());

    EXPECT_EQ(session.Count(SeekCall(1)), 1);
    EXPECT_EQ(session.Count(SeekCall(2)), 0);
    EXPECT_EQ(session.Count(SeekCall(3)), 0);
    EXPECT_EQ(session.Count(SeekCall(4)), 1);
    const std::vector<std::string> calls = session.Calls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) { return c.rfind("Start@", 0) == 0; });
    ASSERT_NE(last, calls.rend());
    EXPECT_EQ(*last, SeekCall(4));
    if (isPlaying) {
      EXPECT_EQ(p->State(), TPlayerState::Started);
      EXPECT_EQ(session.Count("Pause"), pauses);
    } else {
      // One pause, after the newest target.
      EXPECT_EQ(p->State(), TPlayerState::Paused);
      EXPECT_EQ(session.Count("Pause"), pauses + 1);
      EXPECT_GT(p.FrameCount, frames);
    }
    // Seeking is free again: the next request runs at once.
    p->SetNewPosition(Hns(5));
    ASSERT_TRUE(WaitForSeekDone(p));
    ASSERT_TRUE(session.Drain());
    EXPECT_EQ(session.Count(SeekCall(5)), 1);
  }
}

TEST(PlayerSeekQueue, RapidSeeksWhilePausedEndAtTheLastTarget) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  for (double t : {3.5, 5.5, 1.2, 8.5}) p->SetNewPosition(Hns(t));
  ASSERT_TRUE(WaitForSeekDone(p));
  EXPECT_EQ(SecondShownIn(p.LastFrame), 8);
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  const TStatusReport r = NextReport(p);
  EXPECT_FALSE(r.isPlaying);
  EXPECT_NEAR(r.Time / 1e7, 8.5, 0.15);
}

TEST(PlayerSeekQueue, RapidSeeksWhilePlayingGoOnFromTheLastTarget) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p.LastReport() && p.LastReport()->isPlaying; }, 20000));
  for (double t : {2.5, 7.5, 4.2}) p->SetNewPosition(Hns(t));
  ASSERT_TRUE(WaitForSeekDone(p));
  EXPECT_EQ(p->State(), TPlayerState::Started);
  const TStatusReport r = NextReport(p);
  EXPECT_TRUE(r.isPlaying);
  // Playing on from 4.2 s, never from one of the earlier targets: had 7.5 s
  // run last, no report could stand before it.
  EXPECT_GE(r.Time, Hns(4.2));
  EXPECT_LT(r.Time, Hns(7.5));
}
