#include "library/uLibraryFolding.h"

#include "library/uLibraryChunks.h"
#include "library/uLibraryDb.h"
#include "subtitles/uTextFold.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

// What one character of the plane folds to when alone, filled in as
// characters are met: up to three bytes of UTF-8 and their number, or
// "whole" for one whose folding is longer or may join the one before it.
constexpr uint32_t Known = 1u << 31, Whole = 1u << 30;

std::array<std::atomic<uint32_t>, 0x10000>& Slots() {
  static std::array<std::atomic<uint32_t>, 0x10000> table{};
  return table;
}

uint32_t Slot(char16_t c) {
  std::atomic<uint32_t>& slot = Slots()[c];
  uint32_t value = slot.load(std::memory_order_relaxed);
  if (value & Known) return value;
  const QString folded = FoldText(QStringView(&c, 1));
  const QByteArray utf8 = folded.toUtf8();
  // A mark first may join the character before it (FoldText does so).
  if ((!folded.isEmpty() && u_getCombiningClass(folded[0].unicode()) != 0) || utf8.size() > 3) {
    value = Known | Whole;
  } else {
    value = Known | uint32_t(utf8.size()) << 24;
    for (qsizetype i = 0; i < utf8.size(); ++i) value |= uint32_t(static_cast<unsigned char>(utf8[i])) << (8 * i);
  }
  slot.store(value, std::memory_order_relaxed);
  return value;
}

constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull, Lows = ~Highs;

// Of a word of ASCII bytes: the high bit of every byte from 'A' to 'Z'.
uint64_t UpperBits(uint64_t ascii) {
  const uint64_t fromA = ascii + Ones * (0x80 - 'A');
  const uint64_t pastZ = ascii + Ones * (0x80 - 'Z' - 1);
  return (fromA ^ pastZ) & Highs;
}

// Of a word of ASCII bytes: the high bit of every byte that is the separator.
uint64_t SeparatorBits(uint64_t ascii) {
  const uint64_t other = ascii ^ (Ones * uint64_t(LibraryEntrySeparator));
  return ~(((other & Lows) + Lows) | other) & Highs;
}

char Lower(char c) {
  if (c >= 'A' && c <= 'Z') return char(c + 32);
  return c == char(LibraryEntrySeparator) ? ' ' : c;
}

}  // namespace

void PutLibraryNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += char(0x80 | (value & 0x7F));
    value >>= 7;
  }
  out += char(value);
}

bool GetLongLibraryNumber(const char*& at, const char* end, uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && at < end; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    value |= uint64_t(byte & 0x7F) << shift;
    if (byte < 0x80) return true;
  }
  return false;
}

void TLibraryFolder::Fold(const std::vector<TLibraryEntry>& entries) {
  Clear();
  for (const TLibraryEntry& entry : entries) Add(entry.Text);
}

void TLibraryFolder::Clear() {
  FSize = 0;
  FStarts.clear();
}

void TLibraryFolder::Add(QByteArrayView text, std::string* patch) {
  // A character folded alone gives at most three bytes: never more than
  // twice its own. (An entry folded whole may need more: it makes room.)
  const size_t room = FSize + size_t(text.size()) * 2 + 1;
  if (FText.size() < room) FText.resize(std::max(room, FText.size() * 2));
  FStarts.push_back(FSize);
  FPatch = patch;
  FPatched = 0;
  Entry(text);
  FPatch = nullptr;
  FText[FSize++] = char(LibraryEntrySeparator);
}

// The patch, a step at a time: the number of folded bytes since the last
// step (times two), then either nothing (the next folded byte is a lower
// case ASCII letter that was upper case) or, the number odd, how many
// folded bytes the step takes and the bytes they were made of.
void TLibraryFolder::Upper(size_t at) {
  PutLibraryNumber(*FPatch, (at - FPatched) << 1);
  FPatched = at + 1;
}

