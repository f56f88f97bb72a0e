#pragma once
// The line being spoken, to the millisecond: the per-second index finds the
// second, the entries' own start and end times decide. Times in 100-ns units.

#include "subtitles/uQuennelUtils.h"

#include <cstdint>

// The entry whose interval [Time0, Time1) holds time, or NoSrtEntry. Where lines
// overlap, the one that started last.
uint16_t FindSrtEntry(uint64_t time, const TSrtIndex& index, const TSrtLists& list);
// The start of the first line that begins after time, or time itself when
// none does.
uint64_t NextSrtStart(uint64_t time, const TSrtLists& list);
// The start of the line before the one being spoken at time (before the gap
// when none is), or 0 when there is none.
uint64_t PrevSrtStart(uint64_t time, const TSrtIndex& index, const TSrtLists& list);
