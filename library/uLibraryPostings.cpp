// A segment is rows of (segment, gram, first run, runs): a gram's runs in
// parts small enough to lie in a page of their own table, each a varint per
// run, the first as it is, every other as the step from the one before.
#include "library/uLibraryPostings.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

// The bytes of a part at most: a few fit in one page of the table.
constexpr size_t PartBytes = 1536;

void PutNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += char(0x80 | (value & 0x7F));
    value >>= 7;
  }
  out += char(value);
}

[[noreturn]] void Damaged() { throw TLibraryError(SQLITE_CORRUPT, "The index of the library database is damaged"); }

// Reads the runs of a list one by one.
class TListReader {
public:
  explicit TListReader(QByteArrayView list)
      : FAt(reinterpret_cast<const unsigned char*>(list.data())), FEnd(FAt + list.size()) {}
  bool Next(int64_t& run) {
    if (FAt == FEnd) return false;
    uint64_t step = 0;
    for (int shift = 0;; shift += 7) {
      if (FAt == FEnd || shift > 63) Damaged();
      const unsigned char byte = *FAt++;
      step |= uint64_t(byte & 0x7F) << shift;
      if (byte < 0x80) break;
    }
    FRun += int64_t(step);
    run = FRun;
    return true;
  }

private:
  const unsigned char* FAt;
  const unsigned char* FEnd;
  int64_t FRun = 0;
};

int64_t Stored(TLibraryGram gram) { return int64_t(gram); }

// Writes a gram's runs (ascending) into parts of a segment.
class TPartWriter {
public:
  TPartWriter(TLibraryDb& db, int64_t segment)
      : FSegment(segment), FInsert(db, "INSERT INTO grams(segment, gram, first, runs) VALUES(?, ?, ?, ?)") {}
  void Begin(int64_t gram) {
    FGram = gram;
    FPart.clear();
  }
  void Add(int64_t run) {
    if (FPart.size() + 10 > PartBytes) End();
    if (FPart.empty()) FFirst = run;
    PutNumber(FPart, uint64_t(run - (FPart.empty() ? 0 : FLast)));
    FLast = run;
    ++FCount;
  }
  void End() {
    if (FPart.empty()) return;
    FInsert.Bind(1, FSegment).Bind(2, FGram).Bind(3, FFirst).BindBlob(4, QByteArrayView(FPart.data(), qsizetype(FPart.size())));
    FInsert.Run();
    FInsert.Reset();
    FPart.clear();
  }
  int64_t Count() const { return FCount; }

private:
  int64_t FSegment, FGram = 0, FFirst = 0, FLast = 0, FCount = 0;
  std::string FPart;
  TLibraryStmt FInsert;
};

}  // namespace

struct TLibraryPostingsWriter::TList {
  TLibraryGram Gram = 0;
  int64_t Last = 0;
  std::string Runs;
};

TLibraryPostingsWriter::TLibraryPostingsWriter(TLibraryDb& db) : FDb(db) {
  FSlots.assign(1 << 16, 0);
  FIndex.assign(1 << 16, 0);
  FShift = 64 - 16;
}

TLibraryPostingsWriter::~TLibraryPostingsWriter() = default;

void TLibraryPostingsWriter::Add(int64_t run, const std::vector<TLibraryGram>& grams) {
  // A segment holds its runs in order: one out of order starts the next.
  if (run <= FLastRun) Flush();
  FLastRun = run;
  for (TLibraryGram gram : grams) {
    size_t slot = size_t((gram * 0x9E3779B97F4A7C15ull) >> FShift);
    while (FSlots[slot] != gram && FSlots[slot] != 0) slot = (slot + 1) & (FSlots.size() - 1);
    if (FSlots[slot] == 0) {
      FSlots[slot] = gram;
      FIndex[slot] = uint32_t(FLists.size());
      FLists.push_back({gram, 0, {}});
      if (FLists.size() * 2 > FSlots.size()) {
        // Twice the room, every gram in its new place.
        const std::vector<uint64_t> oldSlots = std::move(FSlots);
        const std::vector<uint32_t> oldIndex = std::move(FIndex);
        FSlots.assign(oldSlots.size() * 2, 0);
        FIndex.assign(oldSlots.size() * 2, 0);
        --FShift;
        for (size_t i = 0; i < oldSlots.size(); ++i) {
          if (oldSlots[i] == 0) continue;
          size_t to = size_t((oldSlots[i] * 0x9E3779B97F4A7C15ull) >> FShift);
          while (FSlots[to] != 0) to = (to + 1) & (FSlots.size() - 1);
          FSlots[to] = oldSlots[i];
          FIndex[to] = oldIndex[i];
        }
        slot = size_t((gram * 0x9E3779B97F4A7C15ull) >> FShift);
        while (FSlots[slot] != gram) slot = (slot + 1) & (FSlots.size() - 1);
      }
    }
    TList& list = FLists[FIndex[slot]];
    PutNumber(list.Runs, uint64_t(run - list.Last));
    list.Last = run;
  }
  FPending += int64_t(grams.size());
}

