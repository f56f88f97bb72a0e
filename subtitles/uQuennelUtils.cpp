// The SRT reader and the time-text conversions.
#include "subtitles/uQuennelUtils.h"

#include "subtitles/uSubFormats.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Digits, ':' and ',', or '.', which some writers put before the
// milliseconds. One bit per character below 64.
constexpr uint64_t TimeChars = (uint64_t(0x7FF) << '0') | (uint64_t(1) << ',') | (uint64_t(1) << '.');
bool isTimeChar(char16_t c) { return c < 64 && (TimeChars >> c) & 1; }

// "hh:mm:ss,mmm --> hh:mm:ss,mmm" with any time characters: nearly every
// time line starts so, and this takes no walk character by character.
bool StartsAsStandardTimeLine(const char16_t* t, qsizetype size) {
  if (size < 29 || t[12] != u' ' || t[13] != u'-' || t[14] != u'-' || t[15] != u'>' || t[16] != u' ') return false;
  for (int i = 0; i < 12; ++i)
    if (!isTimeChar(t[i]) || !isTimeChar(t[i + 17])) return false;
  return true;
}

// A time line: "[\d:,.]+ --> [\d:,.]+" and then the line's end, one final
// VT, FF, NEL, LS or PS (line breaks that do not split lines here), or a
// blank and anything after it: the position some writers add
// ("X1:100 X2:200 Y1:10 Y2:50"), which is no part of the times. The length
// of the part the times are read from, or 0 for any other line.
qsizetype TimeLineLength(QStringView line) {
  const char16_t* const t = line.utf16();
  const qsizetype size = line.size();
  if (size == 0 || !isTimeChar(t[0])) return 0;
  qsizetype i = 0;
  if (StartsAsStandardTimeLine(t, size)) {
    i = 29;
  } else {
    while (i < size && isTimeChar(t[i])) ++i;
    if (size - i < 6 || QStringView(t + i, 5) != u" --> ") return 0;
    i += 5;
    if (!isTimeChar(t[i])) return 0;
  }
  while (i < size && isTimeChar(t[i])) ++i;
  if (i == size) return size;
  if (isBlank(t[i])) return i;
  const bool isFinalBreak = i + 1 == size && QStringView(u"\v\f\u0085\u2028\u2029").contains(QChar(t[i]));
  return isFinalBreak ? size : 0;
}

// An index line: digits, blanks around them allowed.
bool isNumberLine(QStringView line) {
  const char16_t* p = line.utf16();
  const char16_t* const end = p + line.size();
  while (p < end && isBlank(*p)) ++p;
  const char16_t* const digits = p;
  while (p < end && isDigit(*p)) ++p;
  if (p == digits) return false;
  while (p < end && isBlank(*p)) ++p;
  return p == end;
}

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

// Where the next '<' or '{' is at or after from, or the line's size. Eight
// characters at a time: nearly every line has neither.
qsizetype NextTagStart(QStringView line, qsizetype from) {
  const char16_t* const data = line.utf16();
  const qsizetype size = line.size();
  qsizetype i = from;
#ifdef __SSE2__
  const __m128i angle = _mm_set1_epi16(u'<');
  const __m128i brace = _mm_set1_epi16(u'{');
  // Two mask bits per character.
  auto hitsAt = [&](qsizetype at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, angle), _mm_cmpeq_epi16(chunk, brace))));
  };
  for (; i + 8 <= size; i += 8)
    if (const unsigned mask = hitsAt(i)) return i + __builtin_ctz(mask) / 2;
  // The rest as the last eight characters, those before it masked off.
  if (i < size && size >= 8) {
    const unsigned mask = hitsAt(size - 8) >> (2 * (i - (size - 8)));
    return mask ? i + __builtin_ctz(mask) / 2 : size;
  }
#endif
  for (; i < size; ++i)
    if (data[i] == u'<' || data[i] == u'{') return i;
  return size;
}

// Where the tags of the lines of one piece of text may start ('<' and '{'),
// looked for across the piece: nearly every line has neither, and one
// search that runs past many lines costs less than one that stops in each.
class TTagStarts {
public:
  explicit TTagStarts(QStringView piece) : FPiece(piece) {}
  // The next tag start at or after from in a line of the piece, or the
  // line's size.
  qsizetype In(QStringView line, qsizetype from) {
    const qsizetype offset = line.data() - FPiece.data();
    if (FNext < offset + from) FNext = NextTagStart(FPiece, offset + from);
    return std::min(FNext - offset, line.size());
  }

private:
  const QStringView FPiece;
  qsizetype FNext = -1;
};

