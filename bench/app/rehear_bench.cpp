// How exactly the line loop turns and auto-pause stops at a line's end, and
// how exactly half speed keeps time, on the spoken demo clip through a real
// player's position reports.
//   rehear_bench [FIXTURES_DIR] [REPEATS]   (default 20)
// Each distance is (position - the entry's end time) in ms. The reference
// is measured in the same run: the same ends played through with nothing
// watching them, where a check on the position reports alone would first
// see each end (one report period late at worst).
#include <gst/gst.h>

#include "bench/common/BenchUtil.h"
#include "app/uLineLoop.h"
#include "player/uFMXMfPlayerClass.h"
#include "subtitles/uSrtLookup.h"
#include "tests/common/Fixtures.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct TReport {
  uint64_t Time;
  bool isPlaying;
};

double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

double Ms(uint64_t APosition, uint64_t AEnd) {
  return (static_cast<double>(APosition) - static_cast<double>(AEnd)) / HnsPerMs;
}

class TBench {
 public:
  bool Open() {
    LoadSrtFile(Lines, FixturePath("demo.srt"));
    if (Lines.size() < 6) return false;
    Index = MakeSrtIndex(Lines);
    Player = std::make_unique<TMfPlayer>();
    QObject::connect(Player.get(), &TMfPlayer::DurationKnown, [this] { isOpen = true; });
    QObject::connect(Player.get(), &TMfPlayer::StatusChanged, [this](uint64_t ATime, float, bool AisPlaying) {
      Reports.push_back({ATime, AisPlaying});
    });
    // Where the sinks themselves stood when the end was reported.
    QObject::connect(&Loop, &TLineLoop::LineEnded, [this](uint16_t AEntry, uint64_t) {
      gint64 heard = 0;
      gst_element_query_position(Player->Pipeline(), GST_FORMAT_TIME, &heard);
      Ended.push_back({AEntry, NsToHns(uint64_t(std::max<gint64>(0, heard)))});
    });
    if (!Player->OpenURL(FixturePath("demo.mp4"))) return false;
    if (!Pump([this] { return isOpen && Player->State() == TPlayerState::Paused; }, 10000)) return false;
    Loop.SetPlayer(Player.get());
    Loop.SetLines(&Lines, &Index);
    return true;
  }
  ~TBench() {
    if (!Player) return;
    Loop.SetPlayer(nullptr);
    Player->MediaShutDown();
  }

  uint64_t Start(size_t AEntry) const { return MsToHns(Lines[AEntry].Time0); }
  uint64_t End(size_t AEntry) const { return MsToHns(Lines[AEntry].Time1); }

  // Seeks while paused; a busy machine may let the seek stop past its
  // target, so it tries again while it stopped at or past ABefore.
  bool SeekPaused(uint64_t ATarget, uint64_t ABefore = UINT64_MAX) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (Player->State() != TPlayerState::Paused) Player->StartPause();
      if (!Pump([&] { return Player->State() == TPlayerState::Paused; }, 10000)) return Fail("pause");
      if (!Player->SetNewPosition(ATarget)) return Fail("seek");
      const bool isSettled = Pump([&] {
        return !Player->IsSeeking() && Player->State() == TPlayerState::Paused &&
               Player->Position() >= ATarget;
      }, 10000);
      if (!isSettled) return Fail("seek to settle");
      if (Player->Position() < ABefore) return true;
    }
    return Fail("seek short of the end");
  }

  // Plays from a settled paused seek. Now and then the player stays paused
  // after the request; that is counted and the request made again.
  bool Play() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const size_t from = Reports.size();
      Player->StartPause();
      const bool isPlaying = Pump([&] {
        for (size_t r = from; r < Reports.size(); ++r)
          if (Reports[r].isPlaying) return true;
        return false;
      }, 3000);
      if (isPlaying) return true;
      ++Stalls;
    }
    return Fail("play");
  }

  bool Fail(const char* AStep) {
    std::fprintf(stderr, "  %s failed: state %d, position %.3f s\n", AStep, static_cast<int>(Player->State()),
                 Player->Position() / double(HnsPerSecond));
    return false;
  }

  // The loop with no pause between repeats: where each turn was taken.
  bool LoopFigure(size_t ALine, int ARepeats, std::vector<double>& ATurned) {
    Loop.SetLoopPauseMs(0);
    if (!SeekPaused(Start(ALine))) return false;
    Loop.SetLooping(true);
    const size_t ended = Ended.size();
    Player->StartPause();
    const bool isDone = Pump([&] { return Ended.size() >= ended + ARepeats; }, ARepeats * 15000);
    Loop.SetLooping(false);
    Player->StartPause();
    for (size_t i = ended; i < Ended.size(); ++i) ATurned.push_back(Ms(Ended[i].Position, End(Ended[i].Entry)));
    return isDone;
  }

  // Wall seconds for ten media seconds at half speed, between two reports
  // taken as they arrive.
  double HalfSpeedFigure() {
    if (!SeekPaused(Start(0)) || !Player->SetRate(0.5f)) return -1;
    QElapsedTimer clock;
    clock.start();
    uint64_t fromMedia = 0, toMedia = 0;
    qint64 fromWall = 0, toWall = 0;
    size_t seen = Reports.size();
    Player->StartPause();
    const bool isDone = Pump([&] {
      for (; seen < Reports.size(); ++seen) {
        if (!Reports[seen].isPlaying) continue;
        const uint64_t t = Reports[seen].Time;
        if (fromWall == 0 && t >= Start(0) + MsToHns(1000)) fromMedia = t, fromWall = clock.nsecsElapsed();
        if (fromWall != 0 && t >= fromMedia + MsToHns(10000)) return toMedia = t, toWall = clock.nsecsElapsed(), true;
      }
      return false;
    }, 60000);
    Player->StartPause();
    Player->SetRate(1.0f);
    if (!isDone) return -1;
    return (toWall - fromWall) / 1e9 * 10.0 / ((toMedia - fromMedia) / double(HnsPerSecond));
  }

  // Auto-pause from 1.5 s before each end: where it decided and where the
  // player stood once paused.
  bool AutoPauseFigure(int AStops, std::vector<double>& ADecided, std::vector<double>& AStopped) {
    for (int i = 0; i < AStops; ++i) {
      const size_t line = static_cast<size_t>(i) % Lines.size();
      if (!SeekPaused(End(line) - MsToHns(1500), End(line) - MsToHns(200))) return false;
      const size_t ended = Ended.size();
      const size_t reports = Reports.size();
      if (!Play()) return false;
      const bool isPaused = Pump([&] {
        if (Ended.size() <= ended || Player->State() != TPlayerState::Paused) return false;
        for (size_t r = reports; r < Reports.size(); ++r)
          if (!Reports[r].isPlaying) return true;
        return false;
      }, 10000);
      if (!isPaused) return Fail("auto-pause");
      ADecided.push_back(Ms(Ended.back().Position, End(line)));
      AStopped.push_back(Ms(Reports.back().Time, End(line)));
    }
    return true;
  }

  // The same ends played through unwatched: the first report at or past
  // each end.
  bool ReferenceFigure(int AEnds, std::vector<double>& AFirstReport) {
    for (int i = 0; i < AEnds; ++i) {
      const size_t line = static_cast<size_t>(i) % Lines.size();
      if (!SeekPaused(End(line) - MsToHns(1500), End(line) - MsToHns(200))) return false;
      const size_t reports = Reports.size();
      if (!Play()) return false;
      uint64_t first = 0;
      const bool isSeen = Pump([&] {
        for (size_t r = reports; r < Reports.size(); ++r)
          if (Reports[r].isPlaying && Reports[r].Time >= End(line)) return first = Reports[r].Time, true;
        return false;
      }, 10000);
      Player->StartPause();
      if (!isSeen) return Fail("playing past the end");
      AFirstReport.push_back(Ms(first, End(line)));
    }
    return true;
  }

  struct TEnded {
    uint16_t Entry;
    uint64_t Position;
  };
  TSrtLists Lines;
  TSrtIndex Index;
  TLineLoop Loop;
  std::unique_ptr<TMfPlayer> Player;
  bool isOpen = false;
  int Stalls = 0;  // plays that had to be asked for again
  std::vector<TReport> Reports;
  std::vector<TEnded> Ended;
};