void TLibraryPostingsWriter::Flush() {
  if (FLists.empty()) return;
  std::sort(FLists.begin(), FLists.end(), [](const TList& a, const TList& b) { return Stored(a.Gram) < Stored(b.Gram); });
  const int64_t segment = FDb.QueryInt("SELECT coalesce(max(id), 0) + 1 FROM segments");
  {
    TPartWriter parts(FDb, segment);
    for (const TList& list : FLists) {
      parts.Begin(Stored(list.Gram));
      TListReader reader(QByteArrayView(list.Runs.data(), qsizetype(list.Runs.size())));
      for (int64_t run; reader.Next(run);) parts.Add(run);
      parts.End();
    }
    TLibraryStmt(FDb, "INSERT INTO segments(id, postings) VALUES(?, ?)").Bind(1, segment).Bind(2, FPending).Run();
  }
  FLists.clear();
  std::fill(FSlots.begin(), FSlots.end(), 0);
  FPending = 0;
  FLastRun = -1;
  Join();
  const int64_t all = FDb.QueryInt("SELECT coalesce(sum(postings), 0) FROM segments");
  const int64_t dead = FDb.QueryInt("SELECT coalesce((SELECT CAST(value AS INTEGER) FROM meta WHERE key='dead'), 0)");
  if (dead > 0 && dead * 4 >= all) Purge();
}

void TLibraryPostingsWriter::Forget(int64_t postings) {
  if (postings <= 0) return;
  TLibraryStmt(FDb, "INSERT INTO meta(key, value) VALUES('dead', ?1) "
                    "ON CONFLICT(key) DO UPDATE SET value = CAST(value AS INTEGER) + ?1")
      .Bind(1, postings)
      .Run();
}

// Each segment a query visits costs it a look-up per gram: beyond a few,
// the two neighbours smallest together become one, the later one's parts
// moved into the earlier (their runs come after its own).
void TLibraryPostingsWriter::Join() {
  constexpr int64_t MaxSegments = 24;
  for (;;) {
    std::vector<std::pair<int64_t, int64_t>> segments;  // id, postings
    {
      TLibraryStmt all(FDb, "SELECT id, postings FROM segments ORDER BY id");
      while (all.Step()) segments.emplace_back(all.Int(0), all.Int(1));
    }
    if (int64_t(segments.size()) <= MaxSegments) return;
    size_t best = 0;
    for (size_t i = 1; i + 1 < segments.size(); ++i)
      if (segments[i].second + segments[i + 1].second < segments[best].second + segments[best + 1].second) best = i;
    const auto [into, intoSize] = segments[best];
    const auto [from, fromSize] = segments[best + 1];
    TLibraryStmt(FDb, "INSERT INTO grams(segment, gram, first, runs) "
                      "SELECT ?1, gram, first, runs FROM grams WHERE segment=?2")
        .Bind(1, into)
        .Bind(2, from)
        .Run();
    TLibraryStmt(FDb, "DELETE FROM grams WHERE segment=?").Bind(1, from).Run();
    TLibraryStmt(FDb, "DELETE FROM segments WHERE id=?").Bind(1, from).Run();
    TLibraryStmt(FDb, "UPDATE segments SET postings=? WHERE id=?").Bind(1, intoSize + fromSize).Bind(2, into).Run();
  }
}

