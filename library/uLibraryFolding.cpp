#include "library/uLibraryFolding.h"

#include "library/uLibraryDb.h"
#include "subtitles/uTextFold.h"

#include <unicode/uchar.h>

#include <array>
#include <atomic>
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

constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;

// No byte of word has its high bit set or is the separator.
bool isPlainAscii(uint64_t word) {
  const uint64_t separators = word ^ (Ones * uint64_t(LibraryEntrySeparator));
  return ((word | ((separators - Ones) & ~separators)) & Highs) == 0;
}

// The high bit of every byte of word (all ASCII) from 'A' to 'Z'.
uint64_t UpperBits(uint64_t word) {
  const uint64_t fromA = word + Ones * (0x80 - 'A');
  const uint64_t pastZ = word + Ones * (0x80 - 'Z' - 1);
  return (fromA ^ pastZ) & Highs;
}

char Lower(char c) {
  if (c >= 'A' && c <= 'Z') return char(c + 32);
  return c == char(LibraryEntrySeparator) ? ' ' : c;
}

}  // namespace

void TLibraryFolder::Fold(const std::vector<TLibraryEntry>& entries) {
  FText.clear();
  FStarts.clear();
  for (const TLibraryEntry& entry : entries) {
    FStarts.push_back(FText.size());
    Entry(entry.Text);
    FText += char(LibraryEntrySeparator);
  }
}

void TLibraryFolder::Entry(QByteArrayView text) {
  const size_t start = FText.size();
  // A character folded alone gives at most three bytes: never more than
  // twice its own.
  FText.resize(start + size_t(text.size()) * 2);
  char* out = FText.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    // Eight bytes at a time while they are ASCII without a separator.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (!isPlainAscii(word)) break;
      word |= UpperBits(word) >> 2;  // 0x80 >> 2: the 0x20 of lower case
      std::memcpy(out, &word, 8);
      p += 8;
      out += 8;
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
      FText.resize(start);
      FText += FoldText(whole).toStdString();
      return;
    }
    for (uint32_t i = 0, n = (slot >> 24) & 3; i < n; ++i) *out++ = char((slot >> (8 * i)) & 0xFF);
  }
  FText.resize(size_t(out - FText.data()));
}

QByteArray LibraryFoldedChunk(QByteArrayView chunk) {
  TLibraryFolder folder;
  folder.Fold(ReadLibraryChunk(chunk));
  return folder.Indexed().toByteArray();
}