void Print(const char* AWhat, const std::vector<double>& AValues) {
  std::printf("  %-58s n=%2zu  median %6.1f ms  worst %6.1f ms\n", AWhat, AValues.size(), Median(AValues),
              Worst(AValues));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  if (argc > 1) qputenv("QUENNEL_FIXTURES", argv[1]);
  const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
  QGuiApplication app(argc, argv);
  TBench b;
  if (!b.Open()) {
    std::fprintf(stderr, "cannot open %s with demo.srt\n", qPrintable(FixturePath("demo.mp4")));
    return 1;
  }
  // The shortest line turns most often.
  size_t line = 0;
  for (size_t i = 1; i < b.Lines.size(); ++i)
    if (b.Lines[i].Time1 - b.Lines[i].Time0 < b.Lines[line].Time1 - b.Lines[line].Time0) line = i;
  // The figures depend on how busy the machine is: say how busy it was.
  QFile load(QStringLiteral("/proc/loadavg"));
  const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : QByteArray("?");
  std::printf("line ends on %s, position reports every %u ms, %d repeats each, load average %s\n",
              qPrintable(FixturePath("demo.mp4")), b.Player->StatusTimerInterval(), repeats, loadAverage.constData());
  std::fflush(stdout);

  std::vector<double> turned, decided, stopped, reference;
  const bool isLoop = b.LoopFigure(line, repeats, turned);
  std::printf("1. loop of line %zu (%.2f s, no pause between repeats)%s\n", line,
              (b.Lines[line].Time1 - b.Lines[line].Time0) / 1000.0, isLoop ? "" : "  [did not finish]");
  Print("turned back at (position the sinks stood at - end)", turned);
  std::fflush(stdout);
  b.Loop.SetAutoPause(true);
  const bool isPause = b.AutoPauseFigure(repeats, decided, stopped);
  b.Loop.SetAutoPause(false);
  std::printf("2. auto-pause at %d line ends%s\n", repeats, isPause ? "" : "  [did not finish]");
  Print("paused at (position the sinks stood at - end)", decided);
  Print("reported standing at (position - end)", stopped);
  std::fflush(stdout);
  const bool isReference = b.ReferenceFigure(repeats, reference);
  std::printf("reference%s: the issue allows 50 ms past the end; the report period is %u ms\n",
              isReference ? "" : "  [did not finish]", b.Player->StatusTimerInterval());
  Print("first position report at or past the end, unwatched", reference);
  std::fflush(stdout);
  const double half = b.HalfSpeedFigure();
  std::printf("3. speed 0.5: 10 s of media played in %.3f s (issue: 20 s +- 0.5 s)\n", half);
  if (b.Stalls > 0) std::printf("(the player stayed paused after a play request %d times; asked again)\n", b.Stalls);
  return isLoop && isPause && isReference && half > 0 ? 0 : 1;
}
