// The SRT reader: which lines make entries, the time conversions, real-looking
// files and what happens to files it cannot read or cannot index.
#include "SrtFiles.h"

#include "subtitles/uSubEncoding.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstring>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

struct TReaderCase {
  const char* Name;
  QByteArray Content;
  TSrtLists Entries;
};

class ReaderRules : public testing::TestWithParam<TReaderCase> {};

// Each case's bytes go through a scratch file and back, and the whole list is compared, so a
// missing, extra or reordered entry fails the case as surely as a wrong text or time.
TEST_P(ReaderRules, GivesTheseEntries) {
  TSrtScratch scratch;
  EXPECT_EQ(LoadSrt(scratch.Write(GetParam().Content)), GetParam().Entries);
}

// Times are kept in milliseconds, and every text line ends in CR LF whatever the file used. A
// fourth value, where a case gives one, is the markup kept from recognised tags, with line breaks
// as <br>. StrangeTimeLineConvertsPartByPart traced: characters one to twelve, "12 --> 34:56",
// give hours "12" (43,200,000), minutes "--" (a bad part, 0), seconds " 3" (3,000) and
// milliseconds ":56" (0), so 43,203,000. Only seven characters follow, fewer than twelve, so the
// end time is 0.
const TReaderCase ReaderCases[] = {
    {"TwoLines", "1\n00:00:01,000 --> 00:00:04,000\nHello\nWorld\n\n",
     {{1000, 4000, "Hello\r\nWorld\r\n"}}},
    {"CrLfAndLoneCrAndLfInOneFile",
     "1\r\n00:00:01,000 --> 00:00:02,000\rA\nB\r\n\r2\n00:00:03,000 --> 00:00:04,000\r\nC\r\r\n",
     {{1000, 2000, "A\r\nB\r\n"}, {3000, 4000, "C\r\n"}}},
    {"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF" "00:00:01,000 --> 00:00:02,000\nNo index\n\n",
     {{1000, 2000, "No index\r\n"}}},
    {"OnlyTheLeadingByteOrderMarkIsSkipped",
     "\xEF\xBB\xBF\xEF\xBB\xBF" "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:04,000\n\xEF\xBB\xBF" "B\n\n",
     {{3000, 4000, u"\uFEFFB\r\n"_s}}},
    {"TextStartingLikeAByteOrderMarkIsKept",  // U+FFFE, U+FEFF
     "00:00:01,000 --> 00:00:02,000\n\xEF\xBF\xBE" "AB\n\n00:00:03,000 --> 00:00:04,000\n\xEF\xBB\xBF" "CD\n\n",
     {{1000, 2000, u"\uFFFEAB\r\n"_s}, {3000, 4000, u"\uFEFFCD\r\n"_s}}},
    {"TimeLineThenEmptyLineGivesEmptyText", "1\n00:00:01,000 --> 00:00:02,000\n\n2\n",
     {{1000, 2000, ""}}},
    {"NumberThenTimeLineStartsAnEntryWithoutABlankLine",
     "1\n00:00:01,000 --> 00:00:02,000\nx\n2024\n2\n00:00:03,000 --> 00:00:04,000\ny\n\n",
     {{1000, 2000, "x\r\n2024\r\n"}, {3000, 4000, "y\r\n"}}},
    {"NumberWithoutTimeLineAfterItIsText",
     "00:00:01,000 --> 00:00:02,000\nRoom\n 101 \nleft\n7\n\n00:00:03,000 --> 00:00:04,000\n42",
     {{1000, 2000, "Room\r\n 101 \r\nleft\r\n7\r\n"}, {3000, 4000, "42\r\n"}}},
    {"LastEntryWithoutBlankLineIsKept",
     "1\n00:00:01,000 --> 00:00:02,000\nKept\n\n2\n00:00:03,000 --> 00:00:04,000\nAlso kept",
     {{1000, 2000, "Kept\r\n"}, {3000, 4000, "Also kept\r\n"}}},
    {"TagsAreNoText",
     "00:00:01,000 --> 00:00:02,000\n<font color=\"#00ff00\"><b>[music]</b></font>\n{\\an8}<I>Up</I> <u>here</u>\n\n",
     {{1000, 2000, "[music]\r\nUp here\r\n", "<b>[music]</b><br><i>Up</i> <u>here</u>"}}},
    {"UnknownTagsAndBracesStayText",
     "00:00:01,000 --> 00:00:02,000\n<a href=x>1 < 2</a> {not a tag} {\\unclosed\n\n",
     {{1000, 2000, "<a href=x>1 < 2</a> {not a tag} {\\unclosed\r\n"}}},
    {"LineOfTagsOnlyIsDroppedAndStyleCrossesLines",
     "00:00:01,000 --> 00:00:02,000\nA & B\n<i>\nleaning</i>\n\n",
     {{1000, 2000, "A & B\r\nleaning\r\n", "A &amp; B<i><br>leaning</i>"}}},
    {"SpacesOnlyLineIsText", "00:00:01,000 --> 00:00:02,000\nA\n   \nB\n\n",
     {{1000, 2000, "A\r\n   \r\nB\r\n"}}},
    {"IndexNumbersStrayTextAndExtraBlankLinesAreIgnored",
     "\n\n7\nstray\n\n00:00:01,000 --> 00:00:02,000\nA\n\n\n\n8\n",
     {{1000, 2000, "A\r\n"}}},
    {"FullStopBeforeMilliseconds",
     "1\n00:00:01.000 --> 00:00:02.500\nRead\n\n2\n00:00:05,000 --> 00:00:06.000\nToo\n\n",
     {{1000, 2500, "Read\r\n"}, {5000, 6000, "Too\r\n"}}},
    {"OneDigitHoursIsATimeLineWithZeroTimes", "0:00:01,000 --> 0:00:04,000\nX\n\n",
     {{0, 0, "X\r\n"}}},
    {"StrangeTimeLineConvertsPartByPart", "12 --> 34:56:00,000\nX\n\n",
     {{43203000, 0, "X\r\n"}}},
    {"TwoBlanksOrLeadingBlankIsNoTimeLine",
     "00:00:01,000  --> 00:00:02,000\nA\n\n 00:00:01,000 --> 00:00:02,000\nD\n\n", {}},
    {"PositionAfterTheTimesIsLeftOut",
     "00:00:01,000 --> 00:00:02,000 X1:100 X2:200 Y1:10 Y2:50\nA\n\n"
     "00:00:03,000 --> 00:00:04,000  X1:000 X2:000 Y1:050 Y2:100\r\nB\n\n"
     "00:00:05,000 --> 00:00:06,000 \nC\n\n00:00:07,000 --> 00:00:08,000\tX1:1\nD\n\n",
     {{1000, 2000, "A\r\n"}, {3000, 4000, "B\r\n"}, {5000, 6000, "C\r\n"}, {7000, 8000, "D\r\n"}}},
    {"TimeLineInsideAnEntryIsTextAndReplacesTheTimes",
     "00:00:01,000 --> 00:00:02,000\n00:00:05,000 --> 00:00:06,000\n\n",
     {{5000, 6000, "00:00:05,000 --> 00:00:06,000\r\n"}}},
    {"EmptyFile", "", {}},
    {"NoTimeLineAtAll", "1\nHello\n\n2\nWorld\n\n", {}},
    {"NulAndTabAreText", QByteArrayLiteral("00:00:01,000 --> 00:00:02,000\na\0b\tc\n\n"),
     {{1000, 2000, QString::fromUtf16(u"a\0b\tc\r\n", 7)}}},
};

