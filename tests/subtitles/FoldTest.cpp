// Search folding: what must compare equal, what must stay apart, and the map
// back to the original text for highlighting.
#include "subtitles/uTextFold.h"

#include <gtest/gtest.h>

namespace {

QString Fold(const char* utf8) { return FoldText(QString::fromUtf8(utf8)); }

TEST(FoldTest, EqualAfterFolding) {
  const struct {
    const char *a, *b;
  } cases[] = {
      {"STRASSE", "Straße"},           // full case folding
      {"ẞ", "ss"},                     // capital sharp s
      {"cafe", "CAFÉ"},                // precomposed accent
      {"cafe", "cafe\u0301"},          // decomposed accent
      {"nao", "não"},                  // tilde
      {"ecole", "École"},              //
      {"дэволт", "Дэволт"},            // Cyrillic case
      {"ΣΑΣ", "σας"},                  // final sigma
      {"ABC", "ＡＢＣ"},               // full-width
      {"カタカナ", "ｶﾀｶﾅ"},            // half-width katakana
      {"ガ", "ｶﾞ"},                    // half-width voicing mark joins its letter
      {"file", "ﬁle"},                 // ligature
      {"𝐀", "a"},                      // mathematical bold, outside the BMP
      {"한국어", "한국어"},            // Hangul stays whole
  };
  for (const auto& c : cases) EXPECT_EQ(Fold(c.a), Fold(c.b)) << c.a << " / " << c.b;
}

TEST(FoldTest, DistinctAfterFolding) {
  const struct {
    const char *a, *b;
  } cases[] = {
      {"か", "が"},    // voicing changes the word
      {"は", "ぱ"},    //
      {"한", "하"},    // a syllable is not its first letters
      {"a", "b"},      //
      {"1", "l"},      //
  };
  for (const auto& c : cases) EXPECT_NE(Fold(c.a), Fold(c.b)) << c.a << " / " << c.b;
  // Voicing is not a substring: "は" must not be found inside "ば".
  EXPECT_FALSE(Fold("ば").contains(Fold("は")));
  EXPECT_FALSE(Fold("한").contains(Fold("하")));
}

TEST(FoldTest, MapsBackToTheOriginal) {
  const QString text = QString::fromUtf8("Große Straße, e\u0301t\u00E9");
  std::vector<int32_t> source;
  const QString folded = FoldText(text, &source);
  ASSERT_EQ(folded, QString::fromUtf8("grosse strasse, ete"));
  ASSERT_EQ(source.size(), size_t(folded.size()) + 1);
  auto original = [&](const QString& needle) {
    const qsizetype at = folded.indexOf(needle);
    const auto [begin, end] = FoldedToSource(source, at, at + needle.size());
    return text.mid(begin, end - begin);
  };
  EXPECT_EQ(original("strasse"), QString::fromUtf8("Straße"));
  EXPECT_EQ(original("gros"), QString::fromUtf8("Groß"));  // half of "ss" takes the whole "ß"
  EXPECT_EQ(original("e"), QString::fromUtf8("e"));
  EXPECT_EQ(original("ete"), QString::fromUtf8("e\u0301t\u00E9"));
  EXPECT_EQ(original("et"), QString::fromUtf8("e\u0301t"));  // the accent goes with its letter
}

TEST(FoldTest, EmptyAndUnpairedSurrogates) {
  std::vector<int32_t> source{7};
  EXPECT_TRUE(FoldText(QString(), &source).isEmpty());
  EXPECT_EQ(source, std::vector<int32_t>{0});
  const QString lone(1, QChar(char16_t(0xD800)));
  EXPECT_EQ(FoldText(lone), lone);
}

}  // namespace
