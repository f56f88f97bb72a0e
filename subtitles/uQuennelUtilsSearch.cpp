// Plain and regular-expression search over the entry texts.
#include "subtitles/uQuennelUtils.h"

#include "subtitles/uSrtRegex.h"
#include "subtitles/uSrtSearch.h"
#include "subtitles/uSubAlign.h"
#include "subtitles/uTextFold.h"

#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

bool isRegEx = false;
std::vector<int32_t> SrtMatches;
int32_t SrtMatchIndex = 0;
std::function<void(const QString&)> SrtMessageHandler;

namespace {

void ShowSrtMessage(const QString& text) {
  if (SrtMessageHandler) {
    SrtMessageHandler(text);
  } else {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  }
}

// The first place from p on (p < last) where first matches and, if given,
// second matches just after it; last when there is none. Eight places at a
// time: two characters filter out nearly every false start.
const char16_t* FindStart(const char16_t* p, const char16_t* last, char16_t first, const char16_t* second) {
#ifdef __SSE2__
  const __m128i firsts = _mm_set1_epi16(short(first));
  const __m128i seconds = _mm_set1_epi16(short(second ? *second : 0));
  for (; last - p >= 8; p += 8) {
    __m128i hits = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), firsts);
    // p + 8 < last + 1 <= end of text: the second load stays inside.
    if (second)
      hits = _mm_and_si128(hits, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), seconds));
    if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(unsigned(mask)) / 2;
  }
#endif
  for (; p < last; ++p)
    if (p[0] == first && (!second || p[1] == *second)) return p;
  return last;
}

// Where needle first occurs in text from position from, or -1.
qsizetype IndexOf(QStringView text, QStringView needle, qsizetype from = 0) {
  const qsizetype n = needle.size();
  if (n == 0 || n > text.size() - from) return -1;
  const char16_t* const pin = needle.utf16();
  const char16_t* const second = n > 1 ? pin + 1 : nullptr;
  // Candidate starts lie before last; a needle there ends inside the text.
  const char16_t* const last = text.utf16() + (text.size() - n + 1);
  for (const char16_t* p = text.utf16() + from; (p = FindStart(p, last, pin[0], second)) < last; ++p)
    if (std::char_traits<char16_t>::compare(p + 1, pin + 1, size_t(n - 1)) == 0) return p - text.utf16();
  return -1;
}

// The first place from p on (p < last) where bytes first and second start;
// last when there is none. Sixteen places at a time.
const char* FindBytePair(const char* p, const char* last, char first, char second) {
#ifdef __SSE2__
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  for (; last - p >= 16; p += 16) {
    // p + 16 <= last, which lies before the text's end: the second load stays inside.
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(here, firsts), _mm_cmpeq_epi8(next, seconds));
    if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(unsigned(mask));
  }
#endif
  for (; p < last; ++p)
    if (p[0] == first && p[1] == second) return p;
  return last;
}

// The first place from p on (p < last) where needle's first two bytes (its
// only one) start, or last.
const char* FindByteStart(const char* p, const char* last, const std::string& needle) {
  if (needle.size() > 1) return FindBytePair(p, last, needle[0], needle[1]);
  const void* const at = std::memchr(p, needle[0], size_t(last - p));
  return at ? static_cast<const char*>(at) : last;
}

// Each UTF-16 unit as the one to three bytes UTF-8 would write for a
// character of that value (a surrogate too). No unit's bytes begin inside
// another's, so the units of a needle match where its bytes match; and most
// subtitles take one byte a unit instead of two.
void AppendUnitBytes(std::string& out, QStringView text) {
  const char16_t* const units = text.utf16();
  const qsizetype size = text.size();
  size_t bytes = 0;
  for (qsizetype i = 0; i < size; ++i) bytes += units[i] < 0x80 ? 1 : units[i] < 0x800 ? 2 : 3;
  const size_t start = out.size();
  out.resize(start + bytes);
  char* put = out.data() + start;
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t u = units[i];
    if (u < 0x80) {
      *put++ = char(u);
    } else if (u < 0x800) {
      *put++ = char(0xC0 | (u >> 6));
      *put++ = char(0x80 | (u & 0x3F));
    } else {
      *put++ = char(0xE0 | (u >> 12));
      *put++ = char(0x80 | ((u >> 6) & 0x3F));
      *put++ = char(0x80 | (u & 0x3F));
    }
  }
}