// The generator turns each Name into the test's suffix, so names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ReaderRules, testing::ValuesIn(ReaderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Line breaks are looked for several characters at a time and the file is
// decoded in pieces: breaks at every offset and long files in every line-end
// style must read the same, with or without the blank lines between entries.
TEST(LoadSrtFile, SameEntriesWhereverTheBreaksFall) {
  TSrtScratch scratch;
  // Three line-end styles times two gap choices make six files. With no gap, each index number
  // follows the last text line directly and still starts a new entry.
  for (const QByteArray eol : {"\r\n", "\n", "\r"}) {
    for (const QByteArray& gap : {eol, QByteArray()}) {
      QByteArray content;
      TSrtLists expected;
      for (int i = 0; i < 6000; ++i) {
        // Lengths cycling through 19 and 7 put the two-byte "ë" and the line break at every
        // offset. The trailing spaces stay in the expected text, so they must survive reading.
        const QByteArray text = QByteArray(i % 19, 'x') + "\xC3\xAB" + QByteArray(i % 7, ' ');  // "ë"
        content += QByteArray::number(i + 1) + eol + "00:00:01,000 --> 00:00:02,000" + eol + text + eol;
        // One out of every three entries has no extra line; the others get one or two lines of
        // dashes, so entries hold one, two or three text lines.
        if (i % 3) content += QByteArray(i % 3, '-') + eol;
        content += gap;
        QString subStr = QString::fromUtf8(text) + "\r\n";
        if (i % 3) subStr += QString(i % 3, u'-') + "\r\n";
        expected.push_back({1000, 2000, subStr});
      }
      // The check keeps the generated file above 196,608 bytes, so a change to the loop cannot
      // quietly shrink it.
      ASSERT_GT(content.size(), 3 * 64 * 1024);
      EXPECT_EQ(LoadSrt(scratch.Write(content)), expected) << eol.toHex().toStdString() << " " << gap.size();
    }
  }
}