void TLibraryFolder::Replace(size_t at, size_t foldedSize, QByteArrayView original) {
  PutLibraryNumber(*FPatch, (at - FPatched) << 1 | 1);
  PutLibraryNumber(*FPatch, foldedSize);
  PutLibraryNumber(*FPatch, uint64_t(original.size()));
  FPatch->append(original.data(), size_t(original.size()));
  FPatched = at + foldedSize;
}

char* RestoreLibraryText(char* out, std::string_view folded, QByteArrayView patch) {
  const bool isWhole = ForEachLibraryPiece(folded, patch, [&](QByteArrayView piece) {
    CopyLibraryBytes(out, piece.data(), size_t(piece.size()));
    out += piece.size();
  });
  return isWhole ? out : nullptr;
}

void TLibraryFolder::Entry(QByteArrayView text) {
  const size_t start = FSize;
  const size_t patchStart = FPatch ? FPatch->size() : 0;
  char* out = FText.data() + FSize;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  auto here = [&] { return size_t(out - FText.data()) - start; };
  // An ASCII byte folded: upper case lowered, the separator made a space.
  auto patchAscii = [&](size_t at, unsigned char c) {
    if (c >= 'A' && c <= 'Z') Upper(at);
    else Replace(at, 1, QByteArrayView(reinterpret_cast<const char*>(&c), 1));
  };
  while (p < end) {
    // Eight bytes at a time: lower case and the separator made a space, as
    // far as they are ASCII (what follows is written again).
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      const uint64_t ascii = word & Lows;
      const uint64_t folded = (word | (UpperBits(ascii) >> 2)) + (SeparatorBits(ascii) >> 7);
      std::memcpy(out, &folded, 8);
      const uint64_t high = word & Highs;
      const int plain = high == 0 ? 8 : std::countr_zero(high) / 8;
      if (FPatch) {
        uint64_t changed = (folded ^ word) & (plain == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * plain)) - 1);
        while (changed) {
          const int k = std::countr_zero(changed) / 8;
          patchAscii(here() + size_t(k), p[k]);
          changed &= ~(uint64_t(0xFF) << (8 * k));
        }
      }
      p += plain;
      out += plain;
      if (plain < 8) break;
    }
    if (p == end) break;
    if (*p < 0x80) {
      const char c = Lower(char(*p));
      if (FPatch && c != char(*p)) patchAscii(here(), *p);
      *out++ = c;
      ++p;
      continue;
    }
    // A character of two or three bytes (the plane); anything else is
    // folded with the whole entry.
    const auto* const from = p;
    char16_t c = 0;
    if ((*p & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      c = char16_t((*p & 0x1F) << 6 | (p[1] & 0x3F));
      p += 2;
    } else if ((*p & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      c = char16_t((*p & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
      if (c < 0x800) c = 0;  // not the shortest form: not text
      p += 3;
    }
    const uint32_t slot = c >= 0x80 && (c < 0xD800 || c > 0xDFFF) ? Slot(c) : Known | Whole;
    if (slot & Whole) {
      QString whole = LibraryEntryText(text);
      whole.replace(QChar(LibraryEntrySeparator), u' ');
      const QByteArray folded = FoldText(whole).toUtf8();
      // Room for it and its separator.
      if (FText.size() < start + size_t(folded.size()) + 1) FText.resize(start + size_t(folded.size()) + 1);
      std::memcpy(FText.data() + start, folded.constData(), size_t(folded.size()));
      FSize = start + size_t(folded.size());
      if (FPatch) {
        FPatch->resize(patchStart);
        FPatched = 0;
        Replace(0, size_t(folded.size()), text);
      }
      return;
    }
    const uint32_t size = (slot >> 24) & 3;
    const size_t at = here();
    for (uint32_t i = 0; i < size; ++i) *out++ = char((slot >> (8 * i)) & 0xFF);
    if (FPatch && (size != uint32_t(p - from) || std::memcmp(out - size, from, size) != 0))
      Replace(at, size, QByteArrayView(reinterpret_cast<const char*>(from), p - from));
  }
  FSize = size_t(out - FText.data());
}
