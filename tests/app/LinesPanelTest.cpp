// The lines panel on its own: rows, narrowing to matches, click to jump,
// following playback, the marked text.
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "tests/app/AppTestUtil.h"

#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

TSrtLists NumberedLines(int ACount) {
  TSrtLists list;
  for (int i = 0; i < ACount; ++i)
    list.push_back({uint64_t(i) * 2000, uint64_t(i) * 2000 + 1500, QStringLiteral("Line %1\r\n").arg(i)});
  return list;
}

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* AWidget) : QObject(AWidget) { AWidget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* AEvent) override {
    Count += AEvent->type() == QEvent::Paint;
    return false;
  }
  int Count = 0;
};

bool RowVisible(TLinesPanel& APanel, int32_t AEntry) {
  const int row = APanel.Model()->RowOfEntry(AEntry);
  const QRect rect = APanel.View()->visualRect(APanel.Model()->index(row));
  return row >= 0 && APanel.View()->viewport()->rect().intersects(rect);
}

TEST(LinesPanel, ShowsEveryLineOrOnlyTheMatches) {
  TLinesPanel panel;
  TSrtLists list = NumberedLines(5);
  list[4].Time0 = 3723000;  // 1:02:03
  panel.SetList(list);
  TLinesModel& model = *panel.Model();
  ASSERT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.index(1).data(TLinesModel::StartTextRole).toString(), "0:02");
  EXPECT_EQ(model.index(4).data(TLinesModel::StartTextRole).toString(), "1:02:03");
  EXPECT_EQ(model.index(2).data().toString(), "Line 2\r\n");

  panel.SetMatches(std::vector<int32_t>{1, 3}, "line", false);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.EntryAt(1), 3);
  EXPECT_EQ(model.RowOfEntry(3), 1);
  EXPECT_EQ(model.RowOfEntry(2), -1);
  panel.SetMatches(std::vector<int32_t>{}, "nothing", false);
  EXPECT_EQ(model.rowCount(), 0);
  // Positions found in another list never reach the rows.
  panel.SetMatches(std::vector<int32_t>{2, 9, 70000}, "x", false);
  EXPECT_EQ(model.rowCount(), 1);
  panel.SetMatches(std::nullopt);
  EXPECT_EQ(model.rowCount(), 5);
  panel.SetList({});
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(LinesPanel, AClickOnALineAsksForItsEntry) {
  TLinesPanel panel;
  panel.resize(300, 300);
  panel.show();
  panel.SetList(NumberedLines(20));
  panel.SetMatches(std::vector<int32_t>{4, 7, 12}, "line", false);
  QSignalSpy picked(&panel, &TLinesPanel::EntryActivated);
  QListView* view = panel.View();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(panel.Model()->index(1)).center());
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked[0][0].toInt(), 7);
}

// Hits heard in the sound take their places by time among the narrowed
// lines, answer as heard rows, and ask to play from themselves.
TEST(LinesPanel, HeardHitsSitAmongTheMatchesInTimeOrder) {
  TLinesPanel panel;
  panel.resize(300, 300);
  panel.show();
  panel.SetList(NumberedLines(5));  // lines at 0, 2, 4, 6 and 8 s
  panel.SetMatches(std::vector<int32_t>{1, 3}, "line", false);
  panel.SetHeard({{1000, 1400, "line", 0.874}, {2000, 2300, "line", 0.5}, {9000, 9500, "line", 1.0}});
  TLinesModel& model = *panel.Model();
  // A hit at a line's start comes after the line.
  ASSERT_EQ(model.rowCount(), 5);
  const int32_t entries[] = {-1, 1, -1, 3, -1}, heard[] = {0, -1, 1, -1, 2};
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(model.EntryAt(row), entries[row]) << row;
    EXPECT_EQ(model.HeardAt(row), heard[row]) << row;
  }
  EXPECT_EQ(model.RowOfEntry(3), 3);
  EXPECT_EQ(model.RowOfHeard(2), 4);
  EXPECT_EQ(model.index(0).data(TLinesModel::HeardRole).toString(), QStringLiteral("\u266A heard \u00B7 87 %"));
  EXPECT_EQ(model.index(0).data(TLinesModel::StartTextRole).toString(), "0:01");
  EXPECT_FALSE(model.index(1).data(TLinesModel::HeardRole).isValid());

  QSignalSpy entries0(&panel, &TLinesPanel::EntryActivated), played(&panel, &TLinesPanel::HeardPlayed);
  QListView* view = panel.View();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model.index(2)).center());
  ASSERT_EQ(played.count(), 1);
  EXPECT_EQ(played[0][0].toInt(), 1);
  EXPECT_EQ(entries0.count(), 0);
  panel.SetCurrentHeard(2);
  EXPECT_EQ(view->currentIndex().row(), 4);

  // The lines 5 s later (an offset): their rows show the new times, and the
  // hits, which are the sound's, take their places anew.
  TSrtLists later = NumberedLines(5);
  for (TSrtList& line : later) line.Time0 += 5000, line.Time1 += 5000;
  panel.SetTimes(later);
  const int32_t laterEntries[] = {-1, -1, 1, -1, 3};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(model.EntryAt(row), laterEntries[row]) << row;
  EXPECT_EQ(model.index(2).data(TLinesModel::StartTextRole).toString(), "0:07");

  // Every line again: the hits wait for the next narrowing; new subtitles drop them.
  panel.SetMatches(std::nullopt);
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.index(1).data(TLinesModel::StartTextRole).toString(), "0:07");
  EXPECT_EQ(model.HeardAt(0), -1);
  panel.SetMatches(std::vector<int32_t>{}, "nothing", false);
  EXPECT_EQ(model.rowCount(), 3);
  panel.SetList(NumberedLines(2));
  panel.SetMatches(std::vector<int32_t>{0}, "line", false);
  EXPECT_EQ(model.rowCount(), 1);
}