// The texts of a file share blocks of memory; each still acts as a string of
// its own, before and after the others are gone.
TEST(LoadSrtFile, EachTextActsAsAStringOfItsOwn) {
  TSrtScratch scratch;
  TSrtLists list = LoadSrt(scratch.Write("00:00:01,000 --> 00:00:02,000\nOne\n\n00:00:03,000 --> 00:00:04,000\nTwo\n"
                                         "\n00:00:05,000 --> 00:00:06,000\nThree\n"));
  ASSERT_EQ(list.size(), 3u);
  // Each text must end in a terminating zero at its own length, even where texts share a block, so
  // its raw UTF-16 data can be handed on as a terminated string.
  for (const TSrtList& entry : list) EXPECT_EQ(entry.SubStr.utf16()[entry.SubStr.size()], u'\0');
  // Growing the first text and prepending to the third must leave the second untouched, shown on
  // the next lines.
  list[0].SubStr += "and more";
  list[2].SubStr.prepend("Before ");
  EXPECT_EQ(list[0].SubStr, "One\r\nand more");
  EXPECT_EQ(list[1].SubStr, "Two\r\n");
  EXPECT_EQ(list[2].SubStr, "Before Three\r\n");
  QString kept = list[1].SubStr;
  // After the list and its shared blocks are gone, the copy must still read, grow and squeeze on
  // its own.
  list.clear();
  EXPECT_EQ(kept, "Two\r\n");
  kept.prepend(u'>');
  kept += QString(1000, u'x');
  kept.squeeze();
  EXPECT_EQ(kept, ">Two\r\n" + QString(1000, u'x'));
}

// Only a text of exactly twelve characters is converted. Each part is read at its fixed place:
// hours at 0–1, minutes at 3–4, seconds at 6–7, milliseconds at 9–11. The largest, 99:99:99,999,
// gives 99·3,600,000 + 99·60,000 + 99·1,000 + 999 = 362,439,999.
TEST(SrtTimeToMSec, ConvertsByPosition) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"00:01:02,500", 62500},
      {"01:00:00,001", 3600001},
      {"00:99:99,999", 6039999},   // no range check
      {"99:99:99,999", 362439999}, // the largest possible
      {"00x01y02z500", 62500},     // separators are not looked at
      {" 1: 2: 3,  4", 3723004},   // leading spaces are skipped
      {"ab:01:02,500", 62500},     // a bad part counts as 0
      {"-1:01:02,500", 62500},     // so does a sign
      {"1 :01:02,500", 62500},     // and a trailing space
      {"  :01:02,500", 62500},     // and spaces alone
      {"0:01:02,500", 0},          // 11 characters
      {"00:01:02,5000", 0},        // 13 characters
      {"", 0},
  };
  for (const auto& [text, msec] : cases) EXPECT_EQ(SrtTimeToMSec(text), msec) << text;
}