// The folded texts of one list, one after another as bytes
// (AppendUnitBytes): one allocation, not one per entry. Each source text is
// kept (a shared copy, no characters copied), so a text whose data is still
// the same is still the same text: the cache is checked in one pass of
// pointer comparisons and rebuilt only for another list.
class TFoldCache {
 public:
  bool Holds(const TSrtLists& list) const {
    bool same = FSource.size() == list.size();
    for (size_t i = 0; same && i < list.size(); ++i)
      same = FSource[i].constData() == list[i].SubStr.constData() && FSource[i].size() == list[i].SubStr.size();
    return same;
  }

  void For(const TSrtLists& list) {
    if (Holds(list)) return;
    FSource.clear();
    FFolded.clear();
    FEnds.clear();
    FLast = {};
    FSource.reserve(list.size());
    FEnds.reserve(list.size());
    // Most folded texts take a byte a unit.
    size_t units = 0;
    for (const TSrtList& entry : list) units += size_t(entry.SubStr.size());
    FFolded.reserve(units);
    for (const TSrtList& entry : list) {
      FSource.push_back(entry.SubStr);
      AppendUnitBytes(FFolded, FoldText(entry.SubStr));
      FEnds.push_back(FFolded.size());
    }
    if (FFolded.capacity() - FFolded.size() > FFolded.size() / 8) FFolded.shrink_to_fit();
  }

  // The positions of the entries whose folded text holds needle (folded).
  size_t Find(const QString& needle, std::vector<int32_t>& matches) {
    std::string pin;
    AppendUnitBytes(pin, needle);
    const size_t n = pin.size();
    std::vector<size_t> at;
    size_t found = 0;
    auto add = [&](size_t AEntry, size_t APlace) {
      matches[found++] = int32_t(AEntry);
      at.push_back(APlace);
    };
    if (n == 0 || n > FFolded.size()) {
      FLast = {};
      return 0;
    }
    // Typing on: a needle that holds the last one k bytes in occurs only in
    // the entries that one did, and nowhere before its place there - k.
    if (const size_t k = FLast.Pin.empty() ? std::string::npos : pin.find(FLast.Pin); k != std::string::npos) {
      const std::string_view all(FFolded);
      for (size_t j = 0; j < FLast.Entries.size(); ++j) {
        const size_t entry = size_t(FLast.Entries[j]);
        const size_t begin = entry == 0 ? 0 : FEnds[entry - 1];
        const size_t from = FLast.At[j] >= begin + k ? FLast.At[j] - k : begin;
        if (const size_t place = all.substr(0, FEnds[entry]).find(pin, from); place != std::string_view::npos)
          add(entry, place);
      }
      FLast = {std::move(pin), {matches.begin(), matches.begin() + ptrdiff_t(found)}, std::move(at)};
      return found;
    }
    // All texts are searched at once; a match counts when it lies inside one
    // text, and the first one in a text is enough.
    const char* const text = FFolded.data();
    const char* const last = text + (FFolded.size() - n + 1);
    size_t entry = 0;
    for (const char* p = text; p < last;) {
      p = FindByteStart(p, last, pin);
      if (p == last) break;
      const size_t place = size_t(p - text);
      entry = size_t(std::upper_bound(FEnds.begin() + ptrdiff_t(entry), FEnds.end(), place) - FEnds.begin());
      if (place + n <= FEnds[entry] && std::memcmp(p, pin.data(), n) == 0) {
        add(entry, place);
        p = text + FEnds[entry];
      } else {
        ++p;
      }
    }
    FLast = {std::move(pin), {matches.begin(), matches.begin() + ptrdiff_t(found)}, std::move(at)};
    return found;
  }

  uint64_t Used = 0;  // when it was searched last, by TFoldCaches' count

 private:
  // Where the last plain search of this list matched: the entries, and the
  // first place in each.
  struct TLast {
    std::string Pin;
    std::vector<int32_t> Entries;
    std::vector<size_t> At;
  } FLast;
  std::vector<QString> FSource;
  std::string FFolded;
  std::vector<size_t> FEnds;  // where each entry's folded text ends in FFolded
};

// Two lists at a time: a video's subtitles in two languages are searched
// together at every key, and neither should fold the other's texts away.
class TFoldCaches {
 public:
  TFoldCache& For(const TSrtLists& list) {
    TFoldCache* slot = nullptr;
    for (TFoldCache& c : FSlots)
      if (c.Holds(list)) slot = &c;
    if (!slot) {
      slot = FSlots[0].Used <= FSlots[1].Used ? &FSlots[0] : &FSlots[1];
      slot->For(list);
    }
    slot->Used = ++FCount;
    return *slot;
  }

