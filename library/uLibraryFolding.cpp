#include "library/uLibraryFolding.h"

#include "library/uLibraryDb.h"
#include "subtitles/uTextFold.h"

#include <unicode/uchar.h>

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

void TLibraryFolder::Fold(const std::vector<TLibraryEntry>& entries) {
  // A character folded alone gives at most three bytes: never more than
  // twice its own. (An entry folded whole may need more: it makes room.)
  size_t room = 0;
  for (const TLibraryEntry& entry : entries) room += size_t(entry.Text.size()) * 2 + 1;
  if (FText.size() < room) FText.resize(room);
  FStarts.clear();
  char* out = FText.data();
  for (const TLibraryEntry& entry : entries) {
    room -= size_t(entry.Text.size()) * 2 + 1;
    FStarts.push_back(size_t(out - FText.data()));
    out = Entry(entry.Text, out, room);
    *out++ = char(LibraryEntrySeparator);
  }
  FSize = size_t(out - FText.data());
}

char* TLibraryFolder::Entry(QByteArrayView text, char* out, size_t rest) {
  char* const start = out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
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
      p += plain;
      out += plain;
      if (plain < 8) break;
    }
    if (p == end) break;
    if (*p < 0x80) {
      *out++ = Lower(char(*p++));
      continue;
    }
    // A character of two or three bytes (the plane); anything else is
    // folded with the whole entry.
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
      const size_t at = size_t(start - FText.data());
      // Room for it, its separator, and what the entries after it need.
      if (FText.size() < at + size_t(folded.size()) + 1 + rest) FText.resize(at + size_t(folded.size()) + 1 + rest);
      std::memcpy(FText.data() + at, folded.constData(), size_t(folded.size()));
      return FText.data() + at + folded.size();
    }
    for (uint32_t i = 0, n = (slot >> 24) & 3; i < n; ++i) *out++ = char((slot >> (8 * i)) & 0xFF);
  }
  return out;
}

QByteArray LibraryFoldedChunk(QByteArrayView chunk) {
  TLibraryFolder folder;
  folder.Fold(ReadLibraryChunk(chunk));
  return folder.Indexed().toByteArray();
}
