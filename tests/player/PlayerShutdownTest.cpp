// Shutting down at awkward moments: nothing may hang, and nothing may reach
// a player that is gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "tests/player/PlayerTestUtil.h"

namespace {

int ThreadCount() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

long ResidentKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

// Shuts down and destroys, answering how long it took in milliseconds.
qint64 TimedShutDown(TRecordingPlayer& p) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(p->MediaShutDown());
  p.Reset();
  return clock.elapsed();
}

}  // namespace

TEST(PlayerShutdown, ReturnsPromptlyAtEveryStageOfPlayback) {
  // Only there to end a hang: a hang would block for good.
  constexpr qint64 Prompt = 30000;
  const struct {
    const char* Stage;
    std::function<void(TRecordingPlayer&)> Reach;
  } stages[] = {
      {"right after the open, prerolling",
       [](TRecordingPlayer& p) { ASSERT_TRUE(p->OpenURL(FixturePath("colors.mp4"))); }},
      {"prerolled, its news not yet read by a busy UI thread",
       [](TRecordingPlayer& p) {
         ASSERT_TRUE(p->OpenURL(FixturePath("colors.mp4")));
         std::this_thread::sleep_for(std::chrono::milliseconds(300));  // no events pumped
       }},
      {"seek running while paused",
       [](TRecordingPlayer& p) {
         ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
         p->SetNewPosition(Hns(7.3));
       }},
      {"seek running while playing",
       [](TRecordingPlayer& p) {
         ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
         p->StartPause();
         Pump(300);
         p->SetNewPosition(Hns(5.3));
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
       }},
      {"playing",
       [](TRecordingPlayer& p) {
         ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
         p->StartPause();
         Pump(400);
       }},
      {"at the end of the medium",
       [](TRecordingPlayer& p) {
         ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
         ASSERT_TRUE(p.SeekAndWait(Hns(9.7)));
         p->StartPause();
         ASSERT_TRUE(WaitUntil([&] { return p->IsPresentationEnded(); }));
       }},
  };
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.Stage);
    TRecordingPlayer p;
    stage.Reach(p);
    const int framesBefore = p.FrameCount;
    const size_t reportsBefore = p.Reports.size();
    EXPECT_LT(TimedShutDown(p), Prompt);
    Pump(150);  // news posted before the shutdown must not arrive now
    EXPECT_EQ(p.FrameCount, framesBefore);
    EXPECT_EQ(p.Reports.size(), reportsBefore);
  }
}

TEST(PlayerShutdown, DestructionWithoutShutDownStopsEverything) {
  int frames = 0;
  {
    TMfPlayer player;
    QObject::connect(&player, &TMfPlayer::FrameReady, [&] { ++frames; });
    ASSERT_TRUE(player.OpenURL(FixturePath("colors.mp4")));
    Pump(200);
    player.StartPause();
    Pump(200);
  }
  const int atDestruction = frames;
  Pump(200);
  EXPECT_EQ(frames, atDestruction);
}

TEST(PlayerShutdown, FiftyOpenShutdownCyclesLeaveNoThreadsOrMemoryBehind) {
  auto cycle = [] {
    TRecordingPlayer p;
    ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
    p->StartPause();
    Pump(30);
    ASSERT_TRUE(p->MediaShutDown());
  };
  for (int i = 0; i < 5; ++i) cycle();  // GStreamer's pools and caches settle first
  Pump(200);
  const int threads = ThreadCount();
  const long memory = ResidentKb();
  for (int i = 0; i < (isSanitized ? 10 : 50); ++i) cycle();
  // Threads that end after their work go at their own pace.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threads + 2; })) << ThreadCount() << " > " << threads;
  // AddressSanitizer keeps freed memory in quarantine, so only a plain build tells.
  if (!isSanitized) {
    EXPECT_LT(ResidentKb() - memory, 40 * 1024);
  }
}
