#include "subtitles/uSrtLookup.h"

namespace {

// A seek lands on a line's start give or take a frame: a position this close
// before a start counts as that line's, so the wheel never lands on the same
// line twice.
constexpr uint64_t StartSlackMs = 50;

bool Holds(const TSrtList& entry, uint64_t ms) { return entry.Time0 <= ms && ms < entry.Time1; }

}  // namespace

uint16_t FindSrtEntry(uint64_t time, const TSrtIndex& index, const TSrtLists& list) {
  const uint16_t last = GetSrtIndex(time, index);
  if (last == NoSrtEntry || last >= list.size()) return NoSrtEntry;
  const uint64_t ms = HnsToMs(time);
  const uint64_t sec = ms / 1000;
  // The slot names the last entry in list order that touches this second;
  // the others that do lie just before it.
  uint16_t found = NoSrtEntry;
  for (int64_t i = last; i >= 0; --i) {
    const TSrtList& entry = list[size_t(i)];
    if (entry.Time0 / 1000 > sec || entry.Time1 / 1000 < sec) break;
    if (Holds(entry, ms) && (found == NoSrtEntry || entry.Time0 > list[found].Time0)) found = uint16_t(i);
  }
  return found;
}

uint64_t NextSrtStart(uint64_t time, const TSrtLists& list) {
  const uint64_t after = HnsToMs(time) + StartSlackMs;
  // One pass over the start times: a few microseconds for the longest
  // files, and right whatever their order.
  uint64_t best = UINT64_MAX;
  for (const TSrtList& entry : list)
    if (entry.Time0 > after && entry.Time0 < best && entry.Time0 < entry.Time1) best = entry.Time0;
  return best == UINT64_MAX ? time : MsToHns(best);
}

uint64_t PrevSrtStart(uint64_t time, const TSrtIndex& index, const TSrtLists& list) {
  uint64_t ms = HnsToMs(time);
  const uint16_t current = FindSrtEntry(time + MsToHns(StartSlackMs), index, list);
  if (current != NoSrtEntry) ms = list[current].Time0;
  uint64_t best = 0;
  bool found = false;
  for (const TSrtList& entry : list)
    if (entry.Time0 < ms && entry.Time0 < entry.Time1 && (!found || entry.Time0 > best)) best = entry.Time0, found = true;
  return MsToHns(best);
}
