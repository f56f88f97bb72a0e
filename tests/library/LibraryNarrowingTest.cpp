// The index only narrows: whatever a query finds through it is what reading
// every entry finds. Plain text and regular expressions over a library of
// mixed case, accents, spaces, digits and lines, each checked against every
// entry read by hand; the folding the index is made of is FoldText's.
#include "LibraryFiles.h"

#include "library/uLibraryChunks.h"
#include "library/uLibraryDb.h"
#include "library/uLibraryFolding.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibrarySearch.h"
#include "subtitles/uSrtRegex.h"
#include "subtitles/uTextFold.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace Qt::StringLiterals;

TEST(LibraryFoldingTest, RunsFoldAsFoldTextDoes) {
  const QStringList texts = {
      u"Plain ASCII, Mixed CASE and a long line of it to go past eight bytes"_s,
      u"Café Straße İstanbul ÅNGSTRÖM naïve"_s,
      u"e\u0301 and A\u030A: marks after ASCII"_s,
      u"ｶﾞｲﾄﾞ か\u3099 ﬁne ﬀ ǅ ㎏ Ｆｕｌｌ"_s,
      u"\U0001D400\U0001D41B beyond the plane 😀 and back"_s,
      u"\uFEFFa mark of order first"_s,
      u"a separator \x1f in the text"_s,
      u"line one\nLINE Two"_s,
      u"한국어 Ελληνικά Кириллица"_s,
      u""_s,
  };
  std::vector<QByteArray> stored;
  for (const QString& text : texts) stored.push_back(text.toUtf8());
  std::vector<TLibraryEntry> entries;
  for (const QByteArray& bytes : stored) entries.push_back({0, 0, bytes});
  TLibraryFolder folder;
  folder.Fold(entries);
  ASSERT_EQ(folder.Starts().size(), texts.size());
  for (qsizetype i = 0; i < texts.size(); ++i) {
    QString expected = texts[i];
    expected.replace(QChar(LibraryEntrySeparator), u' ');
    const size_t from = folder.Starts()[size_t(i)];
    const size_t to = i + 1 < texts.size() ? folder.Starts()[size_t(i) + 1] - 1 : folder.Text().size() - 1;
    const std::string_view got = folder.Text().substr(from, to - from);
    EXPECT_EQ(QByteArray(got.data(), qsizetype(got.size())), FoldText(expected).toUtf8()) << texts[i].toStdString();
    EXPECT_EQ(folder.Text()[to], char(LibraryEntrySeparator));
  }
}

class LibraryNarrowingTest : public testing::Test {
protected:
  // Three videos of entries made of words that share their pieces, with
  // capitals, accents, double spaces, digits and second lines.
  void SetUp() override {
    const QStringList words = {u"the"_s,  u"The"_s,    u"old"_s,   u"man"_s,  u"mansion"_s, u"bathe"_s,
                               u"light"_s, u"lighthouse"_s, u"keeper"_s, u"colour"_s, u"color"_s, u"café"_s,
                               u"cafe"_s, u"CAFÉ"_s,   u"a_b"_s,   u"x2"_s,   u"2024"_s,  u"..."_s,
                               u"über"_s, u"ueber"_s,  u"o"_s,     u"said"_s, u"there"_s, u"man,"_s};
    std::mt19937 random(4);
    for (const char* video : {"a.mp4", "b/c.mp4", "d.mkv"}) {
      QStringList lines;
      for (int e = 0; e < 120; ++e) {
        QString line;
        const int count = 1 + int(random() % 6);
        for (int w = 0; w < count; ++w) {
          if (w) line += random() % 9 == 0 ? u"  "_s : u" "_s;
          line += words[qsizetype(random() % size_t(words.size()))];
        }
        if (random() % 7 == 0) line = u' ' + line;
        if (random() % 5 == 0) line += u'\n' + words[qsizetype(random() % size_t(words.size()))] + u" man"_s;
        lines << line;
      }
      files.AddVideo(QString::fromUtf8(video), lines);
      for (int e = 0; e < lines.size(); ++e) all.push_back({QString::fromUtf8(video).section(u'/', -1), e + 1, lines[e]});
    }
    db = std::make_unique<TLibraryDb>(files.DbPath());
    UpdateLibrary(*db, {files.Root()});
  }

