// Plain text: the index names the runs of entries that hold every piece of
// the folded text; the folded text of each run, kept with the index, is then
// searched for the whole folded text, which tells the entries that match.
// Regular expressions: when the pattern holds literal words that every
// match must contain, only the entries that contain them go through PCRE2;
// otherwise every entry of the scope does, as in the search in one file.
#include "library/uLibrarySearch.h"

#include "library/uLibraryFiles.h"
#include "library/uLibraryGrams.h"
#include "library/uLibraryScope.h"
#include "subtitles/uSrtRegex.h"
#include "subtitles/uTextFold.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct TVideo {
  int64_t Id;
  QByteArray File;
  QString Path;  // shown
};

// The videos of the scope, sorted by path.
std::vector<TVideo> ScopeVideos(TLibraryDb& db, const QList<QByteArray>& scope) {
  std::vector<TVideo> videos;
  auto add = [&](const TLibraryStmt& row) {
    const QByteArray file = row.Bytes(1);
    videos.push_back({row.Int(0), file, LibraryShownPath(file)});
  };
  if (scope.isEmpty()) {
    TLibraryStmt all(db, "SELECT id, path FROM videos");
    while (all.Step()) add(all);
  } else {
    TLibraryStmt under(db, "SELECT id, path FROM videos WHERE path=?1 OR (path>=?2 AND path<?3)");
    for (const QByteArray& root : scope) {
      const TLibraryScope range(root);
      under.Bind(1, range.Path).Bind(2, range.From).Bind(3, range.To);
      while (under.Step()) add(under);
      under.Reset();
    }
  }
  std::sort(videos.begin(), videos.end(), [](const TVideo& a, const TVideo& b) { return a.File < b.File; });
  videos.erase(std::unique(videos.begin(), videos.end(), [](const TVideo& a, const TVideo& b) { return a.Id == b.Id; }),
               videos.end());
  return videos;
}

// string_view::find stops at every occurrence of the needle's first byte;
// glibc's memmem skips ahead, but costs more to set out: it pays for a
// longer needle, which is also found less often.
size_t Find(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() < 4) return text.find(needle, from);
  const void* at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return at ? size_t(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

// The text a regular expression sees: each line followed by CR LF, as in
// the entries of a loaded file.
QString SubStrOf(const QString& text) {
  QString subStr = text;
  subStr.replace(u'\n', QStringLiteral("\r\n"));
  return subStr + QStringLiteral("\r\n");
}

// The runs of letters, digits and spaces (three or more) that every match of
// pattern must contain; none when that is not plain to see. Only the top
// level of a pattern without alternatives or inline options is looked at; a
// character under a quantifier that allows zero ends the run before it.
QStringList RequiredLiterals(const QString& pattern) {
  if (pattern.contains(u'|') || pattern.contains(QStringLiteral("(?")) || pattern.contains(QStringLiteral("\\Q")))
    return {};
  QStringList found;
  QString run;
  int depth = 0;
  bool isInClass = false;
  auto endRun = [&] {
    if (run.trimmed().size() >= 3 && !found.contains(run)) found << run;
    run.clear();
  };
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (isInClass) {
      if (c == u'\\') ++i;
      else if (c == u']') isInClass = false;
      continue;
    }
    const QChar next = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
    const bool isOptional = next == u'?' || next == u'*' || next == u'{';
    if (depth == 0 && (c.isLetterOrNumber() || c == u' ') && c.unicode() < 0x80) {
      if (isOptional) {
        endRun();
      } else {
        run += c;
        if (next == u'+') endRun();
      }
      continue;
    }
    endRun();
    if (c == u'\\') {
      // An escape and whatever letters, digits and braces it takes (\x41, \p{L}).
      for (++i; i + 1 < pattern.size() && (pattern[i + 1].isLetterOrNumber() || pattern[i + 1] == u'{' ||
                                           pattern[i + 1] == u'}');)
        ++i;
    } else if (c == u'[') {
      isInClass = true;
      // A ']' first in the class is one of its characters.
      if (i + 1 < pattern.size() && pattern[i + 1] == u'^') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == u']') ++i;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      depth = std::max(0, depth - 1);
    }
  }
  endRun();
  return found;
}