TEST(LinesPanel, FollowsPlaybackUnlessTheUserJustScrolled) {
  TLinesPanel panel;
  panel.resize(300, 200);
  panel.show();
  panel.SetList(NumberedLines(500));
  panel.SetFollowPause(60 * 60 * 1000);
  panel.SetCurrentEntry(300);
  EXPECT_TRUE(RowVisible(panel, 300));
  EXPECT_TRUE(panel.Model()->index(300).data(TLinesModel::IsCurrentRole).toBool());

  // The user wheels the list away: playback moving on leaves it there.
  QListView* view = panel.View();
  const QPoint at = view->viewport()->rect().center();
  QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view->viewport(), &wheel);
  const int scrolled = view->verticalScrollBar()->value();
  panel.SetCurrentEntry(310);
  EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
  EXPECT_TRUE(panel.Model()->index(310).data(TLinesModel::IsCurrentRole).toBool());
  EXPECT_FALSE(panel.Model()->index(300).data(TLinesModel::IsCurrentRole).toBool());

  // Once the pause is over it follows again.
  panel.SetFollowPause(0);
  panel.SetCurrentEntry(20);
  EXPECT_TRUE(RowVisible(panel, 20));

  // A match is brought into view and selected, however the list was scrolled.
  panel.SetFollowPause(60 * 60 * 1000);
  QCoreApplication::sendEvent(view->viewport(), &wheel);
  panel.SetCurrentMatch(450);
  EXPECT_TRUE(RowVisible(panel, 450));
  EXPECT_EQ(view->currentIndex().row(), 450);
}

// The matched text is painted with a mark; nothing is marked without a search.
TEST(LinesPanel, MarksTheMatchedText) {
  TLinesPanel panel;
  panel.resize(300, 200);
  panel.show();
  panel.SetList({{0, 1000, "plain words and a HOUSE here\r\n"}, {2000, 3000, "nothing\r\n"}});
  auto markedPixels = [&] {
    QCoreApplication::processEvents();
    const QImage shot = panel.View()->viewport()->grab().toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // The mark's amber, over a light or a dark ground.
        if (c.red() > 120 && c.green() > 80 && c.red() > c.blue() + 80) ++count;
      }
    return count;
  };
  EXPECT_EQ(markedPixels(), 0);
  panel.SetMatches(std::vector<int32_t>{0}, "house", false);
  EXPECT_GT(markedPixels(), 50);

  // Another text found in the same rows: the rows stay, the marks move and
  // are painted at once.
  const QImage house = panel.View()->viewport()->grab().toImage();
  QSignalSpy resets(panel.Model(), &QAbstractItemModel::modelReset);
  Pump(100);
  auto* paints = new TPaintCounter(panel.View()->viewport());
  panel.SetMatches(std::vector<int32_t>{0}, "plain words", false);
  EXPECT_TRUE(WaitUntil([&] { return paints->Count > 0; }));
  EXPECT_GT(markedPixels(), 50);
  EXPECT_NE(panel.View()->viewport()->grab().toImage(), house);
  EXPECT_EQ(resets.count(), 0);
  // A match below the lines a row holds is shown all the same.
  panel.SetList({{0, 1000, "first\r\nsecond\r\nthird\r\nfourth\r\nthe house at last\r\n"}});
  panel.SetMatches(std::vector<int32_t>{0}, "house", false);
  EXPECT_GT(markedPixels(), 50);
}

TEST(LinesPanel, DrawsAPictureOnceItIsReady) {
  TLinesPanel panel;
  panel.resize(300, 200);
  panel.show();
  panel.SetList(NumberedLines(3));
  QImage red(64, 36, QImage::Format_RGB32);
  red.fill(Qt::red);
  bool ready = false;
  panel.SetThumbnailSource([&](int32_t AEntry) { return ready && AEntry == 1 ? red : QImage(); });
  auto redPixels = [&] {
    QCoreApplication::processEvents();
    const QImage shot = panel.View()->viewport()->grab().toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) count += shot.pixelColor(x, y) == QColor(Qt::red);
    return count;
  };
  EXPECT_EQ(redPixels(), 0);
  ready = true;
  panel.ThumbnailReady(1);
  EXPECT_GT(redPixels(), 100);
}

}  // namespace
