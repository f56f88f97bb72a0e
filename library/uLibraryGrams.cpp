// The tokenizer: distinct pieces only, without positions, because the index
// only has to tell which rows may match. Fewer tokens are what makes the
// index cheap to build: a run of entries repeats most of its pieces.
#include "library/uLibraryGrams.h"

#include "library/uLibraryDb.h"

#include <sqlite3.h>

#include <QSet>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Up to three code points in one key; an absent one is NoPoint.
constexpr uint64_t NoPoint = 0x1FFFFF;
uint64_t Key(uint32_t a, uint32_t b = NoPoint, uint32_t c = NoPoint) {
  return uint64_t(a) | (uint64_t(b) << 21) | (uint64_t(c) << 42);
}

// Writes c at out; returns the end of what it wrote.
char* PutUtf8(char* out, uint32_t c) {
  if (c < 0x80) {
    *out++ = char(c);
  } else if (c < 0x800) {
    *out++ = char(0xC0 | (c >> 6));
    *out++ = char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = char(0xE0 | (c >> 12));
    *out++ = char(0x80 | ((c >> 6) & 0x3F));
    *out++ = char(0x80 | (c & 0x3F));
  } else {
    *out++ = char(0xF0 | (c >> 18));
    *out++ = char(0x80 | ((c >> 12) & 0x3F));
    *out++ = char(0x80 | ((c >> 6) & 0x3F));
    *out++ = char(0x80 | (c & 0x3F));
  }
  return out;
}

// The next code point of UTF-8 text; SQLite hands over what it stored, which
// our own writes keep valid, but a stray byte must not derail the walk.
uint32_t NextPoint(const unsigned char*& p, const unsigned char* end) {
  const uint32_t lead = *p++;
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  uint32_t c = lead & (0x3F >> more);
  for (; more > 0 && p < end && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
  return more == 0 ? c : 0xFFFD;
}

// An open-addressing set of keys that remembers the order they came in, and
// clears in the time it took to fill. Every point of the text asks it: the
// look-up of a key already there is kept short enough to be inlined.
class TKeySet {
public:
  TKeySet() { Resize(4096); }
  void Clear() {
    for (size_t slot : FUsed) FSlots[slot] = 0;
    FUsed.clear();
    FKeys.clear();
  }
  // False when key was there already.
  bool Insert(uint64_t key) {
    for (size_t slot = Hash(key);; slot = (slot + 1) & (FSlots.size() - 1)) {
      const uint64_t there = FSlots[slot];
      if (there == key) return false;
      if (there == 0) {
        Add(key, slot);
        return true;
      }
    }
  }
  const std::vector<uint64_t>& Keys() const { return FKeys; }

private:
  // The top bits of the product: only they depend on every bit of the key
  // (lower ones would ignore the third point and chain up its pieces).
  size_t Hash(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> FShift); }
  [[gnu::noinline]] void Add(uint64_t key, size_t slot) {
    FSlots[slot] = key;
    FUsed.push_back(slot);
    FKeys.push_back(key);
    if (FKeys.size() * 2 > FSlots.size()) {
      const std::vector<uint64_t> keys = FKeys;
      Resize(FSlots.size() * 2);
      for (uint64_t again : keys) Insert(again);
    }
  }
  void Resize(size_t size) {
    FSlots.assign(size, 0);
    FShift = 64 - std::countr_zero(size);
    FUsed.clear();
    FKeys.clear();
  }
  std::vector<uint64_t> FSlots;  // 0: empty (no key is 0: an absent point is never 0)
  int FShift = 0;
  std::vector<size_t> FUsed;
  std::vector<uint64_t> FKeys;
};

struct TGramTokenizer {
  TKeySet Keys;
};

int GramsCreate(void*, const char**, int, Fts5Tokenizer** out) {
  *out = reinterpret_cast<Fts5Tokenizer*>(new (std::nothrow) TGramTokenizer);
  return *out ? SQLITE_OK : SQLITE_NOMEM;
}

void GramsDelete(Fts5Tokenizer* tokenizer) { delete reinterpret_cast<TGramTokenizer*>(tokenizer); }

int GramsTokenize(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size,
                  int (*onToken)(void*, int, const char*, int, int, int)) {
  // A query names its pieces one by one, each already what it must be.
  if (flags & FTS5_TOKENIZE_QUERY) return size > 0 ? onToken(context, 0, text, size, 0, size) : SQLITE_OK;

  auto& self = *reinterpret_cast<TGramTokenizer*>(tokenizer);
  self.Keys.Clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* const end = p + size;
  uint32_t before2 = NoPoint, before1 = NoPoint;  // the two points before, within the line
  while (p < end) {
    const uint32_t c = NextPoint(p, end);
    if (c == u'\n' || c == LibraryEntrySeparator) {
      before2 = before1 = NoPoint;
      continue;
    }
    // A piece of three seen before came with its last two and last one:
    // most pieces repeat, so most points cost one look-up instead of three.
    if (before2 == NoPoint || self.Keys.Insert(Key(before2, before1, c))) {
      self.Keys.Insert(Key(c));
      if (before1 != NoPoint) self.Keys.Insert(Key(before1, c));
    }
    before2 = before1;
    before1 = c;
  }
  for (uint64_t key : self.Keys.Keys()) {
    char token[12];
    char* tokenEnd = token;
    for (int shift = 0; shift < 63; shift += 21) {
      const uint32_t point = uint32_t((key >> shift) & NoPoint);
      if (point != NoPoint) tokenEnd = PutUtf8(tokenEnd, point);
    }
    const int rc = onToken(context, 0, token, int(tokenEnd - token), 0, 0);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

fts5_api* Fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  return api;
}

QString Quoted(QStringView piece) {
  QString quoted = piece.toString();
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

void RegisterLibraryGrams(sqlite3* db) {
  fts5_api* const api = Fts5Api(db);
  if (!api) throw std::runtime_error("SQLite was built without its full-text index (FTS5)");
  static fts5_tokenizer tokenizer{GramsCreate, GramsDelete, GramsTokenize};
  api->xCreateTokenizer(api, "quennel_grams", nullptr, &tokenizer, nullptr);
}

QString LibraryGramQuery(const QString& folded) {
  const QList<uint> points = folded.toUcs4();
  if (points.isEmpty()) return {};
  if (points.size() <= 3) return Quoted(folded);
  // Every distinct three-point piece; the index intersects their rows.
  QStringList pieces;
  QSet<QString> seen;
  for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
    const QString piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3);
    if (!seen.contains(piece)) {
      seen.insert(piece);
      pieces << Quoted(piece);
    }
  }
  return pieces.join(QStringLiteral(" AND "));
}
