// Replay, the loop and the pause at each line's end, on the spoken demo clip
// with its subtitles, through a real player's position reports.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>

#include "app/uLineLoop.h"
#include "player/uFMXMfPlayerClass.h"
#include "tests/common/Fixtures.h"
#include "tests/common/Wait.h"

namespace {

// How close to the end the loop turns and auto-pause stops is measured in
// bench/app (rehear_bench); here only the outcome: it happened at or after
// the end and before anything of the next line.
struct TReport {
  uint64_t Time;
  bool isPlaying;
};

struct TEnded {
  uint16_t Entry;
  uint64_t Position;
};

// A player on demo.mp4 with demo.srt, its reports handed to a TLineLoop as
// the window hands them.
class LineLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadSrtFile(Lines, FixturePath("demo.srt"));
    Index = MakeSrtIndex(Lines);
    ASSERT_GE(Lines.size(), 6u);
    Player = std::make_unique<TMfPlayer>([](const QImage&) {}, [this](uint64_t) { isOpen = true; },
                                         [this](uint64_t ATime, float, bool AisPlaying) {
                                           Reports.push_back({ATime, AisPlaying});
                                           Loop.PlayerPos(ATime, AisPlaying);
                                         });
    QObject::connect(&Loop, &TLineLoop::LineEnded, [this](uint16_t AEntry, uint64_t APosition) {
      Ended.push_back({AEntry, APosition});
    });
    ASSERT_TRUE(SUCCEEDED(Player->OpenURL(FixturePath("demo.mp4"))));
    ASSERT_TRUE(WaitUntil([this] { return isOpen && Player->State() == TPlayerState::Paused; }, 10000));
    Loop.SetPlayer(Player.get());
    Loop.SetLines(&Lines, &Index);
  }
  void TearDown() override {
    Loop.SetPlayer(nullptr);
    Player->MediaShutDown();
  }

  uint64_t Start(size_t AEntry) const { return MsToHns(Lines[AEntry].Time0); }
  uint64_t End(size_t AEntry) const { return MsToHns(Lines[AEntry].Time1); }
  bool WaitPlaying(bool AisPlaying) {
    const size_t from = Reports.size();
    return WaitUntil([&] {
      for (size_t i = from; i < Reports.size(); ++i)
        if (Reports[i].isPlaying == AisPlaying) return true;
      return false;
    }, 10000);
  }
  // Seeks while paused and waits for the seek to settle.
  void SeekPaused(uint64_t ATarget) {
    ASSERT_TRUE(Player->SetNewPosition(ATarget));
    ASSERT_TRUE(WaitUntil([&] {
      const uint64_t at = Player->Position();
      return Player->CanMfPosThread.load() && Player->State() == TPlayerState::Paused && at >= ATarget &&
             at < ATarget + MsToHns(PausedSeekOvershootMs);
    }, 10000));
  }

  TSrtLists Lines;
  TSrtIndex Index;
  TLineLoop Loop;
  std::unique_ptr<TMfPlayer> Player;
  bool isOpen = false;
  std::vector<TReport> Reports;
  std::vector<TEnded> Ended;
};

}  // namespace

TEST_F(LineLoop, LoopRepeatsTheLineThreeTimesAndPausesBetween) {
  const size_t line = 2;
  Loop.SetLoopPauseMs(500);
  SeekPaused(Start(line));
  Loop.SetLooping(true);
  EXPECT_EQ(Loop.LoopEntry(), line);
  Player->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return Ended.size() >= 3; }, 40000));
  Loop.SetLooping(false);
  for (const TEnded& e : Ended) {
    EXPECT_EQ(e.Entry, line);
    EXPECT_GE(e.Position, End(line));
    EXPECT_LT(e.Position, Start(line + 1)) << "ended " << (e.Position - End(line)) / HnsPerMs << " ms late";
  }
  // Nothing of the next line was ever reported, and between repeats the
  // player stood paused before playing the line again from its start.
  int repeats = 0;
  bool isPausedSeen = false;
  for (const TReport& r : Reports) {
    EXPECT_LT(r.Time, Start(line + 1));
    if (!r.isPlaying && r.Time >= End(line)) isPausedSeen = true;
    // Back in the line's first half: it plays again.
    if (isPausedSeen && r.isPlaying && r.Time < (Start(line) + End(line)) / 2) ++repeats, isPausedSeen = false;
  }
  EXPECT_GE(repeats, 2);
}

