#include "subtitles/uSubAlign.h"

#include <algorithm>
#include <numeric>

std::vector<int32_t> AlignSubtitles(const TSrtLists& AFirst, const TSrtLists& ASecond) {
  std::vector<int32_t> aligned(AFirst.size(), -1);
  if (ASecond.empty()) return aligned;
  // The second's entries by start, with the latest end up to each: a walk
  // back from the last one starting before a line's end stops where no
  // earlier entry can reach into the line, so long lines cost no more.
  std::vector<int32_t> byStart(ASecond.size());
  std::iota(byStart.begin(), byStart.end(), 0);
  std::stable_sort(byStart.begin(), byStart.end(),
                   [&](int32_t a, int32_t b) { return ASecond[size_t(a)].Time0 < ASecond[size_t(b)].Time0; });
  std::vector<uint64_t> reach(byStart.size());
  uint64_t most = 0;
  for (size_t k = 0; k < byStart.size(); ++k) reach[k] = most = std::max(most, ASecond[size_t(byStart[k])].Time1);

  for (size_t i = 0; i < AFirst.size(); ++i) {
    const uint64_t a = AFirst[i].Time0;
    const uint64_t b = std::max(AFirst[i].Time1, a);
    const bool isInstant = a == b;
    // Entries starting before the line ends (at its instant, for one without length).
    const auto end = std::upper_bound(byStart.begin(), byStart.end(), b, [&](uint64_t t, int32_t j) {
      return isInstant ? t < ASecond[size_t(j)].Time0 : t <= ASecond[size_t(j)].Time0;
    });
    uint64_t best = 0;
    int32_t bestAt = -1;
    for (auto k = end - byStart.begin(); k-- > 0 && reach[size_t(k)] > a;) {
      const int32_t j = byStart[size_t(k)];
      const TSrtList& s = ASecond[size_t(j)];
      if (s.Time1 <= a) continue;
      if (isInstant) {
        // Only whether it holds the instant; the earliest that does.
        if (s.Time0 <= a && (bestAt < 0 || j < bestAt)) bestAt = j;
        continue;
      }
      const uint64_t overlap = std::min(b, s.Time1) - std::max(a, s.Time0);
      if (overlap > best || (overlap == best && overlap > 0 && j < bestAt)) {
        best = overlap;
        bestAt = j;
      }
    }
    aligned[i] = bestAt;
  }
  return aligned;
}

TSrtLists AlignedSecondLines(const TSrtLists& AFirst, const TSrtLists& ASecond) {
  TSrtLists lines;
  if (ASecond.empty()) return lines;
  const std::vector<int32_t> aligned = AlignSubtitles(AFirst, ASecond);
  lines.reserve(AFirst.size());
  for (size_t i = 0; i < AFirst.size(); ++i) {
    TSrtList line{AFirst[i].Time0, AFirst[i].Time1, {}};
    if (aligned[i] >= 0) line.SubStr = ASecond[size_t(aligned[i])].SubStr;
    lines.push_back(std::move(line));
  }
  return lines;
}

TSrtFound FindSrtMatchesInBoth(const TSrtLists& AFirst, const TSrtLists& ASecond, const QString& AText, bool AisRegEx) {
  TSrtFound found = FindSrtMatches(AFirst, AText, AisRegEx);
  // A pattern in error is so in either language; said once.
  if (ASecond.empty() || !found.Error.isEmpty()) return found;
  const TSrtFound second = FindSrtMatches(ASecond, AText, AisRegEx);
  std::vector<int32_t> both;
  both.reserve(found.Matches.size() + second.Matches.size());
  std::set_union(found.Matches.begin(), found.Matches.end(), second.Matches.begin(), second.Matches.end(),
                 std::back_inserter(both));
  found.Matches = std::move(both);
  return found;
}
