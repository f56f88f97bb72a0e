// The index names the runs of entries that may match (uLibraryGrams.h); each
// is read, and its entries are checked: plain text by the folded text it
// keeps, a regular expression first by the literal text every match
// holds, then by PCRE2 on the entry as it is. A pattern that holds nothing
// the index knows reads every run of the scope.
#include "library/uLibrarySearch.h"

#include "library/uLibraryBlocks.h"
#include "library/uLibraryChunks.h"
#include "library/uLibraryFiles.h"
#include "library/uLibraryGrams.h"
#include "library/uLibraryPattern.h"
#include "library/uLibraryPostings.h"
#include "library/uLibraryScope.h"
#include "subtitles/uSrtRegex.h"
#include "subtitles/uTextFold.h"

#include <sqlite3.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <optional>
#include <thread>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct TVideo {
  int64_t Id;
  QByteArray File;
  mutable QString Shown = {};  // made when a hit needs it
  const QString& Path() const {
    if (Shown.isNull()) Shown = LibraryShownPath(File);
    return Shown;
  }
};

// The videos of the scope, sorted by path (their bytes, as the database's
// index of them sorts them).
std::vector<TVideo> ScopeVideos(TLibraryDb& db, const QList<QByteArray>& scope) {
  std::vector<TVideo> videos;
  auto add = [&](const TLibraryStmt& row) { videos.push_back({row.Int(0), row.Bytes(1)}); };
  if (scope.isEmpty()) {
    TLibraryStmt all(db, "SELECT id, path FROM videos ORDER BY path");
    while (all.Step()) add(all);
    return videos;
  }
  TLibraryStmt under(db, "SELECT id, path FROM videos WHERE path=?1 OR (path>=?2 AND path<?3) ORDER BY path");
  for (const QByteArray& root : scope) {
    const TLibraryScope range(root);
    under.Bind(1, range.Path).Bind(2, range.From).Bind(3, range.To);
    while (under.Step()) add(under);
    under.Reset();
  }
  if (scope.size() > 1) {
    std::sort(videos.begin(), videos.end(), [](const TVideo& a, const TVideo& b) { return a.File < b.File; });
    videos.erase(std::unique(videos.begin(), videos.end(), [](const TVideo& a, const TVideo& b) { return a.Id == b.Id; }),
                 videos.end());
  }
  return videos;
}

// string_view::find stops at every occurrence of the needle's first byte,
// and glibc's memmem costs a setup at every call: a common word, found again
// and again, is looked for sixteen places at a time, by its first and last
// bytes, and only where both are is the rest compared.
size_t Find(std::string_view text, std::string_view needle, size_t from) {
  const size_t size = needle.size();
  if (size < 2) return text.find(needle, from);
  if (from > text.size() || text.size() - from < size) return std::string_view::npos;
  const char* const data = text.data();
  const size_t last = text.size() - size;  // the last place it can start
  size_t at = from;
#ifdef __SSE2__
  const __m128i first = _mm_set1_epi8(needle[0]), final = _mm_set1_epi8(needle[size - 1]);
  for (; at + 15 <= last; at += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + size - 1));
    for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
         mask; mask &= mask - 1) {
      const size_t k = at + size_t(std::countr_zero(mask));
      if (size <= 3 ? data[k + 1] == needle[1] : std::memcmp(data + k + 1, needle.data() + 1, size - 2) == 0) return k;
    }
  }
#endif
  for (; at <= last; ++at)
    if (data[at] == needle[0] && std::memcmp(data + at + 1, needle.data() + 1, size - 1) == 0) return at;
  return std::string_view::npos;
}

// The text a regular expression sees: each line followed by CR LF, as in
// the entries of a loaded file.
QString SubStrOf(const QString& text) {
  QString subStr = text;
  subStr.replace(u'\n', QStringLiteral("\r\n"));
  return subStr + QStringLiteral("\r\n");
}