  // "video@second" of every hit, as the search gives them.
  QStringList Found(const QString& text, bool isRegEx) {
    QStringList hits;
    SearchLibrary(*db, {text, isRegEx, {}}, [&](const TLibraryHit& hit) {
      hits << QStringLiteral("%1@%2").arg(hit.Path.section(u'/', -1)).arg(hit.StartMs / 1000);
      return true;
    });
    return hits;
  }

  // The same by reading every entry, in the search's order (by path, then
  // time): plain text in its folded form (it holds no line feed: a match
  // lies within a line), a pattern on the lines ended by CR LF as in a
  // loaded file.
  QStringList Expected(const QString& text, bool isRegEx) {
    const TSrtRegex pattern(isRegEx ? text : u"x"_s);
    const QString needle = FoldText(text);
    QStringList hits;
    for (const char* video : {"a.mp4", "c.mp4", "d.mkv"})
      for (const TEntry& entry : all) {
        if (entry.Video != QString::fromUtf8(video)) continue;
        QString subStr = entry.Text;
        subStr.replace(u'\n', u"\r\n"_s);
        const bool isHit = isRegEx ? pattern.Match(subStr + u"\r\n"_s) > 0
                                   : !needle.isEmpty() && FoldText(entry.Text).contains(needle);
        if (isHit) hits << QStringLiteral("%1@%2").arg(entry.Video).arg(entry.Second);
      }
    return hits;
  }

  struct TEntry {
    QString Video;
    int Second;
    QString Text;
  };
  TLibraryFiles files;
  std::vector<TEntry> all;
  std::unique_ptr<TLibraryDb> db;
};

TEST_F(LibraryNarrowingTest, PlainTextFindsWhatEveryEntryHolds) {
  int isFound = 0, cases = 0;
  for (const char* text : {"the old man", "he old m", "e old ma", " old ", "old  man", "d man", "MAN,", "man, the",
                           "café", "cafe", "CAFE light", "ueber", "über", "a_b x", "2024 ...", "...", "o", "th",
                           "e o", "lighthouse keeper", "said there", " the", "the "}) {
    const QString query = QString::fromUtf8(text);
    const QStringList expected = Expected(query, false);
    EXPECT_EQ(Found(query, false), expected) << text;
    isFound += !expected.isEmpty(), ++cases;
  }
  EXPECT_GT(isFound, cases * 3 / 4) << "the library holds what the queries look for";
}

TEST_F(LibraryNarrowingTest, PatternsFindWhatEveryEntryHolds) {
  const struct {
    const char* pattern;
    bool isIndexed;  // the index narrows it; else every entry is read
  } cases[] = {
      {"light\\w+ keeper", true},  {"the old man", true},        {"col[ou]r", true},      {"colou?r", true},
      {"\\d{2,}", true},           {"a_b", true},                {"x\\d", true},          {"th+e", true},
      {"\\bman\\b", true},         {"^The", true},               {"man$", true},          {"[A-C]\\w+ \\w+", true},
      {"the\\s+old", true},        {"caf[eé]", true},            {"\\.\\.\\.", true},     {"(the|a) man", true},
      {"old(?= man)", true},       {"m[^a]n", true},             {"e{2}", true},          {"ma.n", true},
      {"the|old", false},          {"(?i)MAN", false},           {"(?-i)The", false},     {".*", false},
      {"\\w+", true},              {"\\Qold\\E", false},
  };
  int isFound = 0;
  for (const auto& c : cases) {
    const QString pattern = QString::fromUtf8(c.pattern);
    const QStringList expected = Expected(pattern, true);
    EXPECT_EQ(Found(pattern, true), expected) << c.pattern;
    EXPECT_EQ(isLibraryQueryIndexed({pattern, true, {}}), c.isIndexed) << c.pattern;
    isFound += !expected.isEmpty();
  }
  EXPECT_GT(isFound, int(std::size(cases)) * 3 / 4) << "the library holds what the patterns look for";
}

}  // namespace
