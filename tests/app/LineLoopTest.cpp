// Replay, the loop and the pause at each line's end, on the spoken demo clip
// through a real player: a line's end is where the sinks stopped, within one
// frame, at any speed and under load.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/uLineLoop.h"
#include "player/uFMXMfPlayerClass.h"
#include "tests/common/Fixtures.h"
#include "tests/common/Wait.h"

namespace {

constexpr uint64_t FrameHns = HnsPerSecond / 25;  // demo.mp4 runs at 25 fps

struct TEnded {
  uint16_t Entry;
  uint64_t Reported;  // what the loop said
  uint64_t Heard;     // where the pipeline itself stood
};

uint64_t Distance(uint64_t A, uint64_t B) { return A > B ? A - B : B - A; }

// Two threads that spin as long as they live, as a busy machine's would.
class TBusyLoops {
 public:
  TBusyLoops() {
    for (auto& t : FThreads)
      t = std::thread([this] {
        volatile uint64_t n = 0;
        while (!FisDone) n = n + 1;
      });
  }
  ~TBusyLoops() {
    FisDone = true;
    for (auto& t : FThreads) t.join();
  }

 private:
  std::atomic<bool> FisDone{false};
  std::thread FThreads[2];
};

// A player on demo.mp4 with lines of its own or demo.srt's, and a TLineLoop
// on it as the window wires them.
class LineLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadSrtFile(Lines, FixturePath("demo.srt"));
    ASSERT_GE(Lines.size(), 6u);
    Player = std::make_unique<TMfPlayer>();
    QObject::connect(Player.get(), &TMfPlayer::DurationKnown, [this] { isOpen = true; });
    QObject::connect(Player.get(), &TMfPlayer::StatusChanged, [this](uint64_t ATime, float, bool AisPlaying) {
      if (AisPlaying) Furthest = std::max(Furthest, ATime);
    });
    QObject::connect(&Loop, &TLineLoop::LineEnded, [this](uint16_t AEntry, uint64_t APosition) {
      gint64 heard = -1;
      gst_element_query_position(Player->Pipeline(), GST_FORMAT_TIME, &heard);
      Ended.push_back({AEntry, APosition, heard < 0 ? 0 : NsToHns(uint64_t(heard))});
    });
    ASSERT_TRUE(Player->OpenURL(FixturePath("demo.mp4")));
    ASSERT_TRUE(WaitUntil([this] { return isOpen; }));
    Loop.SetPlayer(Player.get());
    UseLines();
  }
  void TearDown() override {
    Loop.SetPlayer(nullptr);
    Player->MediaShutDown();
  }
  void UseLines() {
    Index = MakeSrtIndex(Lines);
    Loop.SetLines(&Lines, &Index);
  }
  uint64_t Start(size_t AEntry) const { return MsToHns(Lines[AEntry].Time0); }
  uint64_t End(size_t AEntry) const { return MsToHns(Lines[AEntry].Time1); }
  void SeekPaused(uint64_t ATarget) {
    int done = 0;
    auto c = QObject::connect(Player.get(), &TMfPlayer::SeekDone, [&] { ++done; });
    if (Player->IsPlaying()) Player->Pause();
    ASSERT_TRUE(Player->SetNewPosition(ATarget));
    ASSERT_TRUE(WaitUntil([&] { return done > 0 && !Player->IsSeeking(); }));
    QObject::disconnect(c);
  }
  // Every end reported so far is the line's end, where playback stood.
  void ExpectExactEnds(size_t AFrom, size_t ALine) {
    for (size_t i = AFrom; i < Ended.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Ended[i].Entry, ALine);
      EXPECT_EQ(Ended[i].Reported, End(ALine));
      EXPECT_LE(Distance(Ended[i].Heard, End(ALine)), FrameHns) << "heard to " << Ended[i].Heard / 1e7;
    }
  }

  TSrtLists Lines;
  TSrtIndex Index;
  TLineLoop Loop;
  std::unique_ptr<TMfPlayer> Player;
  bool isOpen = false;
  uint64_t Furthest = 0;  // the latest position reported while playing
  std::vector<TEnded> Ended;
};


}  // namespace

class LineLoopRates : public LineLoop, public ::testing::WithParamInterface<std::pair<float, bool>> {};

TEST_P(LineLoopRates, TwentyRepeatsEachStopAtTheLinesEnd) {
  const auto [rate, isLoaded] = GetParam();
  // 0.4 s of the third spoken line, so twenty turns take seconds.
  Lines = {{11000, 11400, "short\r\n"}};
  UseLines();
  Loop.SetLoopPauseMs(0);
  ASSERT_TRUE(Player->SetRate(rate));
  SeekPaused(Start(0));
  Loop.SetLooping(true);
  EXPECT_EQ(Loop.LoopEntry(), 0);
  std::unique_ptr<TBusyLoops> load;
  if (isLoaded) load = std::make_unique<TBusyLoops>();
  Player->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return Ended.size() >= 20; }, 120000)) << Ended.size() << " turns";
  load.reset();
  Loop.SetLooping(false);
  ExpectExactEnds(0, 0);
  EXPECT_LE(Furthest, End(0));  // nothing after the end was ever reported
  EXPECT_FLOAT_EQ(Player->Rate(), rate);
}