// What a query looks for, and how the index narrows it.
struct TPlan {
  bool isValid = false;
  QString Needle;                    // plain: the folded text
  std::unique_ptr<TSrtRegex> Regex;  // a regular expression
  std::vector<std::string> Texts;    // folded texts (UTF-8) an entry must hold, the longest first
  std::vector<std::vector<TLibraryGram>> Groups;  // what a run must hold; none: every run is read

  explicit TPlan(const TLibraryQuery& query) {
    if (!query.isRegEx) {
      Needle = FoldText(query.Text);
      // Nothing matches across the lines of an entry.
      isValid = !Needle.isEmpty() && !Needle.contains(u'\n') && !Needle.contains(LibraryEntrySeparator);
      if (!isValid) return;
      Texts = {Needle.toStdString()};
      Groups = LibraryGramGroups(LibraryPlainPiece(Needle));
      return;
    }
    if (query.Text.isEmpty()) return;
    Regex = std::make_unique<TSrtRegex>(query.Text);
    isValid = Regex->isValid();
    if (!isValid) return;
    for (const TGramPiece& piece : LibraryPatternPieces(query.Text)) {
      for (std::vector<TLibraryGram>& group : LibraryGramGroups(piece))
        if (std::find(Groups.begin(), Groups.end(), group) == Groups.end()) Groups.push_back(std::move(group));
      for (const QString& text : LibraryPieceTexts(piece))
        if (std::find(Texts.begin(), Texts.end(), text.toStdString()) == Texts.end()) Texts.push_back(text.toStdString());
    }
    std::stable_sort(Texts.begin(), Texts.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  }
};

// What the walk says after an entry.
enum class TNext { More, NextVideo, Stop };

class TSearch {
public:
  // The videos of the scope, or those of another search of the same query
  // in the same state of the database (read only: Path is not asked).
  TSearch(TLibraryDb& db, const TLibraryQuery& query, bool isTextWanted = true,
          const std::vector<TVideo>* videos = nullptr)
      : TSearch(db, TPlan(query), query.Scope, isTextWanted, videos) {}
  // The same with the query's plan made already.
  TSearch(TLibraryDb& db, TPlan plan, const QList<QByteArray>& scope, bool isTextWanted,
          const std::vector<TVideo>* videos = nullptr)
      : FDb(db), FPlan(std::move(plan)), isTextWanted(isTextWanted),
        FOwnVideos(videos ? std::vector<TVideo>() : ScopeVideos(db, scope)), FVideos(videos ? *videos : FOwnVideos),
        FChunk(db, "SELECT id, data FROM chunks WHERE id>=? ORDER BY id") {}

  const std::vector<TVideo>& Videos() const { return FVideos; }
  // Runs read so far: how much the walks cost.
  int64_t RunsRead() const { return FRunsRead; }

  // Calls onEntry for every matching entry of the videos from to to, in
  // result order, with where in its text a regular expression matched
  // (plain text: found again by Hit).
  void Walk(const std::function<TNext(size_t video, const TLibraryEntry& entry, qsizetype begin, qsizetype end)>& onEntry,
            size_t from = 0, size_t to = std::numeric_limits<size_t>::max()) {
    to = std::min(to, FVideos.size());
    if (!FPlan.isValid || from >= to || isNothing) return;
    FOnEntry = &onEntry;
    if (FPlan.Groups.empty()) {
      WalkEverything(from, to);
      return;
    }
    // Made on the first walk; a later one seeks on from where it stands.
    if (!FRuns) {
      FIndex = std::make_unique<TLibraryPostingsReader>(FDb);
      FRuns = Candidates(*FIndex);
      if (!FRuns) {
        isNothing = true;
        return;
      }
    }
    WalkIndexed(*FRuns, from, to);
  }