  std::mutex Lock;

 private:
  TFoldCache FSlots[2];
  uint64_t FCount = 0;
};

TFoldCaches& FoldCache() {
  static TFoldCaches caches;
  return caches;
}

size_t SearchPlain(const TSrtLists& list, const QString& text, std::vector<int32_t>& matches) {
  const QString needle = FoldText(text);
  if (needle.isEmpty()) return 0;
  std::lock_guard lock(FoldCache().Lock);
  return FoldCache().For(list).Find(needle, matches);
}

// The pattern is compiled from the text as typed: upper-casing it would turn
// \d into \D, \s into \S and so on. An error ends the search with what was
// found so far and leaves its text in message.
size_t SearchRegEx(const TSrtLists& list, const QString& text, std::vector<int32_t>& matches, QString& message) {
  // The two texts speak the system's language: Japanese on a Japanese
  // system, English everywhere else.
  const bool isJapanese = QLocale().language() == QLocale::Japanese;
  if (text.isEmpty()) {
    message = isJapanese ? QStringLiteral(u"RegEx に正規表現を指定する必要があります")
                         : QStringLiteral("A regular expression is needed");
    return 0;
  }
  const TSrtRegex pattern(text);
  if (!pattern.isValid()) {
    message = (isJapanese ? QStringLiteral(u"オフセット %1 で正規表現にエラーがあります: %2")
                          : QStringLiteral("Error in the regular expression at offset %1: %2"))
                  .arg(pattern.ErrorOffset())
                  .arg(TSrtRegex::ErrorText(pattern.ErrorCode()));
    return 0;
  }
  size_t found = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const int rc = pattern.Match(list[i].SubStr);
    if (rc > 0) {
      matches[found++] = int32_t(i);
    } else if (rc != PCRE2_ERROR_NOMATCH) {
      message = TSrtRegex::ErrorText(rc);
      break;
    }
  }
  return found;
}

}  // namespace

TSrtFound FindSrtMatches(const TSrtLists& list, const QString& text, bool regex) {
  TSrtFound result;
  // Room for every entry up front, cut to size once at the end.
  result.Matches.resize(list.size());
  result.Matches.resize(regex ? SearchRegEx(list, text, result.Matches, result.Error)
                              : SearchPlain(list, text, result.Matches));
  return result;
}

void PrepareSrtSearch(const TSrtLists& list) {
  std::lock_guard lock(FoldCache().Lock);
  FoldCache().For(list);
}

void SearchSrtList(const TSrtLists& list, const QString& text, const TSrtLists& second) {
  SrtMatchIndex = 0;
  TSrtFound found = FindSrtMatchesInBoth(list, second, text, isRegEx);
  SrtMatches = std::move(found.Matches);
  // Only now: a modal message box runs the event loop, and whatever runs
  // there must see the finished result.
  if (!found.Error.isEmpty()) ShowSrtMessage(found.Error);
}

TSrtHighlighter::TSrtHighlighter(const QString& text, bool regex) {
  if (!regex) {
    FNeedle = FoldText(text);
  } else if (!text.isEmpty()) {
    FRegex = std::make_unique<TSrtRegex>(text);
    if (!FRegex->isValid()) FRegex.reset();
  }
}

TSrtHighlighter::~TSrtHighlighter() = default;

std::vector<std::pair<qsizetype, qsizetype>> TSrtHighlighter::Ranges(const QString& entryText) const {
  std::vector<std::pair<qsizetype, qsizetype>> ranges;
  if (FRegex) {
    size_t start = 0;
    while (start <= size_t(entryText.size()) && FRegex->Match(entryText, 0, start) > 0) {
      const auto [begin, end] = FRegex->Range();
      if (end > begin) ranges.emplace_back(qsizetype(begin), qsizetype(end));
      // An empty match moves on by one, or the loop would stand still.
      start = end > begin ? end : end + 1;
    }
  } else if (!FNeedle.isEmpty()) {
    std::vector<int32_t> source;
    const QString folded = FoldText(entryText, &source);
    for (qsizetype at = IndexOf(folded, FNeedle); at >= 0; at = IndexOf(folded, FNeedle, at + FNeedle.size()))
      ranges.push_back(FoldedToSource(source, at, at + FNeedle.size()));
  }
  return ranges;
}
