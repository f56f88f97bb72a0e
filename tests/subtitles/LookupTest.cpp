// The line being spoken and the line starts the wheel goes to, to the
// millisecond.
#include "subtitles/uSrtLookup.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t Ms = 10000;  // 100-ns units

// Two short lines in one second, a gap, a line over several seconds, and two
// that overlap.
const TSrtLists Lines{
    {1000, 1400, "Yes\r\n"},     // 0
    {1500, 1900, "No!\r\n"},     // 1
    {3000, 6000, "Long\r\n"},    // 2
    {7000, 8000, "First\r\n"},   // 3
    {7500, 9000, "Second\r\n"},  // 4
};

TEST(SrtLookup, FindsTheLineWhoseIntervalHoldsThePosition) {
  const TSrtIndex index = MakeSrtIndex(Lines);
  const std::pair<uint64_t, uint16_t> cases[] = {
      {0, 0xFFFF},    {999, 0xFFFF}, {1000, 0},    {1399, 0},   {1400, 0xFFFF}, {1450, 0xFFFF},
      {1500, 1},      {1899, 1},     {1900, 0xFFFF}, {2500, 0xFFFF}, {3000, 2},  {5999, 2},
      {6000, 0xFFFF}, {7200, 3},     {7500, 4},    {7999, 4},   {8500, 4},      {9000, 0xFFFF},
      {60000, 0xFFFF},
  };
  for (const auto& [ms, entry] : cases) EXPECT_EQ(FindSrtEntry(ms * Ms, index, Lines), entry) << ms << " ms";
  EXPECT_EQ(FindSrtEntry(1000 * Ms, {}, {}), 0xFFFF);
}

TEST(SrtLookup, StepsToExactLineStarts) {
  const TSrtIndex index = MakeSrtIndex(Lines);
  // Next: the first start after the position; a position a frame before a
  // start counts as that line's.
  const std::pair<uint64_t, uint64_t> next[] = {
      {0, 1000}, {1000, 1500}, {990, 1500}, {1200, 1500}, {1500, 3000}, {4000, 7000}, {7000, 7500},
      {7500, 7500},  // none after the last start: the position itself
  };
  for (const auto& [from, to] : next) EXPECT_EQ(NextSrtStart(from * Ms, Lines), to * Ms) << from << " ms";
  // Previous: from inside a line the one before it; from a gap the one
  // before the gap; none before the first.
  const std::pair<uint64_t, uint64_t> prev[] = {
      {1700, 1000}, {1500, 1000}, {1450, 1000}, {1200, 0}, {2500, 1500}, {4000, 1500}, {7600, 7000}, {20000, 7500},
      {2990, 1500},
  };
  for (const auto& [from, to] : prev) EXPECT_EQ(PrevSrtStart(from * Ms, index, Lines), to * Ms) << from << " ms";
  EXPECT_EQ(NextSrtStart(5 * Ms, {}), 5 * Ms);
  EXPECT_EQ(PrevSrtStart(5 * Ms, {}, {}), 0u);
}

}  // namespace