  // The hit of an entry Walk gave.
  TLibraryHit Hit(size_t video, const TLibraryEntry& entry, qsizetype begin, qsizetype end, bool isMatchWanted) const {
    TLibraryHit hit;
    hit.File = FVideos[video].File;
    hit.Path = FVideos[video].Path();
    hit.StartMs = entry.StartMs;
    hit.EndMs = entry.EndMs;
    hit.Text = LibraryEntryText(entry.Text);
    if (isMatchWanted && FPlan.Regex) {
      hit.MatchBegin = begin;
      hit.MatchEnd = end;
    } else if (isMatchWanted) {
      std::vector<int32_t> source;
      const qsizetype at = std::max<qsizetype>(FoldText(hit.Text, &source).indexOf(FPlan.Needle), 0);
      std::tie(hit.MatchBegin, hit.MatchEnd) = FoldedToSource(source, at, at + FPlan.Needle.size());
    }
    return hit;
  }

private:
  // The runs that may match: of what a run must hold, the part that
  // narrows most leads, with what narrows nearly as much. A part found in
  // nearly every run (a common word's pieces) would only cost time to read:
  // the runs it would leave out are checked anyway.
  std::unique_ptr<TLibraryRuns> Candidates(TLibraryPostingsReader& index) {
    if (FPlan.Groups.size() == 1) return index.Runs(FPlan.Groups);
    std::vector<std::pair<int64_t, size_t>> sized;
    for (size_t i = 0; i < FPlan.Groups.size(); ++i) {
      const int64_t size = index.Estimate(FPlan.Groups[i]);
      if (size == 0) return nullptr;  // nothing can match
      sized.emplace_back(size, i);
    }
    std::stable_sort(sized.begin(), sized.end());
    std::vector<std::vector<TLibraryGram>> chosen;
    for (size_t k = 0; k < sized.size() && k < 6 && sized[k].first <= sized[0].first * 16; ++k)
      chosen.push_back(FPlan.Groups[sized[k].second]);
    return index.Runs(chosen);
  }

  // The videos in path order, each one's runs in turn: the index reads on
  // from one video to the next when they were written in path order, and
  // seeks back for one written later.
  void WalkIndexed(TLibraryRuns& runs, size_t from, size_t to) {
    for (size_t video = from; video < to; ++video) {
      const int64_t first = FVideos[video].Id << LibraryEntryBits, last = first + LibraryMaxEntries - 1;
      for (int64_t run = first; runs.Seek(run, run) && run <= last; ++run) {
        const TNext result = Chunk(video, run);
        if (result == TNext::Stop) return;
        if (result == TNext::NextVideo) break;
      }
    }
  }

  void WalkEverything(size_t from, size_t to) {
    if (!FEvery) FEvery = std::make_unique<TLibraryStmt>(FDb, "SELECT id, data FROM chunks WHERE id BETWEEN ? AND ?");
    TLibraryStmt& chunks = *FEvery;
    for (size_t video = from; video < to; ++video) {
      const int64_t first = FVideos[video].Id << LibraryEntryBits;
      chunks.Bind(1, first).Bind(2, first + LibraryMaxEntries - 1);
      TNext next = TNext::More;
      while (next == TNext::More && chunks.Step()) next = Entries(video, chunks.Blob(1));
      chunks.Reset();
      if (next == TNext::Stop) return;
    }
  }

  // The runs a query reads come in order of their ids, a common word's one
  // after the other: the cursor steps on to the next run instead of seeking
  // it (a step reads the run it passes).
  TNext Chunk(size_t video, int64_t id) {
    if (!isAt || FAt > id || id - FAt > LibraryChunkEntries) {
      FChunk.Reset();
      FChunk.Bind(1, id);
      Advance();
    }
    while (isAt && FAt < id) Advance();
    // A run the index names but the table lacks was taken out meanwhile.
    if (!isAt || FAt != id) return TNext::More;
    return Entries(video, FChunk.Blob(1));
  }
  void Advance() {
    isAt = FChunk.Step();
    FAt = isAt ? FChunk.Int(0) : 0;
  }