class TSearch {
public:
  TSearch(TLibraryDb& db, const std::function<bool(const TLibraryHit&)>* onHit, int64_t limit)
      : FDb(db),
        FOnHit(onHit),
        FLimit(limit),
        FEntry(db, "SELECT start_ms, end_ms, text FROM entries WHERE id=?"),
        FEntries(db, "SELECT id, start_ms, end_ms, text FROM entries WHERE id BETWEEN ? AND ?"),
        FRun(db, "SELECT folded FROM grams WHERE rowid=?") {}

  // Calls onEntry(id) for every entry of the scope whose folded text holds
  // every one of needles, in result order, until it returns false.
  void EntriesHolding(const std::vector<TVideo>& videos, const QStringList& needles,
                      const std::function<bool(size_t video, int64_t id)>& onEntry) {
    std::unordered_map<int64_t, size_t> rank;
    for (size_t i = 0; i < videos.size(); ++i) rank.emplace(videos[i].Id, i);
    std::vector<std::pair<size_t, int64_t>> runs;
    {
      TLibraryStmt candidates(FDb, "SELECT rowid FROM grams WHERE grams MATCH ?");
      QStringList all;
      for (const QString& needle : needles) all << LibraryGramQuery(needle);
      candidates.Bind(1, all.join(QStringLiteral(" AND ")));
      while (candidates.Step()) {
        const int64_t run = candidates.Int(0);
        const auto video = rank.find(run >> LibraryEntryBits);
        if (video != rank.end()) runs.emplace_back(video->second, run);
      }
    }
    std::sort(runs.begin(), runs.end());
    std::vector<QByteArray> utf8;
    for (const QString& needle : needles) utf8.push_back(needle.toUtf8());
    // The longest needle is looked for first: it stops at fewer places.
    std::stable_sort(utf8.begin(), utf8.end(),
                     [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    const std::string_view key(utf8[0].constData(), size_t(utf8[0].size()));
    constexpr char Separator = char(LibraryEntrySeparator);
    for (const auto& [video, run] : runs) {
      FRun.Bind(1, run);
      if (!FRun.Step()) {
        FRun.Reset();
        continue;
      }
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FRunHandle(), 0));
      const std::string_view folded(text, size_t(sqlite3_column_bytes(FRunHandle(), 0)));
      // Each hit counts the separators before it: that is the entry.
      int64_t entry = 0;
      size_t counted = 0;
      bool isMore = true;
      for (size_t at = Find(folded, key, 0); isMore && at != std::string_view::npos; at = Find(folded, key, at)) {
        entry += std::count(folded.begin() + ptrdiff_t(counted), folded.begin() + ptrdiff_t(at), Separator);
        const size_t end = folded.find(Separator, at);
        const size_t begin = at == 0 ? 0 : folded.rfind(Separator, at - 1) + 1;  // npos + 1 is 0
        const std::string_view text = folded.substr(begin, end == std::string_view::npos ? end : end - begin);
        bool isAll = true;
        for (size_t k = 1; isAll && k < utf8.size(); ++k)
          isAll = text.find(std::string_view(utf8[k].constData(), size_t(utf8[k].size()))) != std::string_view::npos;
        if (isAll) isMore = onEntry(video, run + entry);
        // One hit per entry: go on after its end.
        if (end == std::string_view::npos) break;
        counted = end + 1;
        at = end + 1;
        ++entry;
      }
      FRun.Reset();
      if (!isMore) return;
    }
  }

  int64_t Plain(const std::vector<TVideo>& videos, const QString& text) {
    const QString needle = FoldText(text);
    if (needle.isEmpty()) return 0;
    std::vector<int32_t> source;
    EntriesHolding(videos, {needle}, [&](size_t video, int64_t id) {
      ++FCount;
      if (!FOnHit) return FCount < FLimit;
      TLibraryHit hit;
      if (!Entry(videos[video], id, hit)) return true;
      const qsizetype at = FoldText(hit.Text, &source).indexOf(needle);
      std::tie(hit.MatchBegin, hit.MatchEnd) = FoldedToSource(source, std::max<qsizetype>(at, 0),
                                                              std::max<qsizetype>(at, 0) + needle.size());
      return (*FOnHit)(hit);
    });
    return FCount;
  }