// Writes the whole index again as one segment, without the runs of videos
// that are gone.
void TLibraryPostingsWriter::Purge() {
  std::vector<int64_t> live;
  {
    TLibraryStmt videos(FDb, "SELECT id FROM videos ORDER BY id");
    while (videos.Step()) live.push_back(videos.Int(0));
  }
  std::vector<int64_t> segments;
  {
    TLibraryStmt all(FDb, "SELECT id FROM segments ORDER BY id");
    while (all.Step()) segments.push_back(all.Int(0));
  }
  if (segments.empty()) return;
  const int64_t purged = segments.back() + 1;
  // Every segment's parts in gram order, side by side; a gram's runs are
  // its segments' parts in turn.
  std::vector<std::unique_ptr<TLibraryStmt>> cursors;
  std::vector<bool> isRow;
  for (int64_t segment : segments) {
    cursors.push_back(
        std::make_unique<TLibraryStmt>(FDb, "SELECT gram, runs FROM grams WHERE segment=? ORDER BY gram, first"));
    cursors.back()->Bind(1, segment);
    isRow.push_back(cursors.back()->Step());
  }
  TPartWriter parts(FDb, purged);
  std::vector<int64_t> runs;
  for (;;) {
    bool isAny = false;
    int64_t gram = 0;
    for (size_t i = 0; i < cursors.size(); ++i)
      if (isRow[i] && (!isAny || cursors[i]->Int(0) < gram)) gram = cursors[i]->Int(0), isAny = true;
    if (!isAny) break;
    runs.clear();
    for (size_t i = 0; i < cursors.size(); ++i)
      for (; isRow[i] && cursors[i]->Int(0) == gram; isRow[i] = cursors[i]->Step()) {
        TListReader reader(cursors[i]->Blob(1));
        for (int64_t run; reader.Next(run);)
          if (std::binary_search(live.begin(), live.end(), run >> LibraryEntryBits)) runs.push_back(run);
      }
    if (!std::is_sorted(runs.begin(), runs.end())) {
      std::sort(runs.begin(), runs.end());
      runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    }
    parts.Begin(gram);
    for (int64_t run : runs) parts.Add(run);
    parts.End();
  }
  cursors.clear();
  TLibraryStmt(FDb, "DELETE FROM grams WHERE segment<?").Bind(1, purged).Run();
  FDb.Exec("DELETE FROM segments");
  TLibraryStmt(FDb, "INSERT INTO segments(id, postings) VALUES(?, ?)").Bind(1, purged).Bind(2, parts.Count()).Run();
  FDb.Exec("DELETE FROM meta WHERE key='dead'");
}

namespace {

// One gram's runs: its segments in turn, each part decoded when it is
// reached. A part is found by the first run it holds: a far seek asks the
// table for the last part that begins at or before it.
class TGramRuns : public TLibraryRuns {
public:
  TGramRuns(TLibraryDb& db, const std::vector<int64_t>& segments, TLibraryGram gram)
      : FSegments(segments),
        FGram(Stored(gram)),
        FParts(db,
               "SELECT first, runs FROM grams WHERE segment=?1 AND gram=?2 AND "
               "first>=coalesce((SELECT max(first) FROM grams WHERE segment=?1 AND gram=?2 AND first<=?3), 0) "
               "ORDER BY first") {}

protected:
  bool Find(int64_t from, int64_t& run) override {
    for (;;) {
      if (FAt < FRuns.size() && FRuns.back() >= from) {
        FAt = size_t(std::lower_bound(FRuns.begin() + ptrdiff_t(FAt), FRuns.end(), from) - FRuns.begin());
        run = FRuns[FAt];
        return true;
      }
      // Past this part: the next one, unless from lies beyond it too.
      if (isPeeked && FPeekFirst > from) {
        Load();
        continue;
      }
      if (!Open(from)) return false;
    }
  }
  void Rewind() override {
    FSegment = 0;
    FRuns.clear();
    FAt = 0;
    isPeeked = false;
  }

private:
  // Stands at the part of a segment that holds the first run at or after
  // from, this segment or a later one.
  bool Open(int64_t from) {
    FNone.resize(FSegments.size(), false);
    for (; FSegment < FSegments.size(); ++FSegment) {
      if (FNone[FSegment]) continue;
      FParts.Reset();
      FParts.Bind(1, FSegments[FSegment]).Bind(2, FGram).Bind(3, from);
      Peek();
      if (!isPeeked) {
        // No part of it in this segment at all: not asked again after a
        // rewind.
        FNone[FSegment] = true;
        continue;
      }
      Load();
      if (FRuns.back() >= from) return true;
      // The part that begins at or before from ends before it: the next.
      if (isPeeked) {
        Load();
        return true;
      }
    }
    return false;
  }
  void Peek() {
    isPeeked = FParts.Step();
    FPeekFirst = isPeeked ? FParts.Int(0) : 0;
  }
  void Load() {
    FRuns.clear();
    TListReader reader(FParts.Blob(1));
    for (int64_t run; reader.Next(run);) FRuns.push_back(run);
    if (FRuns.empty()) Damaged();
    FAt = 0;
    Peek();
  }

