// Plain text: the index names the runs of entries that hold every piece of
// the folded text, and each entry of those runs is folded and checked.
// Regular expressions: every entry of the scope goes through PCRE2, as the
// search in one file does.
#include "library/uLibrarySearch.h"

#include "library/uLibraryGrams.h"
#include "library/uLibraryScope.h"
#include "subtitles/uSrtRegex.h"
#include "subtitles/uTextFold.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

struct TVideo {
  int64_t Id;
  QString Path;
};

// The videos of the scope, sorted by path.
std::vector<TVideo> ScopeVideos(TLibraryDb& db, const QStringList& scope) {
  std::vector<TVideo> videos;
  if (scope.isEmpty()) {
    TLibraryStmt all(db, "SELECT id, path FROM videos");
    while (all.Step()) videos.push_back({all.Int(0), all.Text(1)});
  } else {
    TLibraryStmt under(db, "SELECT id, path FROM videos WHERE path=?1 OR (path>=?2 AND path<?3)");
    for (const QString& root : scope) {
      const TLibraryScope range(root);
      under.Bind(1, range.Path).Bind(2, range.From).Bind(3, range.To);
      while (under.Step()) videos.push_back({under.Int(0), under.Text(1)});
      under.Reset();
    }
  }
  // QString's order is UTF-16's, which is the order of code points except
  // beyond the BMP; paths compare the way people read them either way.
  std::sort(videos.begin(), videos.end(), [](const TVideo& a, const TVideo& b) { return a.Path < b.Path; });
  videos.erase(std::unique(videos.begin(), videos.end(), [](const TVideo& a, const TVideo& b) { return a.Id == b.Id; }),
               videos.end());
  return videos;
}

// The text a regular expression sees: each line followed by CR LF, as in
// the entries of a loaded file.
QString SubStrOf(const QString& text) {
  QString subStr = text;
  subStr.replace(u'\n', QStringLiteral("\r\n"));
  return subStr + QStringLiteral("\r\n");
}

class TSearch {
public:
  TSearch(TLibraryDb& db, const std::function<bool(const TLibraryHit&)>& onHit)
      : FDb(db), FOnHit(onHit), FEntries(db, "SELECT start_ms, end_ms, text FROM entries WHERE id BETWEEN ? AND ?") {}

  int64_t Plain(const std::vector<TVideo>& videos, const QString& text) {
    const QString needle = FoldText(text);
    if (needle.isEmpty()) return 0;
    std::unordered_map<int64_t, size_t> rank;
    for (size_t i = 0; i < videos.size(); ++i) rank.emplace(videos[i].Id, i);
    // The runs that may match, in the order of the results.
    std::vector<std::pair<size_t, int64_t>> runs;
    TLibraryStmt candidates(FDb, "SELECT rowid FROM grams WHERE grams MATCH ?");
    candidates.Bind(1, LibraryGramQuery(needle));
    while (candidates.Step()) {
      const int64_t run = candidates.Int(0);
      const auto video = rank.find(run >> LibraryEntryBits);
      if (video != rank.end()) runs.emplace_back(video->second, run);
    }
    std::sort(runs.begin(), runs.end());
    std::vector<int32_t> source;
    for (const auto& [video, run] : runs) {
      const bool isMore = Entries(videos[video].Path, run, run + LibraryChunkEntries - 1, [&](TLibraryHit& hit) {
        const QString folded = FoldText(hit.Text, &source);
        const qsizetype at = folded.indexOf(needle);
        if (at < 0) return false;
        std::tie(hit.MatchBegin, hit.MatchEnd) = FoldedToSource(source, at, at + needle.size());
        return true;
      });
      if (!isMore) break;
    }
    return FCount;
  }

  int64_t RegEx(const std::vector<TVideo>& videos, const TSrtRegex& pattern) {
    for (const TVideo& video : videos) {
      const int64_t first = video.Id << LibraryEntryBits;
      const bool isMore = Entries(video.Path, first, first + LibraryMaxEntries - 1, [&](TLibraryHit& hit) {
        const QString subStr = SubStrOf(hit.Text);
        if (pattern.Match(subStr) <= 0) return false;
        // Positions in the CR LF form, taken back to the line-feed form.
        auto back = [&](qsizetype at) { return at - subStr.first(at).count(u'\r'); };
        const auto [begin, end] = pattern.Range();
        hit.MatchBegin = std::min(back(qsizetype(begin)), hit.Text.size());
        hit.MatchEnd = std::min(back(qsizetype(end)), hit.Text.size());
        return true;
      });
      if (!isMore) break;
    }
    return FCount;
  }

private:
  // Runs isMatch on the entries with ids in [first, last] and hands the
  // matches on; false once the caller wants no more.
  template <typename F>
  bool Entries(const QString& path, int64_t first, int64_t last, F isMatch) {
    FEntries.Bind(1, first).Bind(2, last);
    bool isMore = true;
    TLibraryHit hit;
    hit.Path = path;
    while (isMore && FEntries.Step()) {
      hit.StartMs = FEntries.Int(0);
      hit.EndMs = FEntries.Int(1);
      hit.Text = FEntries.Text(2);
      if (!isMatch(hit)) continue;
      ++FCount;
      isMore = FOnHit(hit);
    }
    FEntries.Reset();
    return isMore;
  }

  TLibraryDb& FDb;
  const std::function<bool(const TLibraryHit&)>& FOnHit;
  TLibraryStmt FEntries;
  int64_t FCount = 0;
};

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

int64_t SearchLibrary(TLibraryDb& db, const TLibraryQuery& query,
                      const std::function<bool(const TLibraryHit&)>& onHit) {
  // A read transaction: the results come from one state of the database
  // even while another process writes to it.
  db.Exec("BEGIN");
  try {
    const std::vector<TVideo> videos = ScopeVideos(db, query.Scope);
    TSearch search(db, onHit);
    int64_t count = 0;
    if (!query.isRegEx) {
      count = search.Plain(videos, query.Text);
    } else if (const TSrtRegex pattern(query.Text); pattern.isValid() && !query.Text.isEmpty()) {
      count = search.RegEx(videos, pattern);
    }
    db.Exec("COMMIT");
    return count;
  } catch (...) {
    sqlite3_exec(db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}
