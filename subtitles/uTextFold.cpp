// Folding by table: the characters of the Basic Multilingual Plane are
// folded with ICU a page at a time, when a page is first used; after that a
// text is folded one lookup per character. Characters beyond it are rare and go
// through ICU each time.
#include "subtitles/uTextFold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace {

// The marks that a reader takes for accents on a letter; other combining
// marks (kana voicing, Indic vowel signs) change the letter and are kept.
bool isDroppedMark(UChar32 c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x0483 && c <= 0x0489) ||
         (c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6) ||
         (c >= 0x064B && c <= 0x065F) || c == 0x0670;
}

std::u16string Normalize(const UNormalizer2* form, const std::u16string& text) {
  UErrorCode error = U_ZERO_ERROR;
  std::u16string out(text.size() * 4 + 8, u'\0');
  int32_t n = unorm2_normalize(form, text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), &error);
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    error = U_ZERO_ERROR;
    out.resize(size_t(n));
    n = unorm2_normalize(form, text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), &error);
  }
  if (U_FAILURE(error)) return text;
  out.resize(size_t(n));
  return out;
}

std::u16string CaseFold(const std::u16string& text) {
  UErrorCode error = U_ZERO_ERROR;
  std::u16string out(text.size() * 3 + 8, u'\0');
  const int32_t n = u_strFoldCase(out.data(), int32_t(out.size()), text.data(), int32_t(text.size()),
                                  U_FOLD_CASE_DEFAULT, &error);
  if (U_FAILURE(error)) return text;
  out.resize(size_t(n));
  return out;
}

const UNormalizer2* Nfkd() {
  UErrorCode error = U_ZERO_ERROR;
  return unorm2_getNFKDInstance(&error);
}

const UNormalizer2* Nfc() {
  UErrorCode error = U_ZERO_ERROR;
  return unorm2_getNFCInstance(&error);
}

// One code point, the slow way: decompose, fold, decompose what folding
// made, drop the accents, compose again.
std::u16string FoldCodePoint(UChar32 c) {
  std::u16string text;
  if (U_IS_BMP(c)) {
    text.push_back(char16_t(c));
  } else {
    text.push_back(char16_t(U16_LEAD(c)));
    text.push_back(char16_t(U16_TRAIL(c)));
  }
  if (U_IS_SURROGATE(c)) return text;
  const std::u16string decomposed = Normalize(Nfkd(), CaseFold(Normalize(Nfkd(), text)));
  std::u16string kept;
  for (int32_t i = 0; i < int32_t(decomposed.size());) {
    UChar32 d;
    U16_NEXT(decomposed.data(), i, int32_t(decomposed.size()), d);
    if (isDroppedMark(d)) continue;
    if (U_IS_BMP(d)) {
      kept.push_back(char16_t(d));
    } else {
      kept.push_back(char16_t(U16_LEAD(d)));
      kept.push_back(char16_t(U16_TRAIL(d)));
    }
  }
  return Normalize(Nfc(), kept);
}

// Per BMP code unit: either one unit (Single) or Length units from Pool at
// Offset (Length 0: the character folds to nothing). isMark: the first unit
// is a combining mark that may compose with what precedes it. One page of
// 256 code units, folded the first time one of them is met: a process that
// folds a few words never pays for the whole plane.
struct TFoldPage {
  struct TSlot {
    uint32_t Offset : 24;
    uint32_t Length : 6;
    uint32_t isMark : 1;
    uint32_t isSingle : 1;
  };
  std::array<TSlot, 0x100> Slots;
  std::array<char16_t, 0x100> Single;
  std::u16string Pool;

  explicit TFoldPage(UChar32 first) {
    for (UChar32 c = first; c < first + 0x100; ++c) {
      const std::u16string folded = FoldCodePoint(c);
      TSlot slot{0, uint32_t(folded.size()), 0, 0};
      if (!folded.empty() && u_getCombiningClass(folded[0]) != 0) slot.isMark = 1;
      if (folded.size() == 1) {
        slot.isSingle = 1;
        Single[size_t(c - first)] = folded[0];
      } else {
        slot.Offset = uint32_t(Pool.size());
        Pool += folded;
      }
      Slots[size_t(c - first)] = slot;
    }
  }
};

