// The per-second index, the lookups the panel and the wheel use, the panel
// text and the measurement of all texts.
#include "SrtFiles.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The value a slot or lookup gives for a second that no entry covers.
constexpr uint16_t None = NoSrtEntry;
// The lookups take times in these units, while list times are milliseconds.
constexpr uint64_t Sec = HnsPerSecond;

// Rounds to the nearest unit, so fractional seconds such as 0.999 do not fall one unit short.
uint64_t At(double seconds) { return uint64_t(seconds * Sec + 0.5); }

// Each second from 0 to the last end second gets a slot, the end second included. Here a covers
// seconds 1 and 2, b covers 4 with no length, c covers 5 and 6 (6999 ms), and seconds 0 and 3 stay
// empty, giving 7 slots.
TEST(MakeSrtIndex, OneSlotPerSecondWithTheEndSecondIncluded) {
  const TSrtLists list{{1500, 2200, "a\r\n"}, {4000, 4000, "b\r\n"}, {5000, 6999, "c\r\n"}};
  EXPECT_EQ(MakeSrtIndex(list), (TSrtIndex{None, 0, 0, None, 1, 2, 2}));
}

// A ends at 5.3 s and B starts at 5.6 s, so both touch second 5 and B takes it. A lookup at 5.4 s
// therefore gives B, although that moment lies between the two.
TEST(MakeSrtIndex, LaterEntryWinsASharedSecond) {
  const TSrtLists list{{1000, 5300, "A\r\n"}, {5600, 8000, "B\r\n"}};
  const TSrtIndex index = MakeSrtIndex(list);
  EXPECT_EQ(GetSrtIndex(At(4.9), index), 0);
  EXPECT_EQ(GetSrtIndex(At(5.0), index), 1);
  EXPECT_EQ(GetSrtIndex(At(5.4), index), 1);
}

