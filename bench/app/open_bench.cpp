// How long opening a video keeps the window's thread from its events: a
// 1 ms timer ticks on the UI thread from the drop until the video's lines
// are listed, and the longest gap between ticks is the block. The same
// window left idle for as long is the reference (the gaps of the loop
// itself on this machine).
//   open_bench RUNS VIDEO...
#include "bench/common/BenchUtil.h"
#include "app/uFrmMain.h"
#include "app/uImageView.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "app/uQuennelApp.h"
#include "settings/uFMXUtils.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

struct TOpen {
  double BlockMs = 0;  // the longest gap between ticks
  double LinesMs = 0;  // drop to the lines listed
};

// The longest gap between 1 ms ticks from AStart until ADone holds.
TOpen Watch(const std::function<bool()>& ADone, const std::function<void()>& AStart) {
  QElapsedTimer clock;
  clock.start();
  double last = 0, worst = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const double now = clock.nsecsElapsed() / 1e6;
    worst = std::max(worst, now - last);
    last = now;
  });
  tick.start(1);
  AStart();
  TOpen open;
  if (!Pump(ADone, 20000)) open.LinesMs = -1;
  else open.LinesMs = clock.nsecsElapsed() / 1e6;
  const double now = clock.nsecsElapsed() / 1e6;
  open.BlockMs = std::max(worst, now - last);
  return open;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TQuennelApp app(argc, argv);
  if (argc < 3) return std::fputs("usage: open_bench RUNS VIDEO...\n", stderr), 2;
  const int runs = std::max(1, std::atoi(argv[1]));
  InitTheme();
  isLinesPanel = true;

  std::printf("opening in the window: the longest the UI thread went without its events, medians of %d runs\n", runs);
  std::printf("  %-28s %10s %12s\n", "", "block ms", "lines at ms");
  for (int arg = 2; arg < argc; ++arg) {
    const QString video = QString::fromLocal8Bit(argv[arg]);
    std::vector<double> blocks, lines, idleBlocks;
    for (int run = 0; run < runs; ++run) {
      TFrmMain form;
      form.resize(1100, 650);
      form.show();
      if (!QTest::qWaitForWindowExposed(&form)) return 1;
      QTest::qWait(200);
      auto* panel = form.findChild<TLinesPanel*>("LinesPanel");
      auto* image = form.findChild<TImageView*>("Image");
      const TOpen open = Watch([&] { return panel->Model()->rowCount() > 0; },
                               [&] { emit image->FileDropped(video); });
      if (open.LinesMs < 0) return std::printf("%s: no lines within 20 s\n", argv[arg]), 1;
      blocks.push_back(open.BlockMs);
      lines.push_back(open.LinesMs);
      // The reference: the same window, idle for as long.
      QElapsedTimer wait;
      wait.start();
      const double span = open.LinesMs;
      idleBlocks.push_back(Watch([&] { return wait.nsecsElapsed() / 1e6 >= span + 20; }, [] {}).BlockMs);
    }
    std::printf("  %-28s %10.1f %12.1f   (idle window, same span: %.1f ms)\n",
                qPrintable(QFileInfo(video).fileName()), Median(blocks), Median(lines), Median(idleBlocks));
  }
  std::puts("  goal: a Matroska video blocks at most 50 ms");
  QFile::remove(QCoreApplication::applicationFilePath() + ".ini");
  return 0;
}