// Pages once made are never changed nor freed: readers on any thread see
// them whole through the pointer's release and acquire.
const TFoldPage& FoldPage(char16_t c) {
  static std::array<std::atomic<const TFoldPage*>, 0x100> pages{};
  static std::mutex making;
  std::atomic<const TFoldPage*>& at = pages[c >> 8];
  if (const TFoldPage* page = at.load(std::memory_order_acquire)) return *page;
  const std::lock_guard lock(making);
  const TFoldPage* page = at.load(std::memory_order_relaxed);
  if (!page) {
    page = new TFoldPage(UChar32(c & 0xFF00));
    at.store(page, std::memory_order_release);
  }
  return *page;
}

}  // namespace

QString FoldText(QStringView text, std::vector<int32_t>* source) {
  const char16_t* const data = text.utf16();
  const qsizetype size = text.size();
  // Written through a raw pointer: appending unit by unit costs more than
  // the folding itself. Room grows only for texts that expand (ß, ligatures).
  QString out(size + 16, Qt::Uninitialized);
  char16_t* put = reinterpret_cast<char16_t*>(out.data());
  qsizetype used = 0;
  if (source) source->resize(size_t(size) + 16);
  auto ensure = [&](qsizetype more) {
    if (used + more <= out.size()) return;
    out.resize(std::max(out.size() * 2, used + more));
    put = reinterpret_cast<char16_t*>(out.data());
    if (source) source->resize(size_t(out.size()));
  };
  auto append = [&](const char16_t* units, qsizetype count, bool isMark, int32_t from) {
    if (count == 0) return;
    // A voicing mark written apart ("ｶﾞ") joins the letter before it, as it
    // does in the precomposed character.
    if (isMark && used > 0 && !QChar::isSurrogate(put[used - 1])) {
      const UChar32 composed = unorm2_composePair(Nfc(), put[used - 1], units[0]);
      if (composed >= 0 && U_IS_BMP(composed)) {
        put[used - 1] = char16_t(composed);
        ++units;
        --count;
      }
    }
    ensure(count);
    for (qsizetype k = 0; k < count; ++k) {
      put[used + k] = units[k];
      if (source) (*source)[size_t(used + k)] = from;
    }
    used += count;
  };
  for (qsizetype i = 0; i < size;) {
    const char16_t c = data[i];
    if (c < 0x80) {
      // Plain ASCII, most of most subtitles.
      ensure(1);
      put[used] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
      if (source) (*source)[size_t(used)] = int32_t(i);
      ++used;
      ++i;
      continue;
    }
    if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
      const std::u16string folded = FoldCodePoint(QChar::surrogateToUcs4(c, data[i + 1]));
      append(folded.data(), qsizetype(folded.size()), !folded.empty() && u_getCombiningClass(folded[0]) != 0,
             int32_t(i));
      i += 2;
      continue;
    }
    const TFoldPage& page = FoldPage(c);
    const TFoldPage::TSlot slot = page.Slots[c & 0xFF];
    if (slot.isSingle)
      append(&page.Single[c & 0xFF], 1, slot.isMark, int32_t(i));
    else
      append(page.Pool.data() + slot.Offset, slot.Length, slot.isMark, int32_t(i));
    ++i;
  }
  out.truncate(used);
  if (source) {
    source->resize(size_t(used));
    source->push_back(int32_t(size));
  }
  return out;
}

std::pair<qsizetype, qsizetype> FoldedToSource(const std::vector<int32_t>& source, qsizetype begin, qsizetype end) {
  if (source.empty()) return {0, 0};
  const qsizetype last = qsizetype(source.size()) - 1;
  begin = std::clamp<qsizetype>(begin, 0, last);
  end = std::clamp<qsizetype>(end, begin, last);
  if (end == begin) return {source[size_t(begin)], source[size_t(begin)]};
  // The first unit past the match that came from a later character.
  const int32_t lastFrom = source[size_t(end - 1)];
  while (source[size_t(end)] == lastFrom) ++end;
  return {source[size_t(begin)], source[size_t(end)]};
}
