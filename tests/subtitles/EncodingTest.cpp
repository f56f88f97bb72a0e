// Which encoding a subtitle file is read in, and that every way of writing
// the same text gives the same entries.
#include "SrtFiles.h"

#include "subtitles/uSubEncoding.h"
#include "subtitles/uSubFormats.h"
#include "subtitles/uSubtitleFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString Text = u"1\r\n00:00:01,000 --> 00:00:02,000\r\nЁлка & «ёж» 😀\r\nx\r\n\r\n"_s;
const TSrtLists Entries{{1000, 2000, u"Ёлка & «ёж» 😀\r\nx\r\n"_s}};

struct TUnicodeCase {
  QStringConverter::Encoding Encoding;
  bool isBom;
  const char* Described;
};

TEST(SubtitleEncodings, UnicodeFormsByMarkOrZeroBytes) {
  const TUnicodeCase cases[] = {
      {QStringConverter::Utf8, false, "UTF-8 (valid UTF-8)"},
      {QStringConverter::Utf8, true, "UTF-8 (byte-order mark)"},
      {QStringConverter::Utf16LE, true, "UTF-16LE (byte-order mark)"},
      {QStringConverter::Utf16BE, true, "UTF-16BE (byte-order mark)"},
      {QStringConverter::Utf32LE, true, "UTF-32LE (byte-order mark)"},
      {QStringConverter::Utf32BE, true, "UTF-32BE (byte-order mark)"},
      {QStringConverter::Utf16LE, false, "UTF-16LE (zero bytes)"},
      {QStringConverter::Utf16BE, false, "UTF-16BE (zero bytes)"},
  };
  TSrtScratch scratch;
  for (const TUnicodeCase& c : cases) {
    QStringEncoder encoder(c.Encoding, c.isBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QByteArray bytes = encoder(Text);
    TSrtLists list;
    TSubEncoding used;
    LoadSrtFile(list, scratch.Write(bytes), {}, &used);
    EXPECT_EQ(used.Describe(), c.Described);
    EXPECT_EQ(list, Entries) << c.Described;
  }
}

TEST(SubtitleEncodings, LegacyEncodingsAreDetectedAndConverted) {
  const struct {
    const char* File;
    const char* Encoding;
    QString Second;
  } cases[] = {
      {"russian-windows-1251.srt", "WINDOWS-1251", u"Гулял с собакой. Она убежала в лес.\r\n"_s},
      {"russian-koi8-r.srt", "KOI8-R", u"Гулял с собакой. Она убежала в лес.\r\n"_s},
      {"chinese-gb18030.srt", "GB18030", u"我带着狗出去散步，它跑进了树林。\r\n"_s},
      {"japanese-shift_jis.srt", "SHIFT_JIS", u"犬の散歩に出かけたら、森に逃げてしまったんだ。\r\n"_s},
  };
  // The same after more English than the detector looks at.
  QByteArray english;
  int englishEntries = 0;
  for (; english.size() < 100 * 1024; ++englishEntries)
    english += "1\r\n00:00:01,000 --> 00:00:02,000\r\nThe dog ran into the woods.\r\n\r\n";
  TSrtScratch scratch;
  for (const auto& c : cases) {
    QFile fixture(SrtDataPath(c.File));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture.readAll();
    for (const bool isLate : {false, true}) {
      TSrtLists list;
      TSubEncoding used;
      LoadSrtFile(list, scratch.Write(isLate ? english + bytes : bytes), {}, &used);
      EXPECT_EQ(used.Describe(), QString::fromLatin1(c.Encoding) + " (detected)") << c.File << isLate;
      const size_t first = isLate ? size_t(englishEntries) : 0;
      ASSERT_EQ(list.size(), first + 5) << c.File;
      EXPECT_EQ(list[first + 1], (TSrtList{4000, 6000, c.Second})) << c.File;
    }
  }
}

TEST(SubtitleEncodings, ChosenEncodingWins) {
  TSrtLists list;
  TSubEncoding used;
  // KOI8-R bytes read as Windows-1251 give other letters, but letters all the same.
  LoadSrtFile(list, SrtDataPath("russian-koi8-r.srt"), "windows-1251", &used);
  EXPECT_EQ(used.Describe(), "WINDOWS-1251 (chosen)");
  ASSERT_EQ(list.size(), 5u);
  EXPECT_NE(list[1].SubStr, u"Гулял с собакой. Она убежала в лес.\r\n"_s);
  // A mark of the chosen family is still skipped.
  TSrtScratch scratch;
  QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
  list.clear();
  LoadSrtFile(list, scratch.Write(encoder(Text)), "UTF-16LE", &used);
  EXPECT_EQ(list, Entries);
}

TEST(SubtitleEncodings, UnknownEncodingIsRefusedNamingTheFile) {
  TSrtLists list{{1, 2, "kept\r\n"}};
  try {
    LoadSrtFile(list, SrtDataPath("russian-koi8-r.srt"), "NO-SUCH-CODE");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("russian-koi8-r.srt"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NO-SUCH-CODE"), std::string::npos) << e.what();
  }
  EXPECT_EQ(list.size(), 1u);
}

// The readers learn whether bytes are UTF-8 while they decode them: bytes
// that stop being UTF-8 late, or only in their last byte, are still read
// whole in the encoding ChooseSubEncoding names, and a refusal is the same.
TEST(SubtitleEncodings, BytesThatStopBeingUtf8AreReadInTheEncodingChosenForThemAll) {
  QByteArray many;
  for (int i = 0; many.size() < 200 * 1024; ++i)
    many += "1\r\n00:00:01,000 --> 00:00:02,000\r\ncaf\xc3\xa9 cr\xc3\xa8me " + QByteArray::number(i) + "\r\n\r\n";
  QByteArray tooMany;
  for (int i = 0; i < 0x10000; ++i) tooMany += "00:00:01,000 --> 00:00:02,000\nx\n\n";
  const QByteArray cases[] = {
      many,                                                          // valid throughout
      many + "2\r\n00:00:03,000 --> 00:00:04,000\r\nd\xe9j\xe0 vu\r\n",  // Windows-1252 at the end
      many.repeated(6) + "2\r\n00:00:03,000 --> 00:00:04,000\r\nd\xe9j\xe0 vu\r\n",  // read in halves
      "00:00:01,000 --> 00:00:02,000\nd\xe9j\xe0 vu\n\n" + many,         // and at the start
      many + "00:00:03,000 --> 00:00:04,000\nend\xc3",               // a sequence cut off
      tooMany + "00:00:03,000 --> 00:00:04,000\nd\xe9j\xe0 vu\n",        // refused either way
  };
  TSrtScratch scratch;
  for (const QByteArray& bytes : cases) {
    const TSubEncoding chosen = ChooseSubEncoding(bytes);
    const QString file = scratch.Write(bytes);
    TSrtLists want{{1, 2, u"kept\r\n"_s}};
    std::string refusal;
    try {
      ReadSrtText(want, file, bytes, chosen);
    } catch (const std::runtime_error& e) {
      refusal = e.what();
    }
    TSrtLists list{{1, 2, u"kept\r\n"_s}};
    TSubEncoding used;
    try {
      LoadSrtFile(list, file, {}, &used);
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(used.Describe(), chosen.Describe());
      EXPECT_FALSE(used.isUnchecked);
      EXPECT_EQ(list, want) << chosen.Describe().toStdString();
      const TSubtitleText text = ReadSubtitleFile(file);
      EXPECT_EQ(text.Encoding, chosen.Describe());
      EXPECT_EQ(text.Entries, TSrtLists(want.begin() + 1, want.end()));
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), refusal);
      EXPECT_EQ(list.size(), 1u);
    }
  }
}

TEST(SubtitleEncodings, BytesNoEncodingReadsBecomeReplacementCharacters) {
  // Windows-1252 has no character at 0x81; the rest of the line is read.
  const QByteArray bytes = "00:00:01,000 --> 00:00:02,000\nd\xe9j\xe0 \x81 vu\n\n";
  const QString text = DecodeSubText(bytes, {"WINDOWS-1252", QStringLiteral("chosen"), 0});
  EXPECT_EQ(text.sliced(30), u"déjà \uFFFD vu\n\n"_s);
}

}  // namespace