  const std::vector<int64_t>& FSegments;
  const int64_t FGram;
  TLibraryStmt FParts;
  size_t FSegment = 0;
  bool isPeeked = false;
  int64_t FPeekFirst = 0;
  std::vector<int64_t> FRuns;  // of the part loaded
  size_t FAt = 0;
  std::vector<bool> FNone;  // segments that hold no run of the gram
};

// Any of some grams' runs.
class TAnyRuns : public TLibraryRuns {
public:
  explicit TAnyRuns(std::vector<std::unique_ptr<TLibraryRuns>> all) : FAll(std::move(all)), FHeads(FAll.size(), -1) {}

protected:
  bool Find(int64_t from, int64_t& run) override {
    bool isAny = false;
    for (size_t i = 0; i < FAll.size(); ++i) {
      if (FHeads[i] == End) continue;
      if (FHeads[i] < from && !FAll[i]->Seek(from, FHeads[i])) FHeads[i] = End;
      if (FHeads[i] != End && (!isAny || FHeads[i] < run)) run = FHeads[i], isAny = true;
    }
    return isAny;
  }
  void Rewind() override { std::fill(FHeads.begin(), FHeads.end(), -1); }

private:
  static constexpr int64_t End = std::numeric_limits<int64_t>::max();
  std::vector<std::unique_ptr<TLibraryRuns>> FAll;
  std::vector<int64_t> FHeads;  // where each stands; -1: nowhere yet
};

// The runs every one of some holds: the first leads, the others follow.
class TEveryRuns : public TLibraryRuns {
public:
  explicit TEveryRuns(std::vector<std::unique_ptr<TLibraryRuns>> all) : FAll(std::move(all)) {}

protected:
  bool Find(int64_t from, int64_t& run) override {
    int64_t candidate = from;
    for (size_t i = 0, agreed = 0; agreed < FAll.size(); i = (i + 1) % FAll.size()) {
      int64_t at = 0;
      if (!FAll[i]->Seek(candidate, at)) return false;
      agreed = at == candidate ? agreed + 1 : 1;
      candidate = at;
    }
    run = candidate;
    return true;
  }
  void Rewind() override {}

private:
  std::vector<std::unique_ptr<TLibraryRuns>> FAll;
};

}  // namespace

bool TLibraryRuns::Seek(int64_t from, int64_t& run) {
  // Between the last asked and its answer, the answer stands.
  if (isAsked && from >= FFrom && (!isFound || from <= FRun)) {
    run = FRun;
    return isFound;
  }
  if (isAsked && from < FFrom) Rewind();
  isAsked = true;
  FFrom = from;
  isFound = Find(from, FRun);
  run = FRun;
  return isFound;
}

TLibraryPostingsReader::TLibraryPostingsReader(TLibraryDb& db) : FDb(db) {
  TLibraryStmt all(FDb, "SELECT id FROM segments ORDER BY id");
  while (all.Step()) FSegments.push_back(all.Int(0));
  // Up to a few hundred parts: enough to tell a rare gram from a common one.
  FSize = std::make_unique<TLibraryStmt>(FDb, "SELECT sum(length(runs)) FROM (SELECT runs FROM grams WHERE segment IN "
                                              "(SELECT id FROM segments) AND gram=? LIMIT 256)");
}

TLibraryPostingsReader::~TLibraryPostingsReader() = default;

std::unique_ptr<TLibraryRuns> TLibraryPostingsReader::Runs(const std::vector<std::vector<TLibraryGram>>& groups) {
  std::vector<std::unique_ptr<TLibraryRuns>> every;
  for (const std::vector<TLibraryGram>& group : groups) {
    std::vector<std::unique_ptr<TLibraryRuns>> any;
    for (TLibraryGram gram : group) any.push_back(std::make_unique<TGramRuns>(FDb, FSegments, gram));
    every.push_back(any.size() == 1 ? std::move(any[0]) : std::make_unique<TAnyRuns>(std::move(any)));
  }
  return every.size() == 1 ? std::move(every[0]) : std::make_unique<TEveryRuns>(std::move(every));
}

int64_t TLibraryPostingsReader::Estimate(const std::vector<TLibraryGram>& grams) {
  int64_t bytes = 0;
  for (TLibraryGram gram : grams) {
    FSize->Bind(1, Stored(gram));
    if (FSize->Step()) bytes += FSize->Int(0);
    FSize->Reset();
  }
  return bytes;
}
