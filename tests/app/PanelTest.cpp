// The subtitle panel: its text follows the position only on a change of
// entry, its font fits the width and its height follows at idle, and a click
// on it in the window copies its text.
#include "app/uFrmMain.h"
#include "app/uAppIdle.h"
#include "app/uImageView.h"
#include "app/uSrtPanel.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

namespace {

// Sets the global font setting and puts it back afterwards.
struct TFontSizeScope {
  int32_t Saved = FontSize;
  explicit TFontSizeScope(int32_t AValue) { FontSize = AValue; }
  ~TFontSizeScope() { FontSize = Saved; }
};

constexpr uint64_t Sec = HnsPerSecond;

// The clip's subtitles, read as the window reads them.
struct TClipSubtitles {
  TClipSubtitles() {
    LoadSrtFile(Lists, Dir.AddFile(QStringLiteral("a.srt"), ClipSrt));
    Index = MakeSrtIndex(Lists);
  }
  TClipDir Dir;
  TSrtLists Lists;
  TSrtIndex Index;
};

}  // namespace

TEST(Panel, TextChangesOnlyWhenTheEntryChanges) {
  TClipSubtitles subs;
  ASSERT_EQ(subs.Lists.size(), 5u);
  TSrtPanel panel;
  const int base = panel.TextAssignments();

  struct { uint64_t t; const char* text; int assignments; } steps[] = {
      {0, "", 0},                                  // gap at the start: nothing to change
      {Sec / 2, "", 0},
      {Sec, "Hello apple\r\n", 1},                 // into the first entry
      {Sec + Sec / 10, "Hello apple\r\n", 1},      // same entry: untouched
      {Sec + 8 * Sec / 10, "Hello apple\r\n", 1},
      {Sec + 9 * Sec / 10, "", 2},                 // the line ends at 1.9 s: emptied at once
      {2 * Sec, "", 2},
      {2 * Sec + Sec / 2, "", 2},
      {3 * Sec, "Banana time\r\nsecond line\r\n", 3},
      {3 * Sec + 1, "Banana time\r\nsecond line\r\n", 3},
      {Sec, "Hello apple\r\n", 4},                 // jumping back
      {60 * Sec, "", 5},                           // beyond the index
  };
  for (const auto& s : steps) {
    panel.ShowTime(s.t, subs.Index, subs.Lists);
    EXPECT_EQ(panel.text(), QString::fromUtf8(s.text)) << s.t;
    EXPECT_EQ(panel.TextAssignments() - base, s.assignments) << s.t;
  }
  panel.ShowTime(Sec, subs.Index, subs.Lists);
  panel.Clear();
  EXPECT_EQ(panel.text(), QString());
  EXPECT_EQ(panel.Entry(), NoSrtEntry);
  panel.ShowTime(Sec, subs.Index, subs.Lists);  // shown again after a clear
  EXPECT_EQ(panel.text(), QStringLiteral("Hello apple\r\n"));
}

TEST(Panel, AutomaticFitFillsTheWidthAndAsksForTheHeightAtIdle) {
  TFontSizeScope auto_(0);
  TSrtPanel panel;
  panel.resize(640, 16);
  panel.show();  // resizes reach it only when shown
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  QSignalSpy heights(&panel, &TSrtPanel::HeightWanted);
  // The widest text measures half the panel at the base size: twice the size.
  panel.SetSrtPoint(QPointF(320, 20));
  panel.FitSrtFont();
  EXPECT_FLOAT_EQ(float(panel.font().pointSizeF()), 18.0f);
  EXPECT_FALSE(panel.wordWrap());
  EXPECT_EQ(heights.count(), 0);  // not at once
  EXPECT_EQ(AppIdleCount(), 1);
  EXPECT_TRUE(WaitUntil([&] { return heights.count() == 1; }));
  // Tall enough for the tallest text, which measures Y / 0.65 at the base size.
  EXPECT_EQ(heights.front().at(0).toInt(), 62);
  QTest::qWait(50);
  EXPECT_EQ(AppIdleCount(), 0);  // settled: no idle handler left behind

  // Wider: a larger font and a taller panel, up to the "Larger" size.
  panel.resize(960, 40);
  EXPECT_FLOAT_EQ(float(panel.font().pointSizeF()), 24.0f);
  EXPECT_FALSE(panel.wordWrap());
  EXPECT_TRUE(WaitUntil([&] { return heights.count() == 2; }));
  EXPECT_EQ(heights.back().at(0).toInt(), 83);

  // Narrow: no smaller than "Small"; the widest line wraps onto two rows.
  panel.resize(200, 40);
  EXPECT_FLOAT_EQ(float(panel.font().pointSizeF()), 9.0f);
  EXPECT_TRUE(panel.wordWrap());
  EXPECT_TRUE(WaitUntil([&] { return heights.count() == 3; }));
  EXPECT_EQ(heights.back().at(0).toInt(), 62);

  // A pending fit does not outlive the panel.
  {
    TSrtPanel gone;
    gone.SetSrtPoint(QPointF(100, 10));
    gone.FitSrtFont();
    EXPECT_EQ(AppIdleCount(), 1);
  }
  EXPECT_EQ(AppIdleCount(), 0);
}