// One text line of an entry, its tags taken out; tags is the line's piece.
void AddSrtTextLine(TSubTextBuilder& text, QStringView line, TTagStarts& tags) {
  qsizetype i = tags.In(line, 0);
  if (i == line.size()) {
    text.Line(line);
    return;
  }
  TNextOf closeBrace(u'}'), closeAngle(u'>');
  qsizetype runStart = 0;
  for (; i < line.size(); i = tags.In(line, i + 1)) {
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
  const size_t oldSize = list.size();
  TAppendGuard guard(list);
  const TSubEncoding encoding = ReadInFileEncoding(bytes, encodingName, fileName, [&](const TSubEncoding& as) {
    list.resize(oldSize);
    ReadSrtText(list, fileName, bytes, as);
  });
  guard.isDone = true;
  if (used) *used = encoding;
}

namespace {

// Appends the entries of a whole text, or of a part of one that starts
// after an empty line.
void ReadSrtPart(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding) {
  // The pending entry: the times of its time line and its text so far.
  bool isInEntry = false;
  std::pair<uint64_t, uint64_t> pendingTimes;
  TSubTextBuilder pending;
  // The texts take fewer UTF-16 units than the file has bytes, as a rule.
  pending.ExpectUnits(bytes.size());
  // A line of only a number inside an entry: the index of the next entry
  // when a time line follows (its blank line is missing), else text.
  bool hasNumber = false;
  std::u16string number;
  auto commit = [&] {
    QString text, rich;
    pending.Take(text, rich);
    AppendSubEntry(list, fileName, pendingTimes.first, pendingTimes.second, std::move(text), std::move(rich));
    isInEntry = false;
  };
  auto numberIsText = [&] {
    const QStringView line(number.data(), qsizetype(number.size()));
    TTagStarts tags(line);
    AddSrtTextLine(pending, line, tags);
    hasNumber = false;
  };
  auto onLine = [&](QStringView line, TTagStarts& tags) {
    const qsizetype timeLength = TimeLineLength(line);
    if (hasNumber) {
      if (timeLength) {
        hasNumber = false;
        commit();
      } else {
        numberIsText();
      }
    }
    if (isInEntry) {
      if (line.isEmpty()) {
        commit();
      } else if (isNumberLine(line)) {
        // Copied: the next line may come from the next piece of the file.
        number.assign(line.utf16(), size_t(line.size()));
        hasNumber = true;
        return;
      } else {
        AddSrtTextLine(pending, line, tags);
      }
    }
    if (timeLength) {
      // Position text after the times is no part of them.
      pendingTimes = TimeLineToMSec(line.first(timeLength));
      isInEntry = true;
    }
  };
  ForEachDecodedPiece(bytes, encoding, [&](QStringView piece) {
    TTagStarts tags(piece);
    ForEachSubLine(piece, [&](QStringView line) { onLine(line, tags); });
  });
  if (hasNumber) numberIsText();
  // The last entry needs no empty line after it.
  if (isInEntry) commit();
}

// Files from this size on are read in two halves at once. The fuzzer
// halves its short inputs too.
#ifndef QUENNEL_SRT_HALVED_BYTES
#define QUENNEL_SRT_HALVED_BYTES (1024 * 1024)
#endif
constexpr qsizetype HalvedBytes = QUENNEL_SRT_HALVED_BYTES;

// Where the line after the first empty line at or after from starts, or -1.
// The reader holds nothing from before an empty line: whatever it pended is
// finished there, so a half read from that point on gives the same entries
// as the whole read in order.
qsizetype AfterEmptyLine(QByteArrayView bytes, qsizetype from) {
  const char* const data = bytes.data();
  const qsizetype size = bytes.size();
  for (qsizetype at = std::max<qsizetype>(from, 1); at < size; ++at) {
    const char c = data[at];
    const char before = data[at - 1];
    // A break right after another one, and not the LF of a CR LF.
    if ((c != '\r' && c != '\n') || (before != '\r' && before != '\n') || (before == '\r' && c == '\n')) continue;
    return at + (c == '\r' && at + 1 < size && data[at + 1] == '\n' ? 2 : 1);
  }
  return -1;
}

// Reads the text from half on with a thread of its own into a list of its
// own, while this one reads what comes before.
void ReadSrtHalves(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding,
                   qsizetype half) {
  TSubEncoding restEncoding = encoding;
  restEncoding.BomSize = 0;
  const QByteArrayView rest = bytes.sliced(half);
  TSrtLists later;
  later.reserve(std::min<size_t>(size_t(rest.size()) / 8 + 1, NoSrtEntry));
  std::exception_ptr laterError;
  std::thread reader;
  try {
    reader = std::thread([&] {
      try {
        ReadSrtPart(later, fileName, rest, restEncoding);
      } catch (...) {
        laterError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: all of it in order.
    ReadSrtPart(list, fileName, bytes, encoding);
    return;
  }
  try {
    ReadSrtPart(list, fileName, bytes.first(half), encoding);
  } catch (...) {
    reader.join();
    throw;
  }
  reader.join();
  // A refusal, and the count the index cannot hold, come as the whole read
  // in order gives them: the second half again, after the first.
  if (laterError || list.size() + later.size() + 1 >= NoSrtEntry)
    ReadSrtPart(list, fileName, rest, restEncoding);
  else
    list.insert(list.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
}

}  // namespace

void ReadSrtText(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding) {
  // Room for as many entries as the file can hold, each at least a time line
  // and its break, up to what the index takes: the list never grows by
  // copying, and what is left over is given back at the end.
  list.reserve(std::min<size_t>(list.size() + size_t(bytes.size()) / 8 + 1, NoSrtEntry));
  const qsizetype textStart = std::min(encoding.BomSize, bytes.size());
  // Only UTF-8 can be cut in its bytes.
  const qsizetype half = encoding.isUtf8() && bytes.size() >= HalvedBytes
                             ? AfterEmptyLine(bytes, textStart + (bytes.size() - textStart) / 2)
                             : -1;
  if (half < 0) ReadSrtPart(list, fileName, bytes, encoding);
  else ReadSrtHalves(list, fileName, bytes, encoding, half);
  if (list.capacity() - list.size() > list.size() / 8) list.shrink_to_fit();
}