  // Checks the entries of one run.
  TNext Entries(size_t video, QByteArrayView blob) {
    ++FRunsRead;
    FRun.Read(blob);
    auto check = [&](size_t i) -> TNext {
      const TLibraryEntry entry = FRun.Entry(i, isTextWanted || FPlan.Regex);
      if (!FPlan.Regex) return (*FOnEntry)(video, entry, 0, 0);
      const QString text = LibraryEntryText(entry.Text);
      const QString subStr = SubStrOf(text);
      if (FPlan.Regex->Match(subStr) <= 0) return TNext::More;
      // Positions in the CR LF form, taken back to the line-feed form.
      auto back = [&](size_t at) {
        return std::min(qsizetype(at) - subStr.first(qsizetype(at)).count(u'\r'), text.size());
      };
      const auto [begin, end] = FPlan.Regex->Range();
      return (*FOnEntry)(video, entry, back(begin), back(end));
    };
    if (FPlan.Texts.empty()) {
      for (size_t i = 0; i < FRun.size(); ++i)
        if (const TNext next = check(i); next != TNext::More) return next;
      return TNext::More;
    }
    // The entries that hold the longest text, then the others.
    const std::string_view folded = FRun.Folded();
    const std::vector<size_t>& starts = FRun.Starts();
    const std::string_view key = FPlan.Texts[0];
    size_t entry = 0;
    for (size_t at = Find(folded, key, 0); at != std::string_view::npos; at = Find(folded, key, at)) {
      while (entry + 1 < starts.size() && starts[entry + 1] <= at) ++entry;
      const size_t end = entry + 1 < starts.size() ? starts[entry + 1] : folded.size();
      const std::string_view text = folded.substr(starts[entry], end - starts[entry]);
      bool isAll = true;
      for (size_t k = 1; isAll && k < FPlan.Texts.size(); ++k) isAll = text.find(FPlan.Texts[k]) != std::string_view::npos;
      if (isAll)
        if (const TNext next = check(entry); next != TNext::More) return next;
      // One hit per entry: go on after its end.
      at = end;
    }
    return TNext::More;
  }