TEST(Panel, FixedSizeWrapsAndAsksNothing) {
  TFontSizeScope large(4);
  TSrtPanel panel;
  panel.resize(640, 70);
  QSignalSpy heights(&panel, &TSrtPanel::HeightWanted);
  panel.SetSrtPoint(QPointF(320, 20));
  panel.FitSrtFont();
  EXPECT_FLOAT_EQ(float(panel.font().pointSizeF()), 16.0f);
  EXPECT_TRUE(panel.wordWrap());
  QTest::qWait(50);
  EXPECT_EQ(heights.count(), 0);
  EXPECT_EQ(AppIdleCount(), 0);
}

TEST(Panel, AutoWithNothingMeasuredFallsBackToTheBaseSize) {
  TFontSizeScope auto_(0);
  TSrtPanel panel;
  panel.resize(640, 40);
  panel.FitSrtFont();  // a file without entries measures nothing
  EXPECT_FLOAT_EQ(float(panel.font().pointSizeF()), 9.0f);
  EXPECT_TRUE(panel.wordWrap());
}

// In the window: the splitter takes the height the panel asks for and springs
// back to it; widening the window enlarges the text.
TEST(Panel, WindowGivesThePanelItsFittedHeight) {
  TFontSizeScope auto_(0);
  TClipDir dir;
  const QString video = dir.AddClip(QStringLiteral("a.mp4"));
  dir.AddFile(QStringLiteral("a.srt"), ClipSrt);
  TWindow w;
  w.Form().show();
  ASSERT_TRUE(OpenAndWait(w, video));
  ASSERT_TRUE(HasSubtitles(w));
  // The clip's short lines would fill the width at a huge size: the font
  // stays at "Larger", the panel as tall as its tallest text at that size.
  const QPointF point = w.lbSrt->GetSrtPoint();
  ASSERT_GT(w.lbSrt->width() / point.x() * SrtFontSizes[0], SrtFontSizes[5]);
  EXPECT_FLOAT_EQ(float(w.lbSrt->font().pointSizeF()), SrtFontSizes[5]);
  const int fitted = int(std::ceil(SrtFontSizes[5] / SrtFontSizes[0] * point.y() / 0.65));
  EXPECT_TRUE(WaitUntil([&] { return w.lbSrt->height() == fitted; })) << w.lbSrt->height();

  auto* splitter = w.Part<QSplitter>("Splitter1");
  const QList<int> sizes = splitter->sizes();
  splitter->setSizes({sizes[0] + sizes[1] - 100, 100});
  EXPECT_TRUE(WaitUntil([&] { return w.lbSrt->height() == fitted; })) << w.lbSrt->height();

  w.Form().resize(960, 480);
  EXPECT_TRUE(WaitUntil([&] { return w.lbSrt->width() == 960; }));
  EXPECT_FLOAT_EQ(float(w.lbSrt->font().pointSizeF()), SrtFontSizes[5]);
  EXPECT_TRUE(WaitUntil([&] { return w.lbSrt->height() == fitted; })) << w.lbSrt->height();
}