TEST(ParseSrtTimeLine, TakesCharactersOneToTwelveAndEighteenToTwentyNine) {
  using TTimes = std::pair<uint64_t, uint64_t>;
  EXPECT_EQ(ParseSrtTimeLine("00:01:02,500 --> 00:01:04,000"), TTimes(62500, 64000));
  // The thirtieth character lies past the end slice, so the trailing "1" is ignored.
  EXPECT_EQ(ParseSrtTimeLine("00:01:02,500 --> 00:01:04,0001"), TTimes(62500, 64000));
  EXPECT_EQ(ParseSrtTimeLine("12 --> 34:56:00,000"), TTimes(43203000, 0));
  // The end slice is shorter than twelve characters, so the end time is 0 while the start is still
  // read.
  EXPECT_EQ(ParseSrtTimeLine("00:01:02,500 --> 00:01"), TTimes(62500, 0));
  EXPECT_EQ(ParseSrtTimeLine("00:01"), TTimes(0, 0));
  EXPECT_EQ(ParseSrtTimeLine(""), TTimes(0, 0));
}

TEST(ReaderFixtures, TagsCrLfAndByteOrderMark) {
  // A position block alone leaves nothing to render.
  EXPECT_EQ(LoadSrt(SrtDataPath("tags-crlf-bom.srt")),
            (TSrtLists{{1200, 3400, "Where have you been?\r\n", "<i>Where have you been?</i>"},
                       {3900, 6050, "Out. Walking the dog.\r\n- All night?\r\n",
                        "<b>Out.</b> Walking the dog.<br>- All night?"},
                       {62500, 64000, "He ran off.\r\n"}}));
}

TEST(ReaderFixtures, JapaneseWithLf) {
  EXPECT_EQ(LoadSrt(SrtDataPath("japanese-lf.srt")),
            (TSrtLists{{5000, 7500, u"おはようございます。\r\n今日はいい天気ですね。\r\n"_s},
                       {8000, 9000, u"（ドアが開く）\r\n"_s},
                       {10250, 12000, u"行ってきます！\r\n"_s}}));
}

TEST(ReaderFixtures, LoneCrLineEnds) {
  EXPECT_EQ(LoadSrt(SrtDataPath("cr-only.srt")),
            (TSrtLists{{0, 2000, u"It’s late.\r\n"_s}, {2500, 4000, "Go home.\r\nNow.\r\n"}}));
}

TEST(ReaderFixtures, BytesThatAreNotUtf8AreReadInTheDetectedEncoding) {
  TSrtLists list;
  TSubEncoding used;
  // The third value is the encoding asked for, and an empty one leaves the choice to detection.
  // The fourth value reports how the encoding was chosen.
  LoadSrtFile(list, SrtDataPath("invalid-utf8.srt"), {}, &used);
  EXPECT_EQ(used.How, "detected");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].SubStr, u"Café crème\r\n"_s);
  EXPECT_EQ(list[2], (TSrtList{5000, 6000, "Still read.\r\n"}));
  // Told it is UTF-8, the bytes it cannot read become U+FFFD and reading goes on.
  list.clear();
  LoadSrtFile(list, SrtDataPath("invalid-utf8.srt"), "UTF-8", &used);
  EXPECT_EQ(used.Describe(), "UTF-8 (chosen)");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].SubStr, u"Caf\uFFFD cr\uFFFDme\r\n"_s);
  EXPECT_TRUE(list[1].SubStr.endsWith(u"\uFFFD\r\n"_s));
}

TEST(ReaderFixtures, FinalEntryNeedsNoBlankLine) {
  QFile fixture(SrtDataPath("no-final-blank.srt"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray content = fixture.readAll();
  TSrtScratch scratch;
  const TSrtLists both{{1000, 2000, "First line.\r\n"}, {3000, 4000, "The end.\r\n"}};
  EXPECT_EQ(LoadSrt(SrtDataPath("no-final-blank.srt")), both);
  // A CR LF added after the last entry must change nothing, so a final blank line and no final
  // blank line read the same.
  EXPECT_EQ(LoadSrt(scratch.Write(content + "\r\n")), both);
}

TEST(LoadSrtFile, AppendsToTheList) {
  TSrtLists list{{1, 2, "kept\r\n"}};
  // Entries are appended after those already in the list, so the fixture's three follow the kept
  // one.
  LoadSrtFile(list, SrtDataPath("japanese-lf.srt"));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].SubStr, "kept\r\n");
  EXPECT_EQ(list[1].Time0, 5000u);
}

