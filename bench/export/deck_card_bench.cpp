// One card from the window: E on the line on screen to the deck file
// written, against the line's sound cut alone (CutLineAudio, the largest
// part of the work) in the same process, on the spoken demo clip.
//   deck_card_bench [RUNS]   (default 9)
#include "app/uFrmMain.h"
#include "app/uImageView.h"
#include "app/uQuennelApp.h"
#include "app/uSrtPanel.h"
#include "bench/common/BenchUtil.h"
#include "export/uMediaCut.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uQuennelUtils.h"
#include "tests/common/Fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TQuennelApp app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
  InitTheme();
  QTemporaryDir dir;
  const QString video = dir.filePath("demo.mp4");
  QFile::link(FixturePath("demo.mp4"), video);
  QFile::link(FixturePath("demo.srt"), dir.filePath("demo.srt"));
  DeckPath = dir.filePath("Cards.apkg");
  DeckPaddingMs = 250;

  TFrmMain form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  auto* image = form.findChild<TImageView*>("Image");
  auto* caption = form.findChild<TSrtPanel*>("lbSrt");
  emit image->FileDropped(video);
  if (!Pump([&] { return !image->Bitmap().isNull(); }, 15000)) return std::puts("the video did not open"), 1;
  TSrtLists lines;
  LoadSrtFile(lines, FixturePath("demo.srt"));
  if (lines.size() < 3) return std::puts("no demo lines"), 1;

  // To the second line, paused, its frame on screen.
  image->setFocus();
  QTest::keyClick(image, Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(image, Qt::Key_Right, Qt::ControlModifier);
  if (!Pump([&] { return caption->Entry() != NoSrtEntry; }, 10000)) return std::puts("no line on screen"), 1;
  QTest::qWait(500);
  const TSrtList& line = lines[caption->Entry()];

  std::vector<double> card, cut;
  for (int run = 0; run < runs; ++run) {
    QFile::remove(DeckPath);
    QElapsedTimer t;
    t.start();
    QTest::keyClick(image, Qt::Key_E);
    if (!Pump([&] { return QFileInfo::exists(DeckPath); }, 30000)) return std::puts("no deck written"), 1;
    card.push_back(t.nsecsElapsed() / 1e6);
    QTest::qWait(100);  // the window's own report of it

    const QString mp3 = dir.filePath("alone.mp3");
    t.restart();
    if (!CutLineAudio(video, int64_t(line.Time0), int64_t(line.Time1), 250, mp3).isEmpty()) return 1;
    cut.push_back(t.nsecsElapsed() / 1e6);
    QFile::remove(mp3);
  }
  std::printf("one card (%lld ms line), %d runs:\n", static_cast<long long>(line.Time1 - line.Time0), runs);
  std::printf("  E to the deck written:  median %.0f ms, worst %.0f ms\n", Median(card),
              *std::max_element(card.begin(), card.end()));
  std::printf("  its sound cut alone:    median %.0f ms, worst %.0f ms\n", Median(cut),
              *std::max_element(cut.begin(), cut.end()));
  return 0;
}
