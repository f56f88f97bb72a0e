// Which second-language line goes with each first line, and the search that
// finds a line by either.
#include "subtitles/uSubAlign.h"

#include <gtest/gtest.h>

namespace {

TSrtLists Lines(std::initializer_list<std::pair<uint64_t, uint64_t>> ATimes) {
  TSrtLists list;
  int n = 0;
  for (auto [from, to] : ATimes) list.push_back({from, to, QStringLiteral("line %1\r\n").arg(n++)});
  return list;
}

TEST(AlignTest, EachFirstLineTakesTheSecondThatOverlapsItMost) {
  struct TCase {
    const char* Name;
    TSrtLists First, Second;
    // Positions refer to the second list as given, not to its time order; the "out of time order"
    // case expects {1, 0}.
    std::vector<int32_t> Expected;
  } cases[] = {
      {"same times", Lines({{1000, 2000}, {3000, 4000}}), Lines({{1000, 2000}, {3000, 4000}}), {0, 1}},
      {"shifted a little", Lines({{1000, 2000}, {3000, 4000}}), Lines({{1100, 2100}, {2900, 3900}}), {0, 1}},
      {"the larger of two overlaps", Lines({{1000, 3000}}), Lines({{0, 1400}, {1400, 3500}}), {1}},
      {"a tie goes to the earlier", Lines({{1000, 3000}}), Lines({{0, 2000}, {2000, 4000}}), {0}},
      {"a gap: none", Lines({{1000, 2000}, {5000, 6000}}), Lines({{1000, 2000}, {7000, 8000}}), {0, -1}},
      {"touching is no overlap", Lines({{1000, 2000}}), Lines({{0, 1000}, {2000, 3000}}), {-1}},
      {"one long second line for two first lines", Lines({{1000, 2000}, {2500, 3500}}), Lines({{900, 3600}}),
       {0, 0}},
      {"a long earlier line still reaches", Lines({{5000, 6000}}), Lines({{0, 10000}, {1000, 2000}, {3000, 4000}}),
       {0}},
      {"second out of time order", Lines({{1000, 2000}, {3000, 4000}}), Lines({{3000, 4000}, {1000, 2000}}), {1, 0}},
      {"a line without length takes the one holding it", Lines({{1500, 1500}}), Lines({{1000, 2000}}), {0}},
      {"a line without length at an end", Lines({{2000, 2000}}), Lines({{1000, 2000}, {2000, 2500}}), {1}},
      {"no second lines", Lines({{1000, 2000}}), {}, {-1}},
      {"no first lines", {}, Lines({{1000, 2000}}), {}},
  };
  // The case name is streamed into the failure message, so a failing row can be told apart from
  // the others.
  for (const TCase& c : cases) EXPECT_EQ(AlignSubtitles(c.First, c.Second), c.Expected) << c.Name;
}

// Here 1000–2000 overlaps 1100–1900 and takes its text, while 5000–6000 overlaps nothing and keeps
// an entry with empty text. The result therefore has one entry per first line. An empty second
// list gives an empty result, not empty entries.
TEST(AlignTest, AlignedLinesKeepTheFirstsTimesAndTakeTheSecondsText) {
  TSrtLists first = Lines({{1000, 2000}, {5000, 6000}});
  TSrtLists second{{1100, 1900, QStringLiteral(u"橋\r\n")}};
  const TSrtLists aligned = AlignedSecondLines(first, second);
  ASSERT_EQ(aligned.size(), 2u);
  EXPECT_EQ(aligned[0].Time0, 1000u);
  EXPECT_EQ(aligned[0].SubStr, QStringLiteral(u"橋\r\n"));
  EXPECT_TRUE(aligned[1].SubStr.isEmpty());
  EXPECT_TRUE(AlignedSecondLines(first, {}).empty());
}

TEST(AlignTest, SearchFindsALineByEitherLanguageOnce) {
  TSrtLists first{{1000, 2000, QStringLiteral("the bridge\r\n")},
                  {3000, 4000, QStringLiteral("a river\r\n")},
                  {5000, 6000, QStringLiteral("nothing\r\n")}};
  TSrtLists second{{1000, 2000, QStringLiteral(u"橋\r\n")},
                   {3000, 4000, QStringLiteral(u"川と橋 (river)\r\n")},
                   {5000, 6000, QStringLiteral(u"何も\r\n")}};
  const TSrtLists aligned = AlignedSecondLines(first, second);
  // The patterns have no regex metacharacters, so plain and regex search must agree.
  for (bool regex : {false, true}) {
    EXPECT_EQ(FindSrtMatchesInBoth(first, aligned, QStringLiteral(u"橋"), regex).Matches, (std::vector<int32_t>{0, 1}));
    // Found in both languages, the line counts once.
    EXPECT_EQ(FindSrtMatchesInBoth(first, aligned, QStringLiteral("river"), regex).Matches, (std::vector<int32_t>{1}));
    EXPECT_EQ(FindSrtMatchesInBoth(first, {}, QStringLiteral(u"橋"), regex).Matches, std::vector<int32_t>{});
  }
  // Alternating the two lists keeps both searches right (each keeps its folded texts).
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FindSrtMatches(first, QStringLiteral("bridge"), false).Matches, std::vector<int32_t>{0});
    EXPECT_EQ(FindSrtMatches(aligned, QStringLiteral(u"川"), false).Matches, std::vector<int32_t>{1});
  }
  // "(unclosed" is an invalid regular expression, so the search reports it in Error instead of
  // throwing.
  const TSrtFound bad = FindSrtMatchesInBoth(first, aligned, QStringLiteral("(unclosed"), true);
  EXPECT_FALSE(bad.Error.isEmpty());
}

}  // namespace
