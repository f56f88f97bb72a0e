// Distinct grams only, without positions: the index only has to tell which
// runs may match. The spaces with what is around them are what narrows a
// phrase of common words, whose three-character pieces are in nearly every
// run.
#include "library/uLibraryGrams.h"

#include "library/uLibraryDb.h"

#include <QList>

#include <algorithm>
#include <bit>

namespace {

// Up to three code points in one number; an absent one is NoPoint.
constexpr uint64_t NoPoint = 0x1FFFFF;
constexpr uint64_t Key(uint64_t a, uint64_t b = NoPoint, uint64_t c = NoPoint) { return a | (b << 21) | (c << 42); }

// A space and its sides: both packed keys mixed into one number (the top
// bit set: a piece's number leaves it clear).
TLibraryGram SpaceGram(uint64_t before, uint64_t after) {
  uint64_t hash = (before * 0x9E3779B97F4A7C15ull) ^ std::rotl(after * 0xC2B2AE3D27D4EB4Full, 31);
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ull;
  hash ^= hash >> 32;
  return hash | (uint64_t(1) << 63);
}

// The next code point of UTF-8 text; a stray byte must not derail the walk.
uint32_t NextPoint(const unsigned char*& p, const unsigned char* end) {
  const uint32_t lead = *p++;
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  uint32_t c = lead & (0x3F >> more);
  for (; more > 0 && p < end && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
  return more == 0 ? c : 0xFFFD;
}

// An open-addressing set that remembers the order its numbers came in, and
// clears in the time it took to fill. No number is 0: an absent point is
// not 0, and a space's number has its top bit set.
class TGramSet {
public:
  TGramSet() { Resize(4096); }
  void Clear() {
    for (size_t slot : FUsed) FSlots[slot] = 0;
    FUsed.clear();
    FGrams.clear();
  }
  // False when gram was there already. Every point of the text asks: the
  // look-up of one already there is kept short enough to be inlined.
  bool Insert(TLibraryGram gram) {
    for (size_t slot = Hash(gram);; slot = (slot + 1) & (FSlots.size() - 1)) {
      const TLibraryGram there = FSlots[slot];
      if (there == gram) return false;
      if (there == 0) {
        Add(gram, slot);
        return true;
      }
    }
  }
  const std::vector<TLibraryGram>& Grams() const { return FGrams; }

private:
  // The top bits of the product: only they depend on every bit.
  size_t Hash(TLibraryGram gram) const { return size_t((gram * 0x9E3779B97F4A7C15ull) >> FShift); }
  [[gnu::noinline]] void Add(TLibraryGram gram, size_t slot) {
    FSlots[slot] = gram;
    FUsed.push_back(slot);
    FGrams.push_back(gram);
    if (FGrams.size() * 2 > FSlots.size()) {
      const std::vector<TLibraryGram> grams = FGrams;
      Resize(FSlots.size() * 2);
      for (TLibraryGram again : grams) Insert(again);
    }
  }
  void Resize(size_t size) {
    FSlots.assign(size, 0);
    FShift = 64 - std::countr_zero(size);
    FUsed.clear();
    FGrams.clear();
  }
  std::vector<TLibraryGram> FSlots;
  int FShift = 0;
  std::vector<size_t> FUsed;
  std::vector<TLibraryGram> FGrams;
};

}  // namespace

struct TLibraryGrammar::TState {
  TGramSet Set;
  std::vector<uint32_t> Line;  // the points of the line so far

