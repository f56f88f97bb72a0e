// A run keeps each entry's text once, folded, with a patch that restores
// it: every text comes back byte for byte, whatever its case, marks,
// separators or invalid bytes, and a spoilt run reads as damage.
#include "library/uLibraryChunks.h"
#include "library/uLibraryDb.h"
#include "library/uLibraryFolding.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(LibraryChunksTest, TextsComeBackExactly) {
  const std::vector<QByteArray> texts = {
      u"Plain ASCII, Mixed CASE and a long line of it to go past EIGHT BYTES"_s.toUtf8(),
      u"all lower case, nothing to restore"_s.toUtf8(),
      u"Café Straße İstanbul ÅNGSTRÖM naïve ǅ ﬁne Ｆｕｌｌ"_s.toUtf8(),
      u"e\u0301 and A\u030A: marks after ASCII"_s.toUtf8(),
      u"\U0001D400 beyond the plane 😀"_s.toUtf8(),
      u"\uFEFFA mark of order first"_s.toUtf8(),
      u"Separators\x1fIN\x1f the text\x1f"_s.toUtf8(),
      u"line one\nLINE Two\n"_s.toUtf8(),
      QByteArray("not UTF-8: \xC3 \xFF \xE2\x82 \xC0\xAF End"),
      QByteArray(),
  };
  TLibraryChunkWriter writer;
  TLibraryFolder folder;
  std::vector<TLibraryEntry> plain;
  for (size_t i = 0; i < texts.size(); ++i) {
    writer.Add(int64_t(i) * 1000, int64_t(i) * 1000 - 5 + int64_t(i % 3) * 700, texts[i]);
    plain.push_back({0, 0, texts[i]});
  }
  folder.Fold(plain);
  // The index is made of the same folded text as TLibraryFolder's.
  EXPECT_EQ(writer.Folded(), folder.Text());
  const QByteArray blob = writer.Take();
  EXPECT_TRUE(writer.isEmpty());

  TLibraryChunk run;
  run.Read(blob);
  ASSERT_EQ(run.size(), texts.size());
  EXPECT_EQ(run.Folded(), folder.Text());
  EXPECT_EQ(run.Starts(), folder.Starts());
  for (size_t i = 0; i < texts.size(); ++i) {
    const TLibraryEntry entry = run.Entry(i);
    EXPECT_EQ(entry.Text.toByteArray(), texts[i]) << i;
    EXPECT_EQ(entry.StartMs, int64_t(i) * 1000);
    EXPECT_EQ(entry.EndMs, int64_t(i) * 1000 - 5 + int64_t(i % 3) * 700);
  }

  // Cut short anywhere, or with a patch that runs past its text: damage.
  for (qsizetype size : {qsizetype(1), blob.size() / 2, blob.size() - 1}) {
    try {
      run.Read(QByteArrayView(blob).first(size));
      for (size_t i = 0; i < run.size(); ++i) run.Entry(i);
      ADD_FAILURE() << "read " << size << " bytes of " << blob.size();
    } catch (const TLibraryError& error) {
      EXPECT_TRUE(error.isDamage());
    }
  }
  char restored[16];
  EXPECT_FALSE(RestoreLibraryText(restored, "ab", QByteArray("\x07\x01\x01x")));
  EXPECT_FALSE(RestoreLibraryText(restored, "ab", QByteArray("\x04")));
}

}  // namespace