// One entry of 200 words neither takes the picture nor is cut: the strip
// stays at most three lines high and the long entry is shown smaller.
TEST(Panel, AVeryLongEntryLeavesThePictureItsRoom) {
  TFontSizeScope auto_(0);
  QByteArray words;
  for (int i = 0; i < 200; ++i) words += "word" + QByteArray::number(i) + ' ';
  TClipDir dir;
  const QString video = dir.AddClip(QStringLiteral("a.mp4"));
  dir.AddFile(QStringLiteral("a.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nShort line\r\n\r\n"
                                       "2\r\n00:00:03,000 --> 00:00:04,000\r\n" + words.trimmed() + "\r\n\r\n");
  TWindow w;
  w.Form().show();
  ASSERT_TRUE(OpenAndWait(w, video));
  ASSERT_TRUE(HasSubtitles(w));
  Pump(300);  // the strip takes its height once the application is idle
  const int window = w.Form().height();
  EXPECT_GE(w.Image->height(), 0.6 * window) << w.Image->height() << " of " << window;
  const double fitted = w.lbSrt->font().pointSizeF();

  ClickBarAt(w, 3.5);
  ASSERT_TRUE(WaitUntil([&] { return w.lbSrt->text().startsWith(QStringLiteral("word0 ")); }));
  EXPECT_GE(w.Image->height(), 0.6 * window);
  // Smaller than the file's size, and what is shown fits the strip: the
  // whole entry, or its start with a mark that there is more.
  EXPECT_LT(w.lbSrt->font().pointSizeF(), fitted);
  const QRect room(0, 0, w.lbSrt->width(), 1 << 20);
  EXPECT_LE(QFontMetrics(w.lbSrt->font()).boundingRect(room, Qt::TextWordWrap, w.lbSrt->text()).height(),
            w.lbSrt->height());
  EXPECT_TRUE(w.lbSrt->text().endsWith(QStringLiteral("word199")) || w.lbSrt->text().endsWith(u'\u2026'))
      << w.lbSrt->text().toStdString();
  // Back on a short line, the file's size again.
  ClickBarAt(w, 1.5);
  ASSERT_TRUE(WaitUntil([&] { return w.lbSrt->text().startsWith(QStringLiteral("Short line")); }));
  EXPECT_DOUBLE_EQ(w.lbSrt->font().pointSizeF(), fitted);
}

// The setting puts the subtitles on the picture, outlined, and the strip goes.
TEST(Panel, SubtitlesOnThePictureInsteadOfTheStrip) {
  TClipDir dir;
  const QString video = dir.AddClip(QStringLiteral("a.mp4"));
  dir.AddFile(QStringLiteral("a.srt"), ClipSrt);
  isSubtitleOverlay = true;
  TWindow w;
  w.Form().show();
  ASSERT_TRUE(OpenAndWait(w, video));
  EXPECT_FALSE(w.lbSrt->isVisible());
  ClickBarAt(w, 3.5);
  EXPECT_TRUE(WaitUntil([&] { return w.Image->Caption() == QStringLiteral("Banana time\nsecond line"); }))
      << w.Image->Caption().toStdString();
  ClickBarAt(w, 4.5);  // between lines: nothing on the picture
  EXPECT_TRUE(WaitUntil([&] { return w.Image->Caption().isEmpty(); }));
  isSubtitleOverlay = false;
}

TEST(Panel, ClickCopiesBothLinesOfTheEntryOnScreen) {
  TClipDir dir;
  const QString video = dir.AddClip(QStringLiteral("a.mp4"));
  dir.AddFile(QStringLiteral("a.srt"), ClipSrt);
  TWindow w;
  w.Form().show();
  ASSERT_TRUE(OpenAndWait(w, video));
  Search(w, QStringLiteral("banana"));
  ASSERT_TRUE(WaitUntil([&] { return w.lbSrt->text() == QStringLiteral("Banana time\r\nsecond line\r\n"); }));
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(w.lbSrt, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Banana time\r\nsecond line\r\n"));
  // Only the left button copies.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(w.lbSrt, Qt::RightButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
  // A blank panel copies the empty text.
  ClickBarAt(w, 2.5);
  ASSERT_TRUE(WaitForPosition(w, 2.5, 300));
  ASSERT_EQ(w.lbSrt->text(), QString());
  QGuiApplication::clipboard()->setText(QStringLiteral("x"));
  QTest::mouseClick(w.lbSrt, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}
