// Plain and regular-expression search and the messages it shows.
#include "SrtFiles.h"
#include "subtitles/uSrtSearch.h"
#include "subtitles/uTextFold.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

class SrtSearch : public testing::Test {
protected:
  void SetUp() override {
    isRegEx = false;
    SrtMatches = {99};
    SrtMatchIndex = 5;
    SrtMessageHandler = [this](const QString& text) { FMessages << text; };
    // The messages speak the system's language; an English one unless a test says otherwise.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override {
    SrtMessageHandler = nullptr;
    isRegEx = false;
    QLocale::setDefault(QLocale::system());
  }

  std::vector<int32_t> Search(const TSrtLists& list, const QString& text, bool regEx) {
    isRegEx = regEx;
    SearchSrtList(list, text);
    EXPECT_EQ(SrtMatchIndex, 0);
    return SrtMatches;
  }

  QStringList FMessages;
};

const TSrtLists Entries{
    {0, 1000, "abc at the start\r\n"},                  // 0
    {1000, 2000, "Say ABC.\r\n"},                        // 1
    {2000, 3000, u"全角のＡＢＣ\r\n"_s},                  // 2
    {3000, 4000, "Hello\r\nWorld\r\n"},                  // 3
    {4000, 5000, ""},                                    // 4
    {5000, 6000, u"Café CRÈME\r\nroom 101\r\n"_s},       // 5
    {6000, 7000, "- No.\r\n- <i>Abc</i>, 42 times!\r\n"},  // 6
};

TEST_F(SrtSearch, PlainIgnoresCaseAccentsAndWidth) {
  const std::pair<QString, std::vector<int32_t>> cases[] = {
      {"abc", {0, 1, 2, 6}},
      {"ABC", {0, 1, 2, 6}},
      {u"ＡＢＣ"_s, {0, 1, 2, 6}},
      {u"café crème"_s, {5}},
      {"CAFE CREME", {5}},
      {"<I>ABC</I>", {6}},
      {"hello world", {}},  // lines do not run together
      {"start\r\nsay", {}},  // nor do the texts of two entries
      {"WORLD", {3}},
      {"\r\n", {0, 1, 2, 3, 5, 6}},
      {"room 1011", {}},
      {"", {}},
  };
  for (const auto& [text, matches] : cases) EXPECT_EQ(Search(Entries, text, false), matches) << text.toStdString();

  // Every script folds its case; a folding that changes the length still finds.
  const TSrtLists words{{0, 1, u"Дэволт идёт\r\n"_s}, {1, 2, u"École\r\n"_s}, {2, 3, u"Straße\r\n"_s},
                        {3, 4, u"ﾃﾞﾊﾟｰﾄ\r\n"_s}};
  const std::pair<QString, std::vector<int32_t>> folded[] = {
      {u"дэволт"_s, {0}}, {u"ИДЕТ"_s, {0}}, {"ecole", {1}}, {"STRASSE", {2}}, {u"strasse"_s, {2}},
      {u"デパート"_s, {3}}, {"ss", {2}},
  };
  for (const auto& [text, matches] : folded) EXPECT_EQ(Search(words, text, false), matches) << text.toStdString();
  EXPECT_TRUE(FMessages.isEmpty());
}

// The search looks at several characters at once; a needle must be found at
// every place in a longer text, and a near miss nowhere.
TEST_F(SrtSearch, PlainFindsTheTextAtEveryPosition) {
  const QString filler = u"é-.,xy 0123456789 ＡＢＣ abcdefghij ponmlji"_s;  // no k, q, w, z
  for (const QString& needle : {u"K"_s, u"Kq"_s, u"kQw"_s, u"KQWZ-"_s, u"kqwz-ÿ!"_s, u"KQWZ-ÿ!+=KQWZ"_s}) {
    const QString inserted = needle.toLower();  // ASCII here, but for ÿ which stays
    QString nearMiss = inserted;
    nearMiss.back() = u'#';
    TSrtLists list;
    for (qsizetype at = 0; at <= filler.size(); ++at) {
      list.push_back({0, 0, QString(filler).insert(at, inserted)});
      list.push_back({0, 0, QString(filler).insert(at, nearMiss)});
    }
    std::vector<int32_t> every;
    for (int32_t i = 0; i < int32_t(list.size()); i += 2) every.push_back(i);
    EXPECT_EQ(Search(list, needle, false), every) << needle.toStdString();
  }
}