INSTANTIATE_TEST_SUITE_P(, LineLoopRates,
                         ::testing::Values(std::pair(0.5f, false), std::pair(1.0f, false), std::pair(2.0f, false),
                                           std::pair(1.0f, true)),
                         [](const auto& AInfo) {
                           return "Rate" + std::to_string(int(AInfo.param.first * 10)) +
                                  (AInfo.param.second ? "UnderLoad" : "");
                         });

TEST_F(LineLoop, LoopPausesBetweenRepeats) {
  Lines = {{11000, 11600, "short\r\n"}};
  UseLines();
  Loop.SetLoopPauseMs(300);
  SeekPaused(Start(0));
  Loop.SetLooping(true);
  std::vector<TPlayerState> states;
  QObject scope;  // the recording ends with the test, not with the player
  QObject::connect(Player.get(), &TMfPlayer::StateChanged, &scope,
                   [&](TPlayerState AState) { states.push_back(AState); });
  Player->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return Ended.size() >= 3; }, 30000));
  ExpectExactEnds(0, 0);
  // Paused between the repeats, then playing again.
  int pauses = 0;
  for (size_t i = 1; i < states.size(); ++i)
    if (states[i - 1] == TPlayerState::Paused && states[i] == TPlayerState::Started) ++pauses;
  EXPECT_GE(pauses, 2);
}

// Ten lines in a row, each stopped at by auto-pause, with the keys a user
// presses in quick succession between them (loop off, auto-pause on, a
// search's jump to where it stands, Space).
TEST_F(LineLoop, AutoPauseStopsAtTenLineEndsWhateverKeysCameBefore) {
  Lines.clear();
  for (int i = 0; i < 10; ++i) {
    const uint64_t start = 12000 + uint64_t(i) * 700;
    Lines.push_back({start, start + 500, "line\r\n"});
  }
  UseLines();
  Loop.SetAutoPause(true);
  SeekPaused(Start(0));
  for (size_t line = 0; line < Lines.size(); ++line) {
    SCOPED_TRACE(line);
    const size_t ended = Ended.size();
    const float rate = line % 3 == 0 ? 1.0f : line % 3 == 1 ? 2.0f : 0.5f;
    ASSERT_TRUE(Player->SetRate(rate));
    Loop.SetLooping(false);
    Loop.SetAutoPause(true);
    if (line > 0) Player->SetNewPosition(Player->Position());
    Player->StartPause();
    ASSERT_TRUE(WaitUntil([&] { return Ended.size() > ended; }));
    EXPECT_EQ(Player->State(), TPlayerState::Paused);
    ExpectExactEnds(ended, line);
    EXPECT_LE(Furthest, End(line));
  }
  // Played on from the last stop, playback goes past it.
  Loop.SetAutoPause(false);
  Player->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return Furthest > End(9) + MsToHns(200); }));
}

TEST_F(LineLoop, ReplayPlaysTheLineBeingSpokenOrTheOneJustHeard) {
  // Inside a line, and in the gap after it: back to the line's start, playing.
  for (const uint64_t at : {Start(1) + MsToHns(1500), End(1) + MsToHns(50)}) {
    SCOPED_TRACE(at / HnsPerMs);
    ASSERT_LT(at, Start(2));
    SeekPaused(at);
    Loop.Replay();
    EXPECT_TRUE(Player->IsPlaying());
    EXPECT_EQ(Player->SeekTarget(), Start(1));
    EXPECT_FALSE(Player->StopPosition());  // plain replay plays on
    Furthest = 0;
    ASSERT_TRUE(WaitUntil([&] { return Furthest > Start(1) + MsToHns(300); }));
    Player->Pause();
  }
  // Stopped by auto-pause at a line's end, replay hears that line again.
  Loop.SetAutoPause(true);
  SeekPaused(End(2) - MsToHns(400));
  Player->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return !Ended.empty(); }));
  Loop.Replay();
  EXPECT_EQ(Player->SeekTarget(), Start(2));
  EXPECT_EQ(Player->StopPosition(), End(2));
  // Before the first line there is nothing to hear again.
  EXPECT_EQ(Loop.LineAt(Start(0) - MsToHns(100)), 0xFFFF);
}

TEST_F(LineLoop, TheLoopFollowsAJumpToAnotherLine) {
  Loop.SetLoopPauseMs(0);
  ASSERT_TRUE(Player->SetRate(2.0f));
  SeekPaused(Start(1));
  Loop.SetLooping(true);
  Player->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return !Ended.empty(); }));
  EXPECT_EQ(Ended.back().Entry, 1);
  // The user jumps, as a search or the wheel does.
  ASSERT_TRUE(Player->SetNewPosition(Start(5)));
  ASSERT_TRUE(WaitUntil([&] { return Loop.LoopEntry() == 5; }));
  const size_t ended = Ended.size();
  ASSERT_TRUE(WaitUntil([&] { return Ended.size() >= ended + 2; }));
  ExpectExactEnds(ended, 5);
  EXPECT_FLOAT_EQ(Player->Rate(), 2.0f);
}
