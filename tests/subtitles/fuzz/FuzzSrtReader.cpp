// Feeds arbitrary bytes to LoadSrtFile as a file and compares its entries
// with a slow, obvious reading of the same bytes; then walks what it built:
// the index, the lookups and a plain search. The same bytes also go through
// the encoding choice and the WebVTT and ASS readers, which must keep the
// entry list's promises. A difference or a broken promise aborts like a crash.
#include "FuzzCommon.h"

#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSubFormats.h"
#include "subtitles/uSubtitleFile.h"
#include "subtitles/uTextFold.h"

#include <QRegularExpression>

#include <QStringDecoder>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

// PCRE2 matches nothing in a text holding a lone surrogate, which a UTF-16
// file cut at an odd byte gives; the reader takes such text as it is. The
// patterns below look at a copy of the same length with U+FFFD instead.
QString Matchable(QString line) {
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate())
      ++i;
    else if (line[i].isSurrogate())
      line[i] = QChar::ReplacementCharacter;
  }
  return line;
}

// How long the part of a time line that holds the times is, or 0 for another
// line: the times, then nothing, one final VT, FF, NEL, LS or PS, or a blank
// and position text, which is left out.
qsizetype TimeLineLength(const QString& line) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^([\d:,.]+ --> [\d:,.]+)([ \t].*|[\v\f\x{85}\x{2028}\x{2029}])?\z)"),
      QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = pattern.match(Matchable(line));
  if (!match.hasMatch()) return 0;
  const QString after = match.captured(2);
  const bool hasPosition = !after.isEmpty() && (after[0] == u' ' || after[0] == u'\t');
  return hasPosition ? match.capturedLength(1) : line.size();
}

bool isNumberLine(const QString& line) {
  static const QRegularExpression pattern(QStringLiteral(R"(^[ \t]*\d+[ \t]*\z)"));
  return pattern.match(Matchable(line)).hasMatch();
}

// SRT's formatting tags, as one pattern.
QString WithoutTags(const QString& line) {
  static const QRegularExpression tags(QStringLiteral(R"(</?[ibus]>|<font(?: [^>]*)?>|</font>|\{\\[^}]*\})"),
                                       QRegularExpression::CaseInsensitiveOption);
  QString shown;
  qsizetype from = 0;
  for (const QRegularExpressionMatch& tag : tags.globalMatch(Matchable(line))) {
    shown += QStringView(line).sliced(from, tag.capturedStart() - from);
    from = tag.capturedEnd();
  }
  return shown + line.sliced(from);
}

// The reader's rules, one step at a time over the whole decoded text.
// Returns false where the file must be refused.
bool ReadSlowly(QByteArrayView bytes, TSrtLists& entries) {
  const QString text = DecodeSubText(bytes, ChooseSubEncoding(bytes));
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines << text.mid(start, i - start);
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines << text.mid(start);

  bool isInEntry = false;
  QString timeLine;
  QString pending;
  auto commit = [&] {
    const auto [time0, time1] = ParseSrtTimeLine(timeLine);
    if (time0 >= 65536000 || time1 >= 65536000 || entries.size() + 1 >= 0xFFFF) return false;
    entries.push_back({time0, time1, pending});
    pending.clear();
    isInEntry = false;
    return true;
  };
  auto addText = [&](const QString& line) {
    // A line of tags alone is no line of text.
    if (const QString shown = WithoutTags(line); !shown.isEmpty()) pending += shown + QStringLiteral("\r\n");
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const qsizetype timeLength = TimeLineLength(line);
    if (isInEntry && line.isEmpty()) {
      if (!commit()) return false;
    } else if (isInEntry && isNumberLine(line) && i + 1 < lines.size() && TimeLineLength(lines[i + 1])) {
      // The next entry's index; its blank line is missing.
      if (!commit()) return false;
    } else if (isInEntry) {
      addText(line);
    }
    if (timeLength) {
      timeLine = line.left(timeLength);
      isInEntry = true;
    }
  }
  return !isInEntry || commit();
}

// The other readers on the same bytes: refused or well-formed, never more.
void CheckOtherReaders(QByteArrayView bytes) {
  const TSubEncoding encoding = ChooseSubEncoding(bytes);
  for (auto reader : {&ReadVttText, &ReadAssText}) {
    TSrtLists list;
    try {
      reader(list, QStringLiteral("fuzz"), bytes, encoding);
    } catch (const std::exception&) {
      continue;
    }
    CheckEntries(list);
  }
}

void CheckIndex(const TSrtLists& list) {
  const TSrtIndex index = MakeSrtIndex(list);
  Require(index.size() <= 65536);
  for (uint16_t slot : index) Require(slot == NoSrtEntry || slot < list.size());
  constexpr uint64_t Sec = HnsPerSecond;
  // The walks are linear in the index: a few places keep an input fast.
  const uint64_t step = index.size() / 8 + 1;
  for (uint64_t s = 0; s <= index.size() + 1; s += step) {
    const uint64_t time = s * Sec + Sec / 2;
    GetSrtText(GetSrtIndex(time, index), list);  // raises on a slot outside the list
    const uint64_t next = NextSrtTime(time, index);
    Require(next == time || (next > time && next % Sec == 0));
    Require(PrevSrtTime(time, index) <= time);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMemoryFile file;
  file.Write(data, size);
  TSrtLists expected;
  const bool isReadable = ReadSlowly(QByteArrayView(data, qsizetype(size)), expected);
  TSrtLists list;
  try {
    LoadSrtFile(list, file.Path);
  } catch (const std::exception&) {
    // Refused: beyond 16-bit entries or seconds. Nothing may be left behind.
    Require(!isReadable && list.empty());
    return 0;
  }
  Require(isReadable);
  CheckOtherReaders(QByteArrayView(data, qsizetype(size)));
  Require(list.size() == expected.size());
  for (size_t i = 0; i < list.size(); ++i)
    Require(list[i].Time0 == expected[i].Time0 && list[i].Time1 == expected[i].Time1 &&
            list[i].SubStr == expected[i].SubStr);
  CheckEntries(list);
  CheckIndex(list);
  isRegEx = false;
  // The first entry's first line finds it. A whole line, not a few
  // characters: searching folds a letter and the marks after it into one
  // ("\u306F\u3099", "\uFF76\uFF9E"), so a piece cut between them would rightly miss.
  const QString firstLine = list.empty() ? QString() : list.front().SubStr.section(u'\r', 0, 0);
  SearchSrtList(list, firstLine.isEmpty() ? QStringLiteral("a") : firstLine);
  Require(SrtMatches.size() <= list.size());
  // A line of marks the search drops (Hebrew points alone) has nothing to find.
  Require(FoldText(firstLine).trimmed().isEmpty() || (!SrtMatches.empty() && SrtMatches.front() == 0));
  return 0;
}