// A plain search narrows what the one before found when its text holds that
// one's; whatever comes before, it finds what a look at every entry finds.
TEST_F(SrtSearch, TypingOnFindsWhatASearchOfEveryEntryFinds) {
  TSrtLists list = Entries;
  list.push_back({7000, 8000, u"Die Straße\r\n"_s});
  list.push_back({8000, 9000, "STRASSE 9\r\n"});
  auto everyEntry = [&](const QString& text) {
    const QString needle = FoldText(text);
    std::vector<int32_t> found;
    for (size_t i = 0; i < list.size(); ++i)
      if (!needle.isEmpty() && FoldText(list[i].SubStr).contains(needle)) found.push_back(int32_t(i));
    return found;
  };
  // Typed on, typed in front, cut back, pasted over; folding that grows.
  for (const QString& text : {u"a"_s, u"ab"_s, u"abc"_s, u"bc"_s, u"abc."_s, u"ab"_s, u"s"_s, u"stras"_s,
                              u"straß"_s, u"STRASSE 9"_s, u"e"_s, u"é"_s, u"Café"_s})
    EXPECT_EQ(FindSrtMatches(list, text, false).Matches, everyEntry(text)) << text.toStdString();

  // A regular expression looks at every entry, whatever plain text came before.
  FindSrtMatches(list, "abc", false);
  EXPECT_EQ(FindSrtMatches(list, "room", true).Matches, (std::vector<int32_t>{5}));
  // A text changed in place: the list is another, searched anew.
  FindSrtMatches(list, "room", false);
  list[3].SubStr = "the room 101\r\n";
  EXPECT_EQ(FindSrtMatches(list, "room 10", false).Matches, (std::vector<int32_t>{3, 5}));
}

TEST_F(SrtSearch, ResultIsListPositionsInOrderAndEveryRunStartsAtTheFirst) {
  TSrtLists list(10, TSrtList{0, 0, "nothing\r\n"});
  list[3].SubStr = "the key\r\n";
  list[7].SubStr = "KEY\r\n";
  EXPECT_EQ(Search(list, "key", false), (std::vector<int32_t>{3, 7}));
  SrtMatchIndex = 1;
  EXPECT_EQ(Search(list, "key", true), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(Search({}, "key", false), (std::vector<int32_t>{}));
  EXPECT_EQ(Search({}, "key", true), (std::vector<int32_t>{}));
  // A match may follow one that only two texts together would make.
  EXPECT_EQ(Search({{0, 0, "a ke"}, {0, 0, "y key"}}, "key", false), (std::vector<int32_t>{1}));
  EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(SrtSearch, RegExIsCompiledAsTypedAndMatchesTheStoredText) {
  const std::pair<QString, std::vector<int32_t>> cases[] = {
      {"\\d+", {5, 6}},           // not \D+ as upper-casing would make it
      {"\\bABC\\b", {0, 1, 6}},   // caseless
      {u"ａｂｃ"_s, {2}},           // caseless in Unicode too
      {u"CAFÉ"_s, {5}},           // and for accented letters
      {u"caf\\w"_s, {}},         // but \w is ASCII only
      {"^World", {}},              // ^ is the start of the whole text
      {"Hello$", {}},
      {"World$", {3}},             // $ also just before the final line break
      {"hello\\s+world", {3}},     // may match across lines
      {"o.W", {}},                 // . does not match a line break
      {"x*", {0, 1, 2, 3, 4, 5, 6}},  // an empty match finds every entry
      {"<i>(abc|xyz)</i>", {6}},
  };
  for (const auto& [text, matches] : cases) EXPECT_EQ(Search(Entries, text, true), matches) << text.toStdString();
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
}

TEST_F(SrtSearch, RegExErrorsAreShownAndKeepWhatWasFound) {
  EXPECT_EQ(Search(Entries, "", true), (std::vector<int32_t>{}));
  EXPECT_EQ(Search(Entries, "(", true), (std::vector<int32_t>{}));
  EXPECT_EQ(Search({}, "a[", true), (std::vector<int32_t>{}));
  EXPECT_EQ(FMessages, (QStringList{"A regular expression is needed",
                                    "Error in the regular expression at offset 1: missing closing parenthesis",
                                    "Error in the regular expression at offset 2: missing terminating ] for character class"}));

  // Text that is not valid UTF-16 cannot be matched: the search stops there.
  FMessages.clear();
  const TSrtLists list{{0, 0, "one\r\n"}, {0, 0, u"broken \xD800 one\r\n"_s}, {0, 0, "one\r\n"}};
  EXPECT_EQ(Search(list, "one", true), (std::vector<int32_t>{0}));
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].contains("UTF-16")) << FMessages[0].toStdString();
}

