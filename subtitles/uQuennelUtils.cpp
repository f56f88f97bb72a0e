// The SRT reader and the time-text conversions.
#include "subtitles/uQuennelUtils.h"

#include "subtitles/uSrtRegex.h"

#include "subtitles/uSubFormats.h"

#include <algorithm>

namespace {

bool isTimeChar(char16_t c) { return (c >= u'0' && c <= u'9') || c == u':' || c == u','; }

// "^[\d:,]+ --> [\d:,]+$" over the whole line. The cheap checks in front are
// things the pattern requires anyway; they keep index and text lines away
// from the matcher.
class TTimeLineTest {
public:
  TTimeLineTest() : FPattern(u"^[\\d:,]+ --> [\\d:,]+$") {}
  bool operator()(QStringView line) const {
    if (line.size() < 7 || !isTimeChar(line.front().unicode())) return false;
    // Nearly every time line has the standard shape; one the pattern is
    // sure to match needs no trip through the matcher.
    if (isStandardTimeLine(line)) return true;
    return FPattern.Match(line, PCRE2_NOTEMPTY) > 0;
  }

private:
  // "hh:mm:ss,mmm --> hh:mm:ss,mmm": time characters around " --> ".
  static bool isStandardTimeLine(QStringView line) {
    if (line.size() != 29) return false;
    const char16_t* t = line.utf16();
    for (int i = 0; i < 12; ++i)
      if (!isTimeChar(t[i]) || !isTimeChar(t[i + 17])) return false;
    return t[12] == u' ' && t[13] == u'-' && t[14] == u'-' && t[15] == u'>' && t[16] == u' ';
  }

  TSrtRegex FPattern;
};

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Leading spaces, then only decimal digits; anything else counts as 0.
uint64_t PartValue(QStringView part) {
  qsizetype i = 0;
  while (i < part.size() && part[i] == u' ') ++i;
  if (i == part.size()) return 0;
  uint64_t value = 0;
  for (; i < part.size(); ++i) {
    const char16_t c = part[i].unicode();
    if (!isDigit(c)) return 0;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// hh?mm?ss?mmm: the separators are not looked at.
uint64_t TimeTextToMSec(QStringView text) {
  if (text.size() != 12) return 0;
  const char16_t* t = text.utf16();
  // The usual case, all digits where digits belong, without the part-by-part walk.
  auto digit = [t](int i) { return uint64_t(t[i] - u'0'); };
  if (isDigit(t[0]) && isDigit(t[1]) && isDigit(t[3]) && isDigit(t[4]) && isDigit(t[6]) && isDigit(t[7]) &&
      isDigit(t[9]) && isDigit(t[10]) && isDigit(t[11]))
    return (digit(0) * 10 + digit(1)) * 3600000 + (digit(3) * 10 + digit(4)) * 60000 +
           (digit(6) * 10 + digit(7)) * 1000 + digit(9) * 100 + digit(10) * 10 + digit(11);
  return PartValue(text.sliced(0, 2)) * 3600000 + PartValue(text.sliced(3, 2)) * 60000 +
         PartValue(text.sliced(6, 2)) * 1000 + PartValue(text.sliced(9, 3));
}

// Start text: characters 1-12; end text: characters 18-29 (fewer when short).
std::pair<uint64_t, uint64_t> TimeLineToMSec(QStringView line) {
  const QStringView start = line.first(std::min<qsizetype>(line.size(), 12));
  const QStringView end = line.size() > 17 ? line.sliced(17).first(std::min<qsizetype>(line.size() - 17, 12))
                                           : QStringView();
  return {TimeTextToMSec(start), TimeTextToMSec(end)};
}

// SRT's formatting tags: <i> <b> <u> <s> <font ...> and their closing forms,
// and {\...} override blocks. The length of the tag at line[at], or 0; style
// is 'i', 'b', 'u' or 's' for a tag the panel shows, else 0.
// closeBrace and closeAngle find the ends of the line's blocks and tags.
qsizetype SrtTagAt(QStringView line, qsizetype at, char16_t& style, bool& isOn, TNextOf& closeBrace,
                   TNextOf& closeAngle) {
  style = 0;
  const qsizetype size = line.size();
  if (line[at] == u'{') {
    if (at + 1 >= size || line[at + 1] != u'\\') return 0;
    const qsizetype close = closeBrace.In(line, at + 2);
    return close < 0 ? 0 : close - at + 1;
  }
  qsizetype i = at + 1;
  isOn = !(i < size && line[i] == u'/');
  if (!isOn) ++i;
  const qsizetype nameStart = i;
  while (i < size && line[i].isLetter() && line[i].unicode() < 128) ++i;
  const QStringView name = line.sliced(nameStart, i - nameStart);
  if (name.size() == 1 && QStringView(u"ibusIBUS").contains(name[0])) {
    if (i >= size || line[i] != u'>') return 0;
    style = char16_t(name[0].toLower().unicode());
    return i + 1 - at;
  }
  if (name.compare(u"font", Qt::CaseInsensitive) != 0 || i >= size) return 0;
  if (line[i] == u'>') return i + 1 - at;
  if (!isOn || line[i] != u' ') return 0;
  const qsizetype close = closeAngle.In(line, i);
  return close < 0 ? 0 : close - at + 1;
}

// One text line of an entry, its tags taken out. Lines without '<' or '{'
// (nearly all) go straight in.
void AddSrtTextLine(TSubTextBuilder& text, QStringView line) {
  TNextOf closeBrace(u'}'), closeAngle(u'>');
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] != u'<' && line[i] != u'{') continue;
    char16_t style = 0;
    bool isOn = false;
    const qsizetype length = SrtTagAt(line, i, style, isOn, closeBrace, closeAngle);
    if (length == 0) continue;
    text.Text(line.sliced(runStart, i - runStart));
    if (style) text.Style(style, isOn);
    i += length - 1;
    runStart = i + 1;
  }
  text.Text(line.sliced(runStart));
  text.EndLine();
}

}  // namespace

uint64_t SrtTimeToMSec(const QString& timeText) { return TimeTextToMSec(timeText); }

std::pair<uint64_t, uint64_t> ParseSrtTimeLine(const QString& timeLine) {
  return TimeLineToMSec(timeLine);
}

void LoadSrtFile(TSrtLists& list, const QString& fileName, const QByteArray& encodingName, TSubEncoding* used) {
  const QByteArray bytes = ReadWholeSubFile(fileName);
  const TSubEncoding encoding = ChooseFileEncoding(bytes, encodingName, fileName);
  TAppendGuard guard(list);
  ReadSrtText(list, fileName, bytes, encoding);
  guard.isDone = true;
  if (used) *used = encoding;
}

void ReadSrtText(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding) {
  const TTimeLineTest isTimeLine;

  // The pending entry: the times of its time line and its text so far.
  bool isInEntry = false;
  std::pair<uint64_t, uint64_t> pendingTimes;
  TSubTextBuilder pending;
  auto commit = [&] {
    QString text, rich;
    pending.Take(text, rich);
    AppendSubEntry(list, fileName, pendingTimes.first, pendingTimes.second, std::move(text), std::move(rich));
    isInEntry = false;
  };
  auto onLine = [&](QStringView line) {
    if (isInEntry) {
      if (!line.isEmpty()) {
        AddSrtTextLine(pending, line);
      } else {
        commit();
      }
    }
    if (isTimeLine(line)) {
      pendingTimes = TimeLineToMSec(line);
      isInEntry = true;
    }
  };
  ForEachDecodedLine(bytes, encoding, onLine);
  // The last entry needs no empty line after it.
  if (isInEntry) commit();
}
