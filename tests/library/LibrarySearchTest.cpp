// What a query finds across the library: folding, short queries, regular
// expressions, and where the match lies for highlighting.
#include "LibraryFiles.h"

#include "library/uLibraryDb.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibrarySearch.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace {

class LibrarySearchTest : public testing::Test {
protected:
  void SetUp() override {
    files.AddVideo("de.mp4", {"Die Straße ist lang", "GROSSE Freude"});
    files.AddVideo("fr.mp4", {"Un café, s'il vous plaît", "L'École est fermée"});
    files.AddVideo("pt.mp4", {"Não sei", "nao sei"});
    files.AddVideo("ja.mp4", {"東京タワー", "ｶﾞｲﾄﾞ", "はし"});
    files.AddVideo("ru.mp4", {"Дэволт говорит"});
    files.AddVideo("two.mp4", {"first line\nsecond line", "ab"});
    files.AddVideo("re.mp4", {"the color red", "a colour", "b]x", "Abc"});
    db = std::make_unique<TLibraryDb>(files.DbPath());
    UpdateLibrary(*db, {files.Root()});
  }

  // "video:matched text" per hit.
  QStringList Find(const QString& text, bool isRegEx = false) {
    QStringList hits;
    SearchLibrary(*db, {text, isRegEx, {}}, [&](const TLibraryHit& hit) {
      hits << hit.Path.section(u'/', -1).section(u'.', 0, 0) + u':' +
                  hit.Text.mid(hit.MatchBegin, hit.MatchEnd - hit.MatchBegin);
      return true;
    });
    return hits;
  }

  TLibraryFiles files;
  std::unique_ptr<TLibraryDb> db;
};

TEST_F(LibrarySearchTest, PlainTextIsFolded) {
  const struct {
    const char* query;
    QStringList hits;
  } cases[] = {
      {"STRASSE", {"de:Straße"}},
      {"grosse", {"de:GROSSE"}},
      {"cafe", {"fr:café"}},
      {"ecole", {"fr:École"}},
      {"NAO SEI", {"pt:Não sei", "pt:nao sei"}},
      {"дэволт", {"ru:Дэволт"}},
      {"ガイド", {"ja:ｶﾞｲﾄﾞ"}},
      {"ＴＯＫＹＯ", {}},
      {"東京", {"ja:東京"}},     // two characters
      {"京", {"ja:京"}},         // one
      {"ab", {"re:Ab", "two:ab"}},
      {"ば", {}},                // voicing matters
      {"line", {"two:line"}},   // one hit per entry, the first match
      {"line second", {}},       // never across the lines of an entry
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(QString::fromUtf8(c.query)), c.hits) << c.query;
}

TEST_F(LibrarySearchTest, RegularExpressions) {
  const struct {
    const char* pattern;
    QStringList hits;
  } cases[] = {
      {"stra(ß|ss)e", {"de:Straße"}},      // caseless, as in one file
      {"^l'", {"fr:L'"}},
      {"line\\r\\nsecond", {"two:line\nsecond"}},  // lines end with CR LF, as in one file
      {"sei$", {"pt:sei", "pt:sei"}},
      {"\\d", {}},
      {"x*", {"de:", "de:", "fr:", "fr:", "ja:", "ja:", "ja:", "pt:", "pt:", "re:", "re:", "re:", "re:", "ru:",
              "two:", "two:"}},
      // Words that look required but are not, or are not what they seem.
      {"colou?r", {"re:color", "re:colour"}},
      {"(red )?colou{0,1}r", {"re:color", "re:colour"}},
      {"[]]x", {"re:]x"}},
      {"\\x41bc", {"re:Abc"}},
      {"\\bcolor red", {"re:color red"}},
      {"colo.* red", {"re:color red"}},  // two words, both required
  };
  for (const auto& c : cases) EXPECT_EQ(Find(QString::fromUtf8(c.pattern), true), c.hits) << c.pattern;
  EXPECT_FALSE(LibraryQueryError({"(", true, {}}).isEmpty());
  EXPECT_FALSE(LibraryQueryError({"", true, {}}).isEmpty());
  EXPECT_TRUE(LibraryQueryError({"(", false, {}}).isEmpty());
  EXPECT_TRUE(Find("(", true).isEmpty());
}

TEST_F(LibrarySearchTest, StopsWhenAsked) {
  int delivered = 0;
  const int64_t count = SearchLibrary(*db, {"e", false, {}}, [&](const TLibraryHit&) { return ++delivered < 2; });
  EXPECT_EQ(delivered, 2);
  EXPECT_EQ(count, 2);
  for (const auto& [text, isRegEx] : {std::pair{"e", false}, {"line", false}, {"colou?r", true}, {"x*", true}})
    EXPECT_EQ(CountLibrary(*db, {text, isRegEx, {}}), Find(text, isRegEx).size()) << text;
  // A count stops at its limit, in both kinds of walk.
  for (const auto& [text, isRegEx] : {std::pair{"e", false}, {"x*", true}, {"colou?r", true}}) {
    EXPECT_EQ(CountLibrary(*db, {text, isRegEx, {}}, 2), 2) << text;
    EXPECT_EQ(CountLibrary(*db, {text, isRegEx, {}}, 1000), Find(text, isRegEx).size()) << text;
  }
}

// The window's listing: every video with a hit, in path order, its first
// hits while a budget lasts and one after; the counts video by video.
TEST_F(LibrarySearchTest, VideosWithTheirFirstHitsAndCounts) {
  const TLibraryQuery query{"e", false, {}};
  std::vector<std::pair<QString, int64_t>> counts;
  const int64_t total = CountLibrary(*db, query, std::numeric_limits<int64_t>::max(),
                                     [&](const QByteArray& file, int64_t count) {
                                       counts.emplace_back(QString::fromUtf8(file).section(u'/', -1), count);
                                     });
  ASSERT_GE(counts.size(), 3u);
  int64_t sum = 0;
  for (const auto& [video, count] : counts) {
    EXPECT_EQ(count, CountLibrary(*db, {"e", false, {QFile::encodeName(files.Path(video))}})) << video.toStdString();
    sum += count;
  }
  EXPECT_EQ(sum, total);
  // Cut short: the video the limit stopped in is not told.
  QStringList told;
  CountLibrary(*db, query, counts[0].second + 1, [&](const QByteArray& file, int64_t) { told << QString::fromUtf8(file); });
  EXPECT_EQ(told.size(), 1);

  QStringList listed;
  SearchLibraryVideos(*db, query, 2, 3, [&](TLibraryVideoHits& video) {
    const int64_t count = CountLibrary(*db, {"e", false, {video.File}});
    EXPECT_EQ(video.isComplete, int64_t(video.Hits.size()) == count) << video.Path.toStdString();
    for (const TLibraryHit& hit : video.Hits) EXPECT_EQ(hit.File, video.File);
    listed << QStringLiteral("%1:%2").arg(video.Path.section(u'/', -1)).arg(video.Hits.size());
    return true;
  });
  // Two each until three are listed, one after that.
  QStringList expected;
  int64_t budget = 3;
  for (const auto& [video, count] : counts) {
    const int64_t wanted = budget > 0 ? std::min<int64_t>(count, 2) : 1;
    expected << QStringLiteral("%1:%2").arg(video).arg(wanted);
    budget -= wanted;
  }
  EXPECT_EQ(listed, expected);
}

}  // namespace