// Auto-pause stops at each line's end, at normal speed, slower and faster;
// Space (StartPause) plays on into the next line.
TEST_F(LineLoop, AutoPauseStopsAtEveryLineEndAtAnySpeed) {
  Loop.SetAutoPause(true);
  for (const float rate : {1.0f, 0.5f, 2.0f}) {
    ASSERT_TRUE(SUCCEEDED(Player->SetRate(rate)));
    for (const size_t line : {size_t(3), size_t(4)}) {
      SCOPED_TRACE(testing::Message() << "rate " << rate << " line " << line);
      SeekPaused(End(line) - MsToHns(1500));
      const size_t ended = Ended.size();
      Player->StartPause();
      ASSERT_TRUE(WaitUntil([&] { return Ended.size() > ended; }, 10000));
      ASSERT_TRUE(WaitUntil([&] { return Player->State() == TPlayerState::Paused; }, 5000));
      ASSERT_TRUE(WaitPlaying(false));
      const uint64_t stopped = Reports.back().Time;
      EXPECT_EQ(Ended.back().Entry, line);
      EXPECT_GE(stopped, End(line));
      EXPECT_LT(stopped, Start(line + 1)) << "stopped " << (stopped - End(line)) / HnsPerMs << " ms late";
    }
  }
  // Played on from a stop, playback goes into the next line.
  Player->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return Reports.back().isPlaying && Reports.back().Time > Start(5) + MsToHns(200); }, 10000));
}

TEST_F(LineLoop, ReplayPlaysTheLineBeingSpokenOrTheOneJustHeard) {
  // Inside a line, and in the gap after it: back to the line's start, playing.
  for (const uint64_t at : {Start(1) + MsToHns(1500), End(1) + MsToHns(50)}) {
    SCOPED_TRACE(at / HnsPerMs);
    ASSERT_LT(at, Start(2));
    SeekPaused(at);
    const size_t from = Reports.size();
    Loop.Replay();
    ASSERT_TRUE(WaitUntil([&] {
      for (size_t i = from; i < Reports.size(); ++i)
        if (Reports[i].isPlaying && Reports[i].Time >= Start(1) && Reports[i].Time < Start(1) + MsToHns(1500))
          return true;
      return false;
    }, 10000));
    // Nothing before the line's start was played.
    for (size_t i = from; i < Reports.size(); ++i) {
      if (Reports[i].isPlaying) {
        EXPECT_GE(Reports[i].Time, Start(1));
      }
    }
    Player->StartPause();
    ASSERT_TRUE(WaitPlaying(false));
  }
  // Before the first line there is nothing to hear again.
  EXPECT_EQ(Loop.LineAt(Start(0) - MsToHns(100)), 0xFFFF);
}

TEST_F(LineLoop, TheLoopFollowsAJumpToAnotherLine) {
  Loop.SetLoopPauseMs(0);
  ASSERT_TRUE(SUCCEEDED(Player->SetRate(2.0f)));
  SeekPaused(Start(1));
  Loop.SetLooping(true);
  Player->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return !Ended.empty(); }, 15000));
  EXPECT_EQ(Ended.back().Entry, 1);
  // The user jumps, as a search or the wheel does.
  ASSERT_TRUE(Player->SetNewPosition(Start(5)));
  ASSERT_TRUE(WaitUntil([&] { return Loop.LoopEntry() == 5; }, 5000));
  const size_t ended = Ended.size();
  ASSERT_TRUE(WaitUntil([&] { return Ended.size() >= ended + 2; }, 20000));
  for (size_t i = ended; i < Ended.size(); ++i) {
    // How close the turn lands is measured above; here only that it turns.
    EXPECT_EQ(Ended[i].Entry, 5);
    EXPECT_GE(Ended[i].Position, End(5));
  }
  EXPECT_FLOAT_EQ(Player->Rate(), 2.0f);
}
