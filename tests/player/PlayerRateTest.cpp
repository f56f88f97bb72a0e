// Playback at another rate on real media: the media time the status reports
// give against the wall clock, through seeks and pauses.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdio>

#include "tests/player/PlayerTestUtil.h"

namespace {

// Status reports with the wall time each one arrived at.
struct TTimedReport {
  double Media;  // s
  double Wall;   // s
  bool isPlaying;
};

class TTimedPlayer {
 public:
  TTimedPlayer() {
    FClock.start();
    FPlayer = std::make_unique<TMfPlayer>();
    QObject::connect(FPlayer.get(), &TMfPlayer::DurationKnown, [this] { isOpen = true; });
    QObject::connect(FPlayer.get(), &TMfPlayer::StatusChanged, [this](uint64_t ATime, float, bool AisPlaying) {
      Reports.push_back({ATime / 1e7, FClock.nsecsElapsed() / 1e9, AisPlaying});
    });
  }
  ~TTimedPlayer() { FPlayer->MediaShutDown(); }
  TMfPlayer* operator->() { return FPlayer.get(); }
  bool Open(const QString& AFixture) {
    return FPlayer->OpenURL(FixturePath(AFixture)) && WaitUntil([this] { return isOpen; });
  }
  // The first playing report from now on at or after AMedia seconds.
  TTimedReport WaitFor(double AMedia, int ATimeoutMs) {
    const size_t from = Reports.size();
    TTimedReport found{-1, 0, false};
    WaitUntil([&] {
      for (size_t i = from; i < Reports.size(); ++i)
        if (Reports[i].isPlaying && Reports[i].Media >= AMedia) return found = Reports[i], true;
      return false;
    }, ATimeoutMs);
    return found;
  }

  std::vector<TTimedReport> Reports;
  bool isOpen = false;

 private:
  QElapsedTimer FClock;
  std::unique_ptr<TMfPlayer> FPlayer;
};

// Wall seconds per media second between two reports.
double WallPerMedia(const TTimedReport& A, const TTimedReport& B) { return (B.Wall - A.Wall) / (B.Media - A.Media); }

}  // namespace

TEST(PlayerRate, HalfSpeedPlaysTenSecondsInTwenty) {
  TTimedPlayer p;
  ASSERT_TRUE(p.Open("demo.mp4"));
  ASSERT_TRUE(p->SetRate(0.5f));
  EXPECT_FLOAT_EQ(p->Rate(), 0.5f);
  p->StartPause();
  // The window starts once playback has settled and spans ten media seconds;
  // each end is a report, whose position and arrival belong together.
  const TTimedReport a = p.WaitFor(2.0, 10000 * Slack);
  ASSERT_GE(a.Media, 0);
  const TTimedReport b = p.WaitFor(a.Media + 10.0, 40000 * Slack);
  ASSERT_GE(b.Media, 0);
  const double wallForTen = 10.0 * WallPerMedia(a, b);
  std::printf("half speed: 10 s of media in %.3f s\n", wallForTen);
  // How exactly is measured in bench/app (rehear_bench); a busy machine
  // delays the reports that bound the window, so here only that it is half
  // speed and not a neighbouring step (0.6: 16.7 s) or normal speed.
  EXPECT_GT(wallForTen, 17.5) << "media " << a.Media << " -> " << b.Media << " in " << b.Wall - a.Wall << " s";
  EXPECT_LT(wallForTen, 20.0 + 2.5 * Slack);
}

TEST(PlayerRate, SeeksAndPausesKeepTheRate) {
  TTimedPlayer p;
  ASSERT_TRUE(p.Open("demo.mp4"));
  p->StartPause();
  ASSERT_GE(p.WaitFor(0.5, 10000 * Slack).Media, 0);
  ASSERT_TRUE(p->SetRate(2.0f));
  // A seek while playing goes on at the same rate.
  ASSERT_TRUE(p->SetNewPosition(Hns(20)));
  const TTimedReport a = p.WaitFor(21.0, 10000 * Slack);
  ASSERT_GE(a.Media, 0);
  const TTimedReport b = p.WaitFor(a.Media + 6.0, 10000 * Slack);
  ASSERT_GE(b.Media, 0);
  // Twice as fast, not 1.5 times (0.67) nor normal speed (1.0), with room
  // for a report that arrives late.
  EXPECT_GT(WallPerMedia(a, b), 0.3);
  EXPECT_LT(WallPerMedia(a, b), 0.62 + 0.1 * (Slack - 1));

  // Paused, the position holds; played on, the rate is still 2.
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p->State() == TPlayerState::Paused; }, 5000 * Slack));
  const double held = p->Position() / 1e7;
  Pump(500);
  EXPECT_EQ(p->Position() / 1e7, held);
  p->StartPause();
  const TTimedReport c = p.WaitFor(held + 0.5, 10000 * Slack);
  ASSERT_GE(c.Media, 0);
  const TTimedReport d = p.WaitFor(c.Media + 6.0, 10000 * Slack);
  ASSERT_GE(d.Media, 0);
  EXPECT_GT(WallPerMedia(c, d), 0.3);
  EXPECT_LT(WallPerMedia(c, d), 0.62 + 0.1 * (Slack - 1));
  EXPECT_FLOAT_EQ(p->Rate(), 2.0f);
}

TEST(PlayerRate, RefusesRatesOutOfRangeAndWithoutMedia) {
  TTimedPlayer p;
  EXPECT_FALSE(p->SetRate(1.5f));
  ASSERT_TRUE(p.Open("colors.mp4"));
  for (const float rate : {0.0f, -1.0f, 100.0f, 0.2f, 4.5f}) EXPECT_FALSE(p->SetRate(rate)) << rate;
  EXPECT_FLOAT_EQ(p->Rate(), 1.0f);
}
