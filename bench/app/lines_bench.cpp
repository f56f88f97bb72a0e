// The lines panel at its largest: a 65,000-line subtitle file beside the
// colour clip, the real window, offscreen.
//   lines_bench [RUNS]   (default 7)
#include "bench/common/BenchUtil.h"
#include "app/uFrmMain.h"
#include "app/uImageView.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "app/uQuennelApp.h"
#include "settings/uFMXUtils.h"
#include "tests/common/Fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>

namespace {

constexpr int EntryCount = 65000;

// Two lines of everyday words per entry, as a film's subtitles have.
QByteArray MakeSrt() {
  static const char* const words[] = {"I", "you", "we", "know", "think", "never", "always", "tomorrow", "night",
                                      "house", "money", "really", "going", "to", "the", "a", "what", "where",
                                      "friend", "father", "café", "door", "wait", "here", "there", "told"};
  std::mt19937 random(42);
  auto line = [&] {
    QByteArray text;
    const int target = 20 + int(random() % 23);
    while (text.size() < target) {
      if (!text.isEmpty()) text += ' ';
      text += words[random() % std::size(words)];
    }
    return text;
  };
  auto time = [](unsigned ms) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u,%03u", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return QByteArray(text);
  };
  QByteArray file;
  int start = 0;
  for (int i = 0; i < EntryCount; ++i) {
    const int end = start + 400 + int(random() % 400);
    file += QByteArray::number(i + 1) + "\r\n" + time(start) + " --> " + time(end) + "\r\n" + line() + "\r\n" +
            line() + "\r\n\r\n";
    start = end + 50 + int(random() % 100);
  }
  return file;
}

double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The thread's CPU time: the work itself, without the waits of a busy machine.
double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Key presses timed to the list painted: wall clock and CPU.
struct TKeyTimes {
  std::vector<double> Wall, Cpu;
  void Time(const std::function<void()>& AKey) {
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    AKey();
    Cpu.push_back(CpuMs() - cpu);
    Wall.push_back(Ms(t));
  }
  void Print(const char* AWhat) const {
    std::printf("  %s: median %.2f ms, worst %.2f ms (CPU: median %.2f ms, worst %.2f ms)\n", AWhat, Median(Wall),
                *std::max_element(Wall.begin(), Wall.end()), Median(Cpu), *std::max_element(Cpu.begin(), Cpu.end()));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TQuennelApp app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  InitTheme();

  QTemporaryDir dir;
  const QString video = dir.filePath("big.mp4");
  QFile::link(FixturePath("colors.mp4"), video);
  {
    QFile srt(dir.filePath("big.srt"));
    if (!srt.open(QIODevice::WriteOnly) || srt.write(MakeSrt()) <= 0) return 1;
  }

  // Opening: from the drop to the window painted, panel hidden and shown.
  std::vector<double> openHidden, openShown;
  for (int run = 0; run < runs; ++run) {
    for (bool shown : {false, true}) {
      isLinesPanel = shown;
      TFrmMain form;
      form.show();
      if (!QTest::qWaitForWindowExposed(&form)) return 1;
      auto* image = form.findChild<TImageView*>("Image");
      QElapsedTimer t;
      t.start();
      emit image->FileDropped(video);
      form.repaint();
      (shown ? openShown : openHidden).push_back(Ms(t));
      QTest::qWait(300);
    }
  }

  // Typing: each key to the narrowed list painted.
  isLinesPanel = true;
  TFrmMain form;
  form.resize(1100, 650);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  emit form.findChild<TImageView*>("Image")->FileDropped(video);
  QTest::qWait(1000);
  auto* edit = form.findChild<QLineEdit*>("EdSrt");
  auto* panel = form.findChild<TLinesPanel*>("LinesPanel");
  edit->setFocus();
  const QString word = QStringLiteral("tomorrow");
  auto keyAndPaint = [&](QChar AKey) {
    QTest::keyClick(edit, AKey.toLatin1());
    panel->View()->viewport()->repaint();
  };
  TKeyTimes typed, fresh;
  int rows = 0;
  for (int run = 0; run < runs; ++run) {
    edit->clear();
    emit edit->textEdited(QString());
    for (const QChar c : word) typed.Time([&] { keyAndPaint(c); });
    rows = panel->Model()->rowCount();
  }
  // The reference: the same keys, each after a search the word does not
  // hold, so every one searches all lines and lays out a new list.
  for (int run = 0; run < runs; ++run) {
    for (qsizetype n = 1; n <= word.size(); ++n) {
      edit->setText(QStringLiteral("#"));
      emit edit->textEdited(edit->text());
      edit->setText(word.left(n - 1));
      fresh.Time([&] { keyAndPaint(word[n - 1]); });
    }
  }
  const size_t all = size_t(panel->Model()->List().size());

  std::printf("lines panel: %zu lines, %d runs\n", all, runs);
  std::printf("  typing \"%s\" (%d lines left), key press to the list painted (goal: worst <= 16 ms)\n",
              qPrintable(word), rows);
  typed.Print("  each key narrowing the last result");
  fresh.Print("  each key searching every line (reference)");
  std::printf("  open with the panel hidden: median %.1f ms\n", Median(openHidden));
  std::printf("  open with the panel shown:  median %.1f ms = %.2f x hidden  (goal <= 1.2 x)\n", Median(openShown),
              Median(openShown) / Median(openHidden));
  QFile::remove(QCoreApplication::applicationFilePath() + ".ini");
  return 0;
}
