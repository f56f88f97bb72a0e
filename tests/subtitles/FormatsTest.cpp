// WebVTT and ASS/SSA files give the same kind of entries as SRT: times in
// milliseconds, lines ended by CR LF, markup out of the text.
#include "SrtFiles.h"

#include "subtitles/uSubtitleFile.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// FileName sets the extension the file is written under. Content is the raw bytes, and Entries are
// the entries expected back.
struct TFormatCase {
  const char* Name;
  const char* FileName;
  QByteArray Content;
  TSrtLists Entries;
};

class FormatRules : public testing::TestWithParam<TFormatCase> {};

// The case is written under its file name and read through the same entry point as any file; only
// the entries are compared.
TEST_P(FormatRules, GivesTheseEntries) {
  TSrtScratch scratch;
  const TSubtitleText text = ReadSubtitleFile(scratch.Write(GetParam().Content, GetParam().FileName));
  EXPECT_EQ(text.Entries, GetParam().Entries);
}

// Times come out in milliseconds. For example, ASS "1:02:03.04" is 3723 s plus 4 centiseconds,
// which gives 3723040. Loose WebVTT times such as "00:01:41.04" give 101040 and "00:02:04,5" gives
// 124500, while "99:xx --> 1" yields no cue. The ASS drawing line and the Comment line give no
// entry.
const TFormatCase FormatCases[] = {
    {"VttBlocksIdentifiersAndSettings", "a.vtt",
     "WEBVTT - a header\nKind: captions\n\nSTYLE\n::cue { color: red }\n\nREGION\nid:r\n\n"
     "NOTE a comment\n--> not a cue\n\nfirst\n00:01.000 --> 00:02.500 align:left region:r\n"
     "<v Joe>Hi</v> <c.loud>there</c>\n\n01:00:00.000 --> 01:00:01.000\n<i>two</i> <b>lines</b>\nend",
     {{1000, 2500, "Hi there\r\n"}, {3600000, 3601000, "two lines\r\nend\r\n", "<i>two</i> <b>lines</b><br>end"}}},
    {"VttTimestampsRubyAndReferences", "b.vtt",
     "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\n<00:00:02.000>one <ruby>漢字<rt>かんじ</rt></ruby> &amp; &lt;3&gt;&nbsp;&bogus;\n\n",
     {{1000, 4000, u"one 漢字 & <3>\u00A0&bogus;\r\n"_s}}},
    {"VttReferencesToLineBreaksBreakTheLine", "g.vtt",
     "WEBVTT\n\n00:01.000 --> 00:02.000\nOne&#13;Two&#x0A;&#x0d;&#10;Three&#xD;\n",
     {{1000, 2000, "One\r\nTwo\r\nThree\r\n"}}},
    {"VttWithoutBlankLineBetweenCuesAndLooseTimes", "c.vtt",
     "WEBVTT\n\n00:01:39 --> 00:01:41.04\nA\n00:02:04,5 --> 00:02:07.12\nB\n\n99:xx --> 1\nbad\n\n",
     {{99000, 101040, "A\r\n"}, {124500, 127120, "B\r\n"}}},
    {"AssFieldsFromTheFormatLine", "d.ass",
     "[Script Info]\nTitle: x\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n"
     "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
     "Comment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,not shown\n"
     "Dialogue: 0,0:00:01.50,0:00:03.25,Default,,0,0,0,,{\\an8\\pos(1,2)}Hello, {\\i1}world{\\i0}\\Nline two\\nthree\\hfour\n"
     "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,{\\p1}m 0 0 l 100 0 100 100{\\p0}\n"
     "Dialogue: 0,1:02:03.04,1:02:04.00,Default,,0,0,0,,{unclosed text\n",
     {{1500, 3250, "Hello, world\r\nline two\r\nthree four\r\n", "Hello, <i>world</i><br>line two<br>three four"},
      {3723040, 3724000, "{unclosed text\r\n"}}},
    {"SsaWithOtherFieldOrderAndCrLineEnds", "e.ssa",
     "[Script Info]\r[Events]\rFormat: Marked, Text2, Start, End, Style, Text\r"
     "Dialogue: Marked=0,x,0:00:01.00,0:00:02.00,1,a, b\r",
     {{1000, 2000, "a, b\r\n"}}},
    {"ContentWinsOverTheName", "f.srt", "WEBVTT\n\n00:00.000 --> 00:01.000\nvtt after all\n",
     {{0, 1000, "vtt after all\r\n"}}},
};

// The name generator gives each instance its case name, so a failure names the format rule at
// stake.
INSTANTIATE_TEST_SUITE_P(Formats, FormatRules, testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The bytes are a byte-order mark and then UTF-16LE text. The literal is split wherever a zero
// byte is followed by a digit, because "\0" followed by "0" would read as a longer octal escape.
// The _qba literal keeps the embedded zero bytes in the array.
TEST(ReadSubtitleFile, NamesFormatAndEncoding) {
  TSrtScratch scratch;
  const QString file = scratch.Write("\xFF\xFEW\0E\0B\0V\0T\0T\0\n\0\n\0"
                                     "0\0" "0\0:\0" "0\0" "1\0.\0" "0\0" "0\0" "0\0 \0-\0-\0>\0 \0"
                                     "0\0" "0\0:\0" "0\0" "2\0.\0" "0\0" "0\0" "0\0\n\0x\0"_qba,
                                     QStringLiteral("x.vtt"));
  const TSubtitleText text = ReadSubtitleFile(file);
  EXPECT_EQ(text.Source, file);
  EXPECT_EQ(text.Format, "WebVTT");
  EXPECT_EQ(text.Encoding, "UTF-16LE (byte-order mark)");
  EXPECT_EQ(text.Entries, (TSrtLists{{1000, 2000, "x\r\n"}}));
}

}  // namespace