  int64_t RegEx(const std::vector<TVideo>& videos, const TSrtRegex& pattern, const QString& text) {
    auto check = [&](TLibraryHit& hit) {
      const QString subStr = SubStrOf(hit.Text);
      if (pattern.Match(subStr) <= 0) return true;
      ++FCount;
      if (!FOnHit) return FCount < FLimit;
      // Positions in the CR LF form, taken back to the line-feed form.
      auto back = [&](size_t at) { return std::min(qsizetype(at) - subStr.first(qsizetype(at)).count(u'\r'), hit.Text.size()); };
      const auto [begin, end] = pattern.Range();
      hit.MatchBegin = back(begin);
      hit.MatchEnd = back(end);
      return (*FOnHit)(hit);
    };
    QStringList literals = RequiredLiterals(text);
    for (QString& literal : literals) literal = FoldText(literal);
    if (!literals.isEmpty()) {
      EntriesHolding(videos, literals, [&](size_t video, int64_t id) {
        TLibraryHit hit;
        return !Entry(videos[video], id, hit) || check(hit);
      });
      return FCount;
    }
    for (const TVideo& video : videos) {
      const int64_t first = video.Id << LibraryEntryBits;
      FEntries.Bind(1, first).Bind(2, first + LibraryMaxEntries - 1);
      TLibraryHit hit;
      hit.File = video.File;
      hit.Path = video.Path;
      bool isMore = true;
      while (isMore && FEntries.Step()) {
        hit.StartMs = FEntries.Int(1);
        hit.EndMs = FEntries.Int(2);
        hit.Text = FEntries.Text(3);
        isMore = check(hit);
      }
      FEntries.Reset();
      if (!isMore) break;
    }
    return FCount;
  }

private:
  sqlite3_stmt* FRunHandle() const { return FRun.Handle(); }

  bool Entry(const TVideo& video, int64_t id, TLibraryHit& hit) {
    FEntry.Bind(1, id);
    const bool isFound = FEntry.Step();
    if (isFound) {
      hit.File = video.File;
      hit.Path = video.Path;
      hit.StartMs = FEntry.Int(0);
      hit.EndMs = FEntry.Int(1);
      hit.Text = FEntry.Text(2);
    }
    FEntry.Reset();
    return isFound;
  }

  TLibraryDb& FDb;
  const std::function<bool(const TLibraryHit&)>* FOnHit;
  const int64_t FLimit;  // of a count
  TLibraryStmt FEntry, FEntries, FRun;
  int64_t FCount = 0;
};

int64_t Run(TLibraryDb& db, const TLibraryQuery& query, const std::function<bool(const TLibraryHit&)>* onHit,
            int64_t limit) {
  // A read transaction: the results come from one state of the database
  // even while another process writes to it.
  db.Exec("BEGIN");
  try {
    const std::vector<TVideo> videos = ScopeVideos(db, query.Scope);
    TSearch search(db, onHit, limit);
    int64_t count = 0;
    if (!query.isRegEx) {
      count = search.Plain(videos, query.Text);
    } else if (const TSrtRegex pattern(query.Text); pattern.isValid() && !query.Text.isEmpty()) {
      count = search.RegEx(videos, pattern, query.Text);
    }
    db.Exec("COMMIT");
    return count;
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

int64_t SearchLibrary(TLibraryDb& db, const TLibraryQuery& query,
                      const std::function<bool(const TLibraryHit&)>& onHit) {
  return Run(db, query, &onHit, 0);
}

int64_t CountLibrary(TLibraryDb& db, const TLibraryQuery& query, int64_t limit) {
  return limit > 0 ? Run(db, query, nullptr, limit) : 0;
}