// What a failed open or read says, and that the list stays as it was.
std::string LoadError(const QString& fileName, TSrtLists& list) {
  try {
    LoadSrtFile(list, fileName);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(LoadSrtFile, FileThatCannotBeReadRaisesTheSystemReason) {
  TSrtScratch scratch;
  // The folder itself stands for a directory. A path through plain.srt stands for a parent that is
  // not a directory, which needs plain.srt to exist before the loop runs.
  const std::pair<QString, int> cases[] = {
      {scratch.Folder() + "/missing.srt", ENOENT},
      {scratch.Folder(), EISDIR},
      {scratch.Folder() + "/plain.srt/child.srt", ENOTDIR},
  };
  scratch.Write("00:00:01,000 --> 00:00:02,000\nx\n\n", "plain.srt");
  for (const auto& [fileName, error] : cases) {
    TSrtLists list{{1, 2, "kept\r\n"}};
    const std::string what = LoadError(fileName, list);
    EXPECT_NE(what.find(fileName.toStdString()), std::string::npos) << what;
    EXPECT_NE(what.find(std::strerror(error)), std::string::npos) << what;
    // A failed open leaves the list as it was, the kept entry included.
    EXPECT_EQ(list, (TSrtLists{{1, 2, "kept\r\n"}}));
  }
  TSrtLists list;
  // The failure is thrown as a std::system_error, which carries the errno the message names.
  EXPECT_THROW(LoadSrtFile(list, scratch.Folder() + "/missing.srt"), std::system_error);
}

// count entries of one second each, starting at the given second.
QByteArray ManyEntries(int count, int firstSecond = 0) {
  QByteArray content;
  content.reserve(count * 48);
  for (int i = 0; i < count; ++i) {
    const int s = (firstSecond + i) % 65536;
    const QByteArray time = QStringLiteral("%1:%2:%3,000")
                                .arg(s / 3600, 2, 10, QChar('0'))
                                .arg(s / 60 % 60, 2, 10, QChar('0'))
                                .arg(s % 60, 2, 10, QChar('0'))
                                .toLatin1();
    content += QByteArray::number(i + 1) + "\n" + time + " --> " + time + "\nLine\n\n";
  }
  return content;
}

TEST(LoadSrtFile, RefusesFilesBeyondSixteenBitEntriesAndSeconds) {
  TSrtScratch scratch;
  // 18:12:16,000 is 65,536 seconds, one past what sixteen bits hold. It is refused as an end time
  // and, at 99 hours, as a start time too.
  const std::tuple<const char*, QByteArray, const char*> refused[] = {
      {"entries.srt", ManyEntries(65535), "65535 entries"},
      {"late.srt", "1\n00:00:01,000 --> 18:12:16,000\nToo late\n\n", "65536 seconds"},
      {"late-start.srt", "1\n99:00:00,000 --> 00:00:01,000\nToo late\n\n", "65536 seconds"},
  };
  for (const auto& [name, content, limit] : refused) {
    const QString path = scratch.Write(content, name);
    TSrtLists list;
    const std::string what = LoadError(path, list);
    EXPECT_NE(what.find(path.toStdString()), std::string::npos) << what;
    EXPECT_NE(what.find(limit), std::string::npos) << what;
    EXPECT_TRUE(list.empty());
  }
  // A list that already holds entries counts too.
  TSrtLists list{{1, 2, "kept\r\n"}};
  // 65,534 entries would fit alone, but with the one already held the total reaches 65,535 and is
  // refused, and the list keeps its single entry.
  EXPECT_THROW(LoadSrtFile(list, scratch.Write(ManyEntries(65534), "fits-alone.srt")), std::runtime_error);
  EXPECT_EQ(list.size(), 1u);
}

TEST(LoadSrtFile, LargestFileInsideTheModelIsIndexedToItsLastSecond) {
  TSrtScratch scratch;
  // Seconds 2 through 65,535, one entry each, so the last ends at 65,535,000 ms.
  const TSrtLists list = LoadSrt(scratch.Write(ManyEntries(65534, 2)));
  ASSERT_EQ(list.size(), 65534u);
  EXPECT_EQ(list.back().Time1, 65535000u);  // 18:12:15,000
  const TSrtIndex index = MakeSrtIndex(list);
  // The index has one slot for each second from 0 to 65,535.
  ASSERT_EQ(index.size(), 65536u);
  // Half a second into the last second still finds the last entry, 65,533.
  EXPECT_EQ(GetSrtIndex(SecToHns(65535) + MsToHns(500), index), 65533);
  EXPECT_EQ(GetSrtIndex(SecToHns(2), index), 0);
  // No entry covers second 1, since the first starts at second 2.
  EXPECT_EQ(GetSrtIndex(SecToHns(1), index), NoSrtEntry);
}

// A file of a megabyte or more is read in two halves at once, the second
// from just after an empty line near the middle. Wherever the middle falls
// among entries of every shape, the entries are those of one reading in
// order: the same shapes read one small file at a time.
TEST(LoadSrtFile, LargeFilesReadInHalvesGiveTheEntriesOfOneReading) {
  TSrtScratch scratch;
  // Each leaves the reader holding nothing at its end.
  const QByteArray shapes[] = {
      "12\n00:00:01,000 --> 00:00:02,000\nline one\nline two\n\n",
      "00:00:01,000 --> 00:00:02,000\nRoom\n 101 \n7\n\n",
      "1\n00:00:01,000 --> 00:00:02,000\nx\n2\n00:00:03,000 --> 00:00:04,000\ny\n\n",
      "00:00:01,000 --> 00:00:02,000\nA & B\n<i>\nleaning</i> {\\an8}\xC3\xAB\n\n\n\n",
      "stray\n42\n\n",
      "00:00:01,000 --> 00:00:02,000\n00:00:05,000 --> 00:00:06,000\n\n",
  };
  for (const QByteArray eol : {"\r\n", "\n", "\r"}) {
    std::vector<TSrtLists> shapeEntries;
    // Each shape is read alone in the same line-end style. Those entries, put end to end, are what
    // the large file must give.
    for (const QByteArray& shape : shapes) shapeEntries.push_back(LoadSrt(scratch.Write(QByteArray(shape).replace("\n", eol), "shape.srt")));
    // Stray text of every length ahead of the entries moves the middle
    // across each shape.
    for (int shift = 0; shift < 24; ++shift) {
      // The stray run of x's grows by one byte each pass, so across 24 passes the middle of the
      // file falls at a different place inside the shapes. The stray text before the entries gives
      // no entry of its own.
      QByteArray content = QByteArray(shift, 'x') + eol + eol;
      TSrtLists expected;
      // Shapes cycle until the file passes 1,100,000 bytes, above the megabyte at which reading in
      // halves begins.
      for (int i = 0; content.size() < 1100 * 1000; ++i) {
        content += QByteArray(shapes[i % std::size(shapes)]).replace("\n", eol);
        const TSrtLists& entries = shapeEntries[i % std::size(shapes)];
        expected.insert(expected.end(), entries.begin(), entries.end());
      }
      ASSERT_EQ(LoadSrt(scratch.Write(content)), expected) << eol.toHex().toStdString() << " " << shift;
    }
  }
}

// A refusal in the second half is the refusal of one reading in order, the
// list left as it was.
TEST(LoadSrtFile, LargeFilesRefuseAsOneReading) {
  TSrtScratch scratch;
  const QByteArray entry = "1\n00:00:01,000 --> 00:00:02,000\nplain text\n\n";
  // Each half is about 550,000 bytes of valid entries. The late entry after two halves sits near
  // 1.1 MB of a file of about 1.65 MB, past its middle.
  const QByteArray half = entry.repeated(1100 * 1000 / entry.size() / 2);
  const QString late = scratch.Write(half + half + "1\n00:00:03,000 --> 18:12:16,000\nToo late\n\n" + half, "late.srt");
  TSrtLists kept{{1, 2, "kept\r\n"}};
  EXPECT_NE(LoadError(late, kept).find("65536 seconds"), std::string::npos);
  // The valid entries before the refusal are not added either: the list is left exactly as it was.
  EXPECT_EQ(kept, (TSrtLists{{1, 2, "kept\r\n"}}));
}

}  // namespace