// "long" fills seconds 2–9 and "early" then overwrites 1–3. "backwards" fills nothing, yet the
// table still runs to second 9.
TEST(MakeSrtIndex, OutOfOrderEntriesAllFitAndBackwardEntriesGetNoSlot) {
  // The second entry ends before the first; the third ends before it starts.
  const TSrtLists list{{2000, 9000, "long\r\n"}, {1000, 3000, "early\r\n"}, {6000, 4000, "backwards\r\n"}};
  EXPECT_EQ(MakeSrtIndex(list), (TSrtIndex{None, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

// The table stops at 65536 slots, one per 16-bit entry number. The entry starting at second 65535
// keeps the last slot, and the one starting at 70000 s gets none.
TEST(MakeSrtIndex, HandBuiltListBeyondTheModelIsClipped) {
  TSrtLists list{{1000, 2000, "a\r\n"}, {65535000, 90000000, "clipped\r\n"}, {70000000, 80000000, "none\r\n"}};
  const TSrtIndex index = MakeSrtIndex(list);
  ASSERT_EQ(index.size(), 65536u);
  EXPECT_EQ(index[65535], 1);
  EXPECT_EQ(std::count(index.begin(), index.end(), 2), 0);
}

// Lookups work per second, so 1.0 s already gives entry 0 although it starts at 1.5 s, and 2.999 s
// still does.
TEST(GetSrtIndex, GapsBeforeAndAfterAreNoEntry) {
  const TSrtIndex index = MakeSrtIndex({{1500, 2200, "a\r\n"}, {5000, 6000, "b\r\n"}});
  const std::pair<double, uint16_t> cases[] = {
      {0.0, None}, {0.999, None}, {1.0, 0}, {2.999, 0}, {3.0, None},
      {4.5, None}, {5.0, 1},      {6.9, 1}, {7.0, None}, {1e6, None},
  };
  for (const auto& [seconds, entry] : cases) EXPECT_EQ(GetSrtIndex(At(seconds), index), entry) << seconds;
  // Past the table is past everything, also a whole 16-bit turn later.
  EXPECT_EQ(GetSrtIndex(65536 * Sec + At(1.5), index), None);
  EXPECT_EQ(GetSrtIndex(UINT64_MAX, index), None);
}

// With no slots, both walks return the time they were given.
TEST(GetSrtIndex, EmptyListGivesEmptyIndex) {
  const TSrtIndex index = MakeSrtIndex({});
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(GetSrtIndex(At(1), index), None);
  EXPECT_EQ(NextSrtTime(At(1.5), index), At(1.5));
  EXPECT_EQ(PrevSrtTime(At(1.5), index), At(1.5));
}

// Seconds 0 to 9.
const TSrtIndex Slots{None, None, 0, 0, None, 1, 1, 1, 2, 2};

// The result is the start second of the next entry. From inside the last entry (8.0 s) or past the
// table (12 s), the time comes back unchanged.
TEST(NextSrtTime, StartOfTheNextEntryOrTheTimeItself) {
  const std::pair<double, double> cases[] = {
      {0.0, 2}, {2.0, 5}, {3.5, 5}, {4.2, 5}, {6.0, 8}, {8.0, 8.0}, {9.1, 9.1}, {12, 12},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(NextSrtTime(At(from), Slots), At(to)) << from;
}

// From inside entry 1 (6.0 s) the walk goes to the start of entry 0 at 2 s, and so it does from
// the gap at 4.5 s. From inside entry 0 it gives 0. Past the table (15 s) it gives the start of
// the last entry, 8 s.
TEST(PrevSrtTime, StartOfTheEntryBeforeTheCurrentOne) {
  const std::pair<double, double> cases[] = {
      {6.0, 2}, {8.4, 5}, {9.9, 5}, {4.5, 2}, {2.7, 0}, {0.5, 0}, {15, 8}, {10, 8},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(PrevSrtTime(At(from), Slots), At(to)) << from;
}

TEST(PrevSrtTime, WalkThatReachesSecondZeroGivesZero) {
  EXPECT_EQ(PrevSrtTime(At(3.5), TSrtIndex{None, 0, 0, 1}), 0u);
}

// Entry a covers seconds 3 and 4, and the backwards entry stretches the table to second 8. From 20
// s the walk passes the empty seconds 5–8 and returns a's start.
TEST(PrevSrtTime, AfterTheEndSkipsEmptySecondsAtTheEndOfTheTable) {
  // An entry ending before it starts can leave empty seconds at the end.
  const TSrtIndex index = MakeSrtIndex({{3000, 4000, "a\r\n"}, {9000, 8000, "backwards\r\n"}});
  ASSERT_EQ(index.size(), 9u);
  EXPECT_EQ(PrevSrtTime(At(20), index), At(3));
}

// The text is returned as stored, CR LF included. None gives empty text even for an empty list,
// and a position past the end throws.
TEST(GetSrtText, PanelTextOfAnEntry) {
  const TSrtLists list{{1000, 2000, "Hello\r\nWorld\r\n"}, {3000, 4000, ""}};
  EXPECT_EQ(GetSrtText(0, list), "Hello\r\nWorld\r\n");
  EXPECT_EQ(GetSrtText(1, list), "");
  EXPECT_TRUE(GetSrtText(None, list).isEmpty());
  EXPECT_THROW(GetSrtText(2, list), std::out_of_range);
  EXPECT_TRUE(GetSrtText(None, {}).isEmpty());
}

TEST(SrtFontSizes, AutoSmallerSmallNormalLargeLarger) {
  EXPECT_EQ(std::vector<float>(std::begin(SrtFontSizes), std::end(SrtFontSizes)),
            (std::vector<float>{9, 6, 9, 11, 16, 24}));
}

TEST(GetSrtPoint, EmptyListMeasuresNothing) {
  EXPECT_EQ(GetSrtPoint({}, "DejaVu Sans"), QPointF(0, 0));
}

// Only texts that may be the widest or the tallest are laid out; the result
// must be what laying out every text gives, whatever the scripts.
TEST(GetSrtPoint, SameAsMeasuringEveryText) {
  // 400 entries are cycled from these pieces and padded with 0–36 "x"s so their sizes differ.
  // Entry 123 is then replaced by a text of characters outside the BMP.
  const QString pieces[] = {"Hello there", "- WWWW MMMM\r\n- iiii", u"Ça été très étrange"_s,
                            u"日本語の字幕です、とても長い一行\r\n二行目"_s, u"مرحبا بكم في البيت"_s,
                            u"emoji 😀😀😀 here"_s, "<i>tags</i> count as text", "fi fl ffi ligatures",
                            u"ภาษาไทย ยาวมาก"_s, "one\r\ntwo\r\nthree"};
  TSrtLists list;
  for (int i = 0; i < 400; ++i) {
    QString text = pieces[i % std::size(pieces)];
    text += QString(i % 37, u'x');
    list.push_back({uint64_t(i) * 1000, uint64_t(i) * 1000 + 900, text + "\r\n"});
  }
  list[123].SubStr = u"W𝕎W𝕎W𝕎W𝕎W𝕎W𝕎W𝕎W𝕎W𝕎W𝕎W𝕎W𝕎\r\n"_s;
  for (const char* family : {"DejaVu Sans", "Noto Sans CJK JP"}) {
    QFont font(family);
    font.setPointSizeF(SrtFontSizes[0]);
    const QFontMetricsF metrics(font);
    qreal width = 0, height = 0;
    for (const TSrtList& entry : list) {
      // An empty rectangle with alignment flags lays the text out on several lines at its line
      // breaks.
      const QRectF r = metrics.boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, entry.SubStr);
      width = std::max(width, r.width());
      height = std::max(height, r.height());
    }
    const QPointF point = GetSrtPoint(list, family);
    EXPECT_DOUBLE_EQ(point.x(), width) << family;
    // The height returned is 0.65 of the tallest laid-out text.
    EXPECT_DOUBLE_EQ(point.y(), height * 0.65) << family;
  }
}

TEST(GetSrtPoint, WidestTextAndTallestTextMayBeDifferentEntries) {
  QFont font("DejaVu Sans");
  font.setPointSizeF(SrtFontSizes[0]);
  const QFontMetricsF metrics(font);
  const QString wide = "A single line that is much wider than the others\r\n";
  const QString tall = "one\r\ntwo\r\nthree\r\n";
  const TSrtLists list{{0, 1000, "short\r\n"}, {1000, 2000, wide}, {2000, 3000, tall}, {3000, 4000, "x\r\n"}};

  const QPointF point = GetSrtPoint(list, "DejaVu Sans");
  const QRectF wideRect = metrics.boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, wide);
  const QRectF tallRect = metrics.boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, tall);
  EXPECT_DOUBLE_EQ(point.x(), wideRect.width());
  EXPECT_DOUBLE_EQ(point.y(), tallRect.height() * 0.65);
  // Three lines taking more than 2.5 line spacings shows that CR LF breaks are laid out as
  // separate lines.
  EXPECT_GT(tallRect.height(), 2.5 * metrics.lineSpacing());  // lines are not run together
  // Doubling the font would double the extent: the size is the measuring one.
  font.setPointSizeF(2 * SrtFontSizes[0]);
  // The measured width is below the width at double size, so the point is taken at
  // SrtFontSizes[0].
  EXPECT_LT(point.x(), QFontMetricsF(font).horizontalAdvance(wide.trimmed()));
}

}  // namespace
