#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "player/UniThreadTimer.h"
#include "tests/player/PlayerTestUtil.h"

namespace {

// When each tick ran, on a clock started with the recorder.
struct TTickLog {
  QElapsedTimer Clock;
  std::vector<qint64> At;
  TTickLog() { Clock.start(); }
  void operator()() { At.push_back(Clock.elapsed()); }
  // The shortest time between two ticks; a tick comes at the earliest one
  // period after the last has returned, however busy the machine.
  qint64 ShortestGap() const {
    qint64 gap = std::numeric_limits<qint64>::max();
    for (size_t i = 1; i < At.size(); ++i) gap = std::min(gap, At[i] - At[i - 1]);
    return gap;
  }
};

// The clocks of the wait and of the test differ by a little rounding.
constexpr qint64 ClockSlackMs = 5;

}  // namespace

TEST(UniThreadTimer, TicksOnTheUiThreadOncePerPeriod) {
  TUniThreadedTimer timer;  // runs from construction, every 100 ms
  TTickLog log;
  bool isOnUi = true;
  timer.SetOnTimerEvent([&](TUniThreadedTimer* ASender) {
    log();
    isOnUi = isOnUi && TUiHandOver::IsUiThread() && ASender == &timer;
  });
  ASSERT_TRUE(WaitUntil([&] { return log.At.size() >= 6; }));
  EXPECT_TRUE(isOnUi);
  EXPECT_GE(log.ShortestGap(), 100 - ClockSlackMs);
}

TEST(UniThreadTimer, SamePeriodKeepsTheScheduleAndEnableRestartsIt) {
  TUniThreadedTimer timer;
  timer.SetPeriod(300);
  TTickLog log;
  timer.SetOnTimerEvent([&](TUniThreadedTimer*) { log(); });
  // Were the unchanged period a restart, setting it more often than once a
  // period would keep the tick away for good.
  ASSERT_TRUE(WaitUntil([&] {
    timer.SetPeriod(300);
    return !log.At.empty();
  }));

  // Enabling is a restart: the next tick is a whole period away.
  const size_t before = log.At.size();
  const qint64 restartedAt = log.Clock.elapsed();
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return log.At.size() > before; }));
  EXPECT_GE(log.At[before] - restartedAt, 300 - ClockSlackMs);
}

TEST(UniThreadTimer, DisabledTimerStoresThePeriodAndStartsWhenEnabled) {
  TUniThreadedTimer timer;
  int ticks = 0;
  timer.SetOnTimerEvent([&](TUniThreadedTimer*) { ++ticks; });
  timer.SetEnabled(false);
  timer.SetPeriod(20);
  Pump(200);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(timer.Period(), 20u);
  timer.SetEnabled(true);
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 4; }));
}

TEST(UniThreadTimer, ZeroPeriodTicksBackToBackWithoutOverlap) {
  TUniThreadedTimer timer;
  std::atomic<int> inside{0};
  int ticks = 0;
  bool isOverlapped = false;
  timer.SetOnTimerEvent([&](TUniThreadedTimer*) {
    isOverlapped = isOverlapped || inside.fetch_add(1) != 0;
    ++ticks;
    inside.fetch_sub(1);
  });
  timer.SetPeriod(0);
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 20; }));
  EXPECT_FALSE(isOverlapped);
}

TEST(UniThreadTimer, LargestPeriodNeverTicksAndStillDestroysAtOnce) {
  auto timer = std::make_unique<TUniThreadedTimer>();
  int ticks = 0;
  timer->SetOnTimerEvent([&](TUniThreadedTimer*) { ++ticks; });
  timer->SetPeriod(4294967295u);
  Pump(300);
  EXPECT_EQ(ticks, 0);
  // The period is 49 days: a destruction that waited for it would hang.
  QElapsedTimer clock;
  clock.start();
  timer.reset();
  EXPECT_LT(clock.elapsed(), 60000);
}

TEST(UniThreadTimer, DestroyedWhileATickWaitsForTheUiThread) {
  // The UI thread is busy when the tick is due; destroying the timer then must
  // neither deadlock nor run the handler later.
  int ticks = 0;
  {
    auto timer = std::make_unique<TUniThreadedTimer>();
    timer->SetPeriod(10);
    timer->SetOnTimerEvent([&](TUniThreadedTimer*) { ++ticks; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no events pumped
    timer.reset();
  }
  Pump(100);
  EXPECT_EQ(ticks, 0);
}

TEST(UniThreadTimer, RestartsFromManyThreadsLeaveOneWorker) {
  TUniThreadedTimer timer;
  timer.SetPeriod(50);
  TTickLog log;
  timer.SetOnTimerEvent([&](TUniThreadedTimer*) { log(); });
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i)
    writers.emplace_back([&timer] {
      for (int n = 0; n < 50; ++n) timer.SetEnabled(true);
    });
  for (auto& w : writers) w.join();
  // A second live worker would put its ticks between those of the first.
  ASSERT_TRUE(WaitUntil([&] { return log.At.size() >= 10; }));
  EXPECT_GE(log.ShortestGap(), 50 - ClockSlackMs);
}