  TLibraryDb& FDb;
  const TPlan FPlan;
  const bool isTextWanted;  // with every entry it hands out
  const std::vector<TVideo> FOwnVideos;
  const std::vector<TVideo>& FVideos;
  std::unique_ptr<TLibraryPostingsReader> FIndex;
  std::unique_ptr<TLibraryRuns> FRuns;  // the candidates, read by FIndex
  bool isNothing = false;  // the index says that nothing matches
  std::unique_ptr<TLibraryStmt> FEvery;  // every run of a video
  int64_t FRunsRead = 0;
  TLibraryStmt FChunk;  // the run the walk stands at
  bool isAt = false;
  int64_t FAt = 0;
  TLibraryChunk FRun;  // being checked
  const std::function<TNext(size_t, const TLibraryEntry&, qsizetype, qsizetype)>* FOnEntry = nullptr;
};

// Runs work in a read transaction: the results come from one state of the
// database even while another process writes to it. Within one already
// (a search asked from another's callback), in that one.
template <typename TWork>
void Reading(TLibraryDb& db, TWork&& work) {
  if (!sqlite3_get_autocommit(db.Handle())) {
    work();
    return;
  }
  db.Exec("BEGIN");
  try {
    work();
    db.Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace

QString LibraryQueryError(const TLibraryQuery& query) {
  if (!query.isRegEx) return {};
  if (query.Text.isEmpty()) return QStringLiteral("the regular expression is empty");
  const TSrtRegex pattern(query.Text);
  if (pattern.isValid()) return {};
  return QStringLiteral("error in the regular expression at offset %1: %2")
      .arg(pattern.ErrorOffset())
      .arg(TSrtRegex::ErrorText(pattern.ErrorCode()));
}

bool isLibraryQueryIndexed(const TLibraryQuery& query) {
  const TPlan plan(query);
  return plan.isValid && !plan.Groups.empty();
}

int64_t SearchLibrary(TLibraryDb& db, const TLibraryQuery& query,
                      const std::function<bool(const TLibraryHit&)>& onHit, int64_t skip, bool isMatchWanted) {
  int64_t count = 0;
  Reading(db, [&] {
    TSearch search(db, query);
    search.Walk([&](size_t video, const TLibraryEntry& entry, qsizetype begin, qsizetype end) {
      if (++count <= skip) return TNext::More;
      return onHit(search.Hit(video, entry, begin, end, isMatchWanted)) ? TNext::More : TNext::Stop;
    });
  });
  return count;
}

int64_t SearchLibraryStored(TLibraryDb& db, const TLibraryQuery& query,
                            const std::function<bool(const TLibraryStoredHit&)>& onHit, bool isTextWanted) {
  int64_t count = 0;
  Reading(db, [&] {
    TSearch search(db, query, isTextWanted);
    search.Walk([&](size_t video, const TLibraryEntry& entry, qsizetype, qsizetype) {
      ++count;
      return onHit({search.Videos()[video].File, entry.StartMs, entry.EndMs, entry.Text, entry.Folded, entry.Patch})
                 ? TNext::More
                 : TNext::Stop;
    });
  });
  return count;
}

namespace {

// Whether a query may read enough of the library for a second thread to
// pay: it reads every run, or its rarest part is in many.
bool isHelpWorth(TLibraryDb& db, const TPlan& plan, int64_t estimate) {
  if (!plan.isValid) return false;
  if (plan.Groups.empty()) return true;
  // Any part that is rare makes the query small: asked no further.
  TLibraryPostingsReader index(db);
  return std::all_of(plan.Groups.begin(), plan.Groups.end(),
                     [&](const std::vector<TLibraryGram>& group) { return index.Estimate(group) >= estimate; });
}

// A second connection, to read the same state of the database as db's read
// that begins after this is made: SQLite cannot be told which state to
// read, but the version of the file taken before db's read began and again
// after this one's began tells whether anything changed in between.
class THelperDb {
public:
  explicit THelperDb(TLibraryDb& db) {
    try {
      FDb = std::make_unique<TLibraryDb>(db, TLibraryDb::TReader{});
      FVersion = FDb->QueryInt("PRAGMA data_version");
    } catch (const TLibraryError&) {
      FDb.reset();
    }
  }
  // Once db's read began: this one's begins too; null (one thread does it
  // all) when another connection changed the file since this was made.
  TLibraryDb* Begin() {
    if (!FDb) return nullptr;
    try {
      FDb->Exec("BEGIN");
      if (FDb->QueryInt("PRAGMA data_version") != FVersion) FDb.reset();
    } catch (const TLibraryError&) {
      FDb.reset();
    }
    return FDb.get();
  }

private:
  std::unique_ptr<TLibraryDb> FDb;
  int64_t FVersion = 0;
};

// Writes the hits of one block of videos into text, calling onHit after
// each; returns their number.
template <typename TOnHit>
int64_t WriteBlock(TSearch& search, const TLibraryHitWriter& write, TLibraryText& text, size_t block, size_t perBlock,
                   TOnHit&& onHit) {
  const std::vector<TVideo>& videos = search.Videos();
  int64_t hits = 0;
  search.Walk([&](size_t video, const TLibraryEntry& entry, qsizetype, qsizetype) {
    write(text, {videos[video].File, entry.StartMs, entry.EndMs, entry.Text, entry.Folded, entry.Patch});
    ++hits;
    onHit();
    return TNext::More;
  }, block * perBlock, (block + 1) * perBlock);
  return hits;
}
int64_t WriteBlock(TSearch& search, const TLibraryHitWriter& write, TLibraryText& text, size_t block, size_t perBlock) {
  return WriteBlock(search, write, text, block, perBlock, [] {});
}

// The helper's part: the blocks it takes, until there are none.
void Help(TSearch& search, const TLibraryHitWriter& write, TLibraryBlocks& shared, size_t perBlock) {
  size_t block = 0;
  std::unique_ptr<TLibraryText> text;
  while (shared.Take(block, text)) {
    const int64_t hits = WriteBlock(search, write, *text, block, perBlock);
    shared.Put(block, std::move(text), hits);
  }
}

// The owner's part: its blocks, and every block handed out in order.
int64_t HandOut(TSearch& search, const TLibraryHitWriter& write, TLibraryBlocks& shared, size_t perBlock,
                const std::function<void(std::string_view text, int64_t hits)>& onText) {
  int64_t count = 0;
  shared.Run([&](size_t block, TLibraryText& text) { return WriteBlock(search, write, text, block, perBlock); },
             [&](std::string_view text, int64_t hits) {
               count += hits;
               onText(text, hits);
             });
  return count;
}

// A helper thread, stopped and waited for however the work ends.
class THelperThread {
public:
  THelperThread(TLibraryBlocks& shared, std::function<void()> work)
      : FShared(shared), FThread([this, work = std::move(work)] {
          try {
            work();
          } catch (...) {
            FShared.Fail(std::current_exception());
          }
        }) {}
  ~THelperThread() {
    FShared.Stop();
    FThread.join();
  }

private:
  TLibraryBlocks& FShared;
  std::thread FThread;
};

// With first to run meanwhile (bringing the database up to date), the
// helper begins at once, reading the database as it was: none when that
// was of no use (first changed what the query reads, or another
// connection changed the database), the hits are then still to be found.
std::optional<int64_t> WriteWithHeadStart(TLibraryDb& db, const TLibraryQuery& query,
                                          const std::function<TLibraryHitWriter()>& makeWriter,
                                          const std::function<void(std::string_view text, int64_t hits)>& onText,
                                          const TLibrarySharing& sharing, const std::function<bool()>& first) {
  // Taken before the helper's read begins: the same once the first one's
  // read begins, nothing but first changed the database in between.
  const int64_t version = db.QueryInt("PRAGMA data_version");
  const size_t perBlock = std::max<size_t>(sharing.BlockVideos, 1);
  TLibraryBlocks shared(0, TLibraryBlocks::Unknown, TLibraryBlocks::MaxWindow);
  std::unique_ptr<TLibraryDb> other;
  std::vector<TVideo> videos;  // told with the count
  const TLibraryHitWriter helperWrite = makeWriter();
  std::optional<THelperThread> helper;
  helper.emplace(shared, [&] {
    other = std::make_unique<TLibraryDb>(db, TLibraryDb::TReader{});
    other->Exec("BEGIN");
    videos = ScopeVideos(*other, query.Scope);
    {
      TSearch helping(*other, query, false, &videos);
      shared.SetCount((videos.size() + perBlock - 1) / perBlock);
      Help(helping, helperWrite, shared, perBlock);
    }
    // Done: the state it read is not held any longer (the update may write
    // much, which the log could otherwise not give back).
    other.reset();
  });
  const bool isChanged = first();
  std::optional<int64_t> count;
  Reading(db, [&] {
    if (isChanged || db.QueryInt("PRAGMA data_version") != version || !shared.CountKnown()) return;
    TSearch search(db, query, false, &videos);
    shared.SetWindow(TLibraryBlocks::Window);
    count = HandOut(search, makeWriter(), shared, perBlock, onText);
  });
  return count;
}

}  // namespace

int64_t WriteLibraryHits(TLibraryDb& db, const TLibraryQuery& query, const std::function<TLibraryHitWriter()>& makeWriter,
                         const std::function<void(std::string_view text, int64_t hits)>& onText,
                         const TLibrarySharing& sharing, const std::function<bool()>& first) {
  const bool isOuter = sqlite3_get_autocommit(db.Handle());
  if (first && !isOuter) {
    first();
  } else if (first) {
    if (const std::optional<int64_t> count = WriteWithHeadStart(db, query, makeWriter, onText, sharing, first))
      return *count;
  }
  // The second connection is opened before the first one's read begins.
  std::optional<THelperDb> helper;
  TPlan plan(query);
  if (isOuter && isHelpWorth(db, plan, sharing.Estimate)) helper.emplace(db);
  int64_t count = 0;
  Reading(db, [&] {
    TSearch search(db, std::move(plan), query.Scope, false);
    TLibraryDb* const other = helper ? helper->Begin() : nullptr;
    const size_t perBlock = other ? std::max<size_t>(sharing.BlockVideos, 1) : std::max<size_t>(search.Videos().size(), 1);
    const size_t blocks = (search.Videos().size() + perBlock - 1) / perBlock;
    // Alone at first, handing the text out as it grows; a helper joins in
    // once the walk turns out long.
    const TLibraryHitWriter write = makeWriter();
    TLibraryText text;
    int64_t pending = 0;
    auto onHit = [&] {
      ++pending;
      if (text.isFull()) {
        onText(text.View(), pending);
        text.clear();
        pending = 0;
      }
    };
    size_t block = 0;
    while (block < blocks) {
      count += WriteBlock(search, write, text, block++, perBlock, onHit);
      if (other && search.RunsRead() >= sharing.RunsAlone && blocks - block >= 2) break;
    }
    if (text.size() > 0) onText(text.View(), pending);
    if (block >= blocks) return;
    TLibraryBlocks shared(block, blocks);
    const TLibraryHitWriter helperWrite = makeWriter();
    const THelperThread helping(shared, [&] {
      TSearch second(*other, query, false, &search.Videos());
      Help(second, helperWrite, shared, perBlock);
    });
    count += HandOut(search, write, shared, perBlock, onText);
  });
  return count;
}

int64_t CountLibrary(TLibraryDb& db, const TLibraryQuery& query, int64_t limit,
                     const std::function<void(const QByteArray& file, int64_t count)>& onVideo) {
  if (limit <= 0) return 0;
  int64_t count = 0;
  Reading(db, [&] {
    // Counted, not read: the texts are not restored.
    TSearch search(db, query, false);
    size_t current = 0;
    int64_t inVideo = 0;
    search.Walk([&](size_t video, const TLibraryEntry&, qsizetype, qsizetype) {
      if (video != current) {
        if (onVideo && inVideo > 0) onVideo(search.Videos()[current].File, inVideo);
        current = video;
        inVideo = 0;
      }
      ++inVideo;
      return ++count < limit ? TNext::More : TNext::Stop;
    });
    if (onVideo && inVideo > 0 && count < limit) onVideo(search.Videos()[current].File, inVideo);
  });
  return count;
}

void SearchLibraryVideos(TLibraryDb& db, const TLibraryQuery& query, int perVideo, int64_t budget,
                         const std::function<bool(TLibraryVideoHits&)>& onVideo) {
  Reading(db, [&] {
    TSearch search(db, query);
    int64_t listed = 0;
    size_t current = 0;
    int wanted = 0;
    TLibraryVideoHits group;
    // The group ends when the walk moves on: all its hits seen, or one more
    // than it lists.
    auto deliver = [&](bool isComplete) {
      if (group.Hits.empty()) return true;
      group.isComplete = isComplete;
      listed += int64_t(group.Hits.size());
      const bool isMore = onVideo(group);
      group = {};
      return isMore;
    };
    bool isStopped = false;
    search.Walk([&](size_t video, const TLibraryEntry& entry, qsizetype begin, qsizetype end) {
      if (video != current || group.Hits.empty()) {
        if (!deliver(true)) return isStopped = true, TNext::Stop;
        current = video;
        wanted = listed < budget ? std::max(perVideo, 1) : 1;
        group.File = search.Videos()[video].File;
        group.Path = search.Videos()[video].Path();
      }
      if (int(group.Hits.size()) >= wanted) {
        if (!deliver(false)) return isStopped = true, TNext::Stop;
        return TNext::NextVideo;
      }
      group.Hits.push_back(search.Hit(video, entry, begin, end, true));
      return TNext::More;
    });
    if (!isStopped) deliver(true);
  });
}