TEST_F(SrtSearch, RegExMessagesAreJapaneseOnlyOnAJapaneseSystem) {
  const struct {
    QLocale System;
    QStringList Messages;
  } cases[] = {
      {QLocale(QLocale::Japanese, QLocale::Japan),
       {u"RegEx に正規表現を指定する必要があります"_s, u"オフセット 1 で正規表現にエラーがあります: missing closing parenthesis"_s}},
      {QLocale(QLocale::German, QLocale::Germany),
       {"A regular expression is needed", "Error in the regular expression at offset 1: missing closing parenthesis"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.System.name().toStdString());
    QLocale::setDefault(c.System);
    FMessages.clear();
    Search(Entries, "", true);
    Search(Entries, "(", true);
    EXPECT_EQ(FMessages, c.Messages);
  }
}

TEST_F(SrtSearch, MessageIsShownOnceTheResultIsFinished) {
  std::vector<int32_t> seen{-1};
  SrtMessageHandler = [&](const QString&) { seen = SrtMatches; };
  const TSrtLists list{{0, 0, "one\r\n"}, {0, 0, u"broken \xD800 one\r\n"_s}, {0, 0, "one\r\n"}};
  Search(list, "one", true);
  EXPECT_EQ(seen, (std::vector<int32_t>{0}));
}

TEST_F(SrtSearch, PlainModeNeverShowsAMessage) {
  const TSrtLists list{{0, 0, u"broken \xD800 (\r\n"_s}};
  EXPECT_EQ(Search(list, "(", false), (std::vector<int32_t>{0}));
  EXPECT_EQ(Search(list, "", false), (std::vector<int32_t>{}));
  EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(SrtSearch, TogglingTheModeDoesNotSearchAgain) {
  EXPECT_EQ(Search(Entries, "\\d", false), (std::vector<int32_t>{}));
  isRegEx = true;
  EXPECT_TRUE(SrtMatches.empty());
  SearchSrtList(Entries, "\\d");
  EXPECT_EQ(SrtMatches, (std::vector<int32_t>{5, 6}));
}

TEST_F(SrtSearch, WithoutAHandlerTheMessageGoesToStandardError) {
  SrtMessageHandler = nullptr;
  testing::internal::CaptureStderr();
  Search(Entries, "(", true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error in the regular expression at offset 1"), std::string::npos) << err;
}

}  // namespace

// What the lines panel paints over: the ranges of the entry's own text that
// the search matched, also where folding changed the length.
TEST(SrtHighlight, RangesLieInTheEntrysOwnText) {
  using TRanges = std::vector<std::pair<qsizetype, qsizetype>>;
  struct {
    QString Search;
    bool Regex;
    QString Text;
    TRanges Ranges;
  } const cases[] = {
      {"abc", false, "ABC and abc\r\n", {{0, 3}, {8, 11}}},
      {"strasse", false, u"Die Straße, STRASSE\r\n"_s, {{4, 10}, {12, 19}}},
      {"ecole", false, u"l'École\r\n"_s, {{2, 7}}},
      {"ss", false, u"Straße\r\n"_s, {{4, 5}}},  // the whole ß
      {"xyz", false, "abc\r\n", {}},
      {"", false, "abc\r\n", {}},
      {"\\d+", true, "room 101, floor 2\r\n", {{5, 8}, {16, 17}}},
      {"x*", true, "axxb\r\n", {{1, 3}}},  // empty matches paint nothing
      {"(", true, "a(b\r\n", {}},          // an invalid pattern neither
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Search.toStdString());
    EXPECT_EQ(TSrtHighlighter(c.Search, c.Regex).Ranges(c.Text), c.Ranges);
  }
}

TEST(SrtSearchResult, ReportsTheErrorInsteadOfShowingIt) {
  const TSrtLists list{{0, 1, "a(b\r\n"}, {1, 2, "ab\r\n"}};
  int shown = 0;
  SrtMessageHandler = [&](const QString&) { ++shown; };
  const TSrtFound bad = FindSrtMatches(list, "(", true);
  EXPECT_TRUE(bad.Matches.empty());
  EXPECT_TRUE(bad.Error.contains("missing closing parenthesis")) << bad.Error.toStdString();
  const TSrtFound good = FindSrtMatches(list, "A", false);
  EXPECT_EQ(good.Matches, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(good.Error.isEmpty());
  EXPECT_EQ(shown, 0);
  SrtMessageHandler = nullptr;
}
