// Two subtitles of one video side by side: which line of the second goes
// with each line of the first, and a search over both.
#pragma once

#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSrtSearch.h"

#include <cstdint>
#include <vector>

// For each entry of AFirst, the position in ASecond of the entry whose time
// overlaps it longest (the earlier one on a tie), or -1 when none overlaps.
// An entry without length takes the one that holds its instant. Neither
// list needs to be in time order.
std::vector<int32_t> AlignSubtitles(const TSrtLists& AFirst, const TSrtLists& ASecond);

// One entry per entry of AFirst, with AFirst's times and the aligned second
// entry's text (empty when none): the second language, row for row.
TSrtLists AlignedSecondLines(const TSrtLists& AFirst, const TSrtLists& ASecond);

// The entries of AFirst whose text or aligned second line (ASecond, as
// AlignedSecondLines makes it; empty: none) matches; ascending, each once.
TSrtFound FindSrtMatchesInBoth(const TSrtLists& AFirst, const TSrtLists& ASecond, const QString& AText, bool AisRegEx);