  // The spaces of the line just ended.
  void EndLine() {
    const size_t size = Line.size();
    for (size_t i = 0; i < size; ++i) {
      if (Line[i] != u' ') continue;
      size_t from = i;
      while (from > 0 && i - from < 3 && Line[from - 1] != u' ') --from;
      size_t to = i + 1;
      while (to < size && to - i - 1 < 3 && Line[to] != u' ') ++to;
      uint64_t before[3] = {NoPoint, NoPoint, NoPoint}, after[3] = {NoPoint, NoPoint, NoPoint};
      for (size_t k = from; k < i; ++k) before[k - from] = Line[k];
      for (size_t k = i + 1; k < to; ++k) after[k - i - 1] = Line[k];
      Set.Insert(SpaceGram(Key(before[0], before[1], before[2]), Key(after[0], after[1], after[2])));
    }
  }
};

TLibraryGrammar::TLibraryGrammar() : F(new TState) {}
TLibraryGrammar::~TLibraryGrammar() { delete F; }

const std::vector<TLibraryGram>& TLibraryGrammar::Grams(std::string_view folded) {
  TState& self = *F;
  self.Set.Clear();
  self.Line.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(folded.data());
  const auto* const end = p + folded.size();
  uint32_t before2 = NoPoint, before1 = NoPoint;  // the two points before, within the line
  bool isSpaced = false;                           // the line holds a space
  while (p < end) {
    const uint32_t c = NextPoint(p, end);
    if (c == u'\n' || c == LibraryEntrySeparator) {
      if (isSpaced) self.EndLine();
      self.Line.clear();
      isSpaced = false;
      before2 = before1 = NoPoint;
      continue;
    }
    self.Line.push_back(c);
    isSpaced |= c == u' ';
    // A piece of three seen before came with its last two and last one:
    // most pieces repeat, so most points cost one look-up instead of three.
    if (before2 == NoPoint || self.Set.Insert(Key(before2, before1, c))) {
      self.Set.Insert(Key(c));
      if (before1 != NoPoint) self.Set.Insert(Key(before1, c));
    }
    before2 = before1;
    before1 = c;
  }
  if (isSpaced) self.EndLine();
  return self.Set.Grams();
}

namespace {

// A group of grams, one of which a run must hold; no more than this many
// (a position of many characters makes many).
constexpr size_t MaxGroup = 64;

// Every spelling that positions [from, to) of piece may have, as the code
// points of each; none when there are too many.
std::vector<std::vector<uint64_t>> Spellings(const TGramPiece& piece, size_t from, size_t to) {
  size_t count = 1;
  for (size_t i = from; i < to; ++i)
    if (piece[i].empty() || (count *= piece[i].size()) > MaxGroup) return {};
  std::vector<std::vector<uint64_t>> spellings{{}};
  for (size_t i = from; i < to; ++i) {
    std::vector<std::vector<uint64_t>> longer;
    for (const std::vector<uint64_t>& spelling : spellings)
      for (char32_t c : piece[i]) {
        longer.push_back(spelling);
        longer.back().push_back(c);
      }
    spellings = std::move(longer);
  }
  return spellings;
}

uint64_t KeyOf(const std::vector<uint64_t>& points, size_t from, size_t to) {
  uint64_t p[3] = {NoPoint, NoPoint, NoPoint};
  for (size_t k = from; k < to; ++k) p[k - from] = points[k];
  return Key(p[0], p[1], p[2]);
}

bool isSpace(const std::vector<char32_t>& position) { return position.size() == 1 && position[0] == U' '; }

}  // namespace

std::vector<std::vector<TLibraryGram>> LibraryGramGroups(const TGramPiece& piece) {
  std::vector<std::vector<TLibraryGram>> groups;
  auto add = [&](std::vector<TLibraryGram> grams) {
    if (grams.empty()) return;
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    if (std::find(groups.begin(), groups.end(), grams) == groups.end()) groups.push_back(std::move(grams));
  };
  auto pieces = [&](size_t from, size_t to) {
    std::vector<TLibraryGram> grams;
    for (const std::vector<uint64_t>& spelling : Spellings(piece, from, to)) grams.push_back(KeyOf(spelling, 0, to - from));
    return grams;
  };
  const size_t size = piece.size();
  if (size == 0) return groups;
  if (size <= 3) {
    add(pieces(0, size));
    return groups;
  }
  // Spaces with what is around them, where the piece tells all of it: three
  // characters, or fewer up to another space. The three-character pieces
  // that lie within one are implied by it.
  std::vector<bool> isCovered(size, false);
  for (size_t i = 0; i < size; ++i) {
    if (!isSpace(piece[i])) continue;
    size_t from = i;
    while (from > 0 && i - from < 3 && !isSpace(piece[from - 1])) --from;
    const bool isBeforeKnown = i - from == 3 || (from > 0 && isSpace(piece[from - 1]));
    size_t to = i + 1;
    while (to < size && to - i - 1 < 3 && !isSpace(piece[to])) ++to;
    const bool isAfterKnown = to - i - 1 == 3 || (to < size && isSpace(piece[to]));
    if (!isBeforeKnown || !isAfterKnown) continue;
    std::vector<TLibraryGram> grams;
    for (const std::vector<uint64_t>& spelling : Spellings(piece, from, to))
      grams.push_back(SpaceGram(KeyOf(spelling, 0, i - from), KeyOf(spelling, i - from + 1, to - from)));
    if (grams.empty()) continue;
    add(std::move(grams));
    for (size_t k = from; k + 3 <= to; ++k) isCovered[k] = true;
  }
  for (size_t i = 0; i + 3 <= size; ++i)
    if (!isCovered[i]) add(pieces(i, i + 3));
  return groups;
}

TGramPiece LibraryPlainPiece(const QString& folded) {
  TGramPiece piece;
  for (char32_t c : folded.toUcs4()) piece.push_back({c});
  return piece;
}
