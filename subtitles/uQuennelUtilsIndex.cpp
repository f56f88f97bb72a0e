// The per-second index, the lookups the panel and the wheel use, the panel
// text and the measurement of all texts for the automatic font size.
#include "subtitles/uQuennelUtils.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>

#include <algorithm>

const float SrtFontSizes[6] = {9, 6, 9, 11, 16, 24};

namespace {

constexpr uint64_t LastSecond = 0xFFFF;

// Seconds are not cut to 16 bits: a position past the table is past every
// subtitle, never a second near the start.
// The reader refuses later times; an entry of a list built by hand is cut
// at the last second the table can hold.
uint64_t MSecToSec(uint64_t msec) { return msec / 1000; }
uint64_t EndSec(uint64_t msec) { return std::min(MSecToSec(msec), LastSecond); }

}  // namespace

TSrtIndex MakeSrtIndex(const TSrtLists& list) {
  if (list.empty()) return {};
  // One pass over the entries into a table of every second there can be,
  // cut afterwards to the latest end of any entry, not of the last one: an
  // earlier entry that ends later must fit, and so must the end of one that
  // ends before it starts.
  TSrtIndex index(LastSecond + 1, NoSrtEntry);
  uint64_t lastSec = 0;
  // Positions from 0xFFFF on cannot be stored; the reader never makes them.
  const size_t count = std::min<size_t>(list.size(), NoSrtEntry);
  for (size_t i = 0; i < list.size(); ++i) {
    const uint64_t first = MSecToSec(list[i].Time0);
    const uint64_t last = EndSec(list[i].Time1);
    lastSec = std::max(lastSec, last);
    // The end second is included; an entry that ends before it starts gets none.
    if (i < count && first <= last) std::fill(index.begin() + first, index.begin() + last + 1, uint16_t(i));
  }
  index.resize(lastSec + 1);
  index.shrink_to_fit();
  return index;
}

uint16_t GetSrtIndex(uint64_t time, const TSrtIndex& index) {
  const uint64_t sec = HnsToSec(time);
  return sec < index.size() ? index[sec] : NoSrtEntry;
}

QString GetSrtText(uint16_t entry, const TSrtLists& list) {
  if (entry == NoSrtEntry) return QString();
  return list.at(entry).SubStr;
}

// The first second after the current one that belongs to another entry.
uint64_t NextSrtTime(uint64_t time, const TSrtIndex& index) {
  uint64_t sec = HnsToSec(time);
  if (sec >= index.size()) return time;
  const uint16_t current = index[sec];
  while (sec < index.size() && (index[sec] == NoSrtEntry || index[sec] == current)) ++sec;
  return sec == index.size() ? time : SecToHns(sec);
}

// The first second of the entry before the current one (or before the gap).
// A walk that reaches second 0 answers 0.
uint64_t PrevSrtTime(uint64_t time, const TSrtIndex& index) {
  if (index.empty()) return time;
  uint64_t sec = HnsToSec(time);
  uint16_t previous;
  if (sec < index.size()) {
    const uint16_t current = index[sec];
    while (sec > 0 && (index[sec] == NoSrtEntry || index[sec] == current)) --sec;
    if (sec == 0) return 0;
    previous = index[sec];
  } else {
    // After the table: the last entry it shows. Empty seconds at its end come
    // from an entry that ends before it starts; they are not an entry.
    sec = index.size() - 1;
    while (sec > 0 && index[sec] == NoSrtEntry) --sec;
    previous = index[sec];
  }
  while (sec > 0 && index[sec] == previous) --sec;
  if (sec > 0) ++sec;
  return SecToHns(sec);
}

// Laying out every text costs about a second for the largest files, during
// which the window would stand still. Instead each line's width is first
// estimated from the advances of its characters (each character measured
// once); only texts that come near the widest estimate, and one of each kind
// of the tallest, are laid out. Shaping and kerning change a width by a few
// per cent, far less than the margin, so the widest text is among those
// measured.
QPointF GetSrtPoint(const TSrtLists& list, const QString& fontFamily) {
  if (list.empty()) return {0, 0};
  QFont font(fontFamily);
  font.setPointSizeF(SrtFontSizes[0]);
  const QFontMetricsF metrics(font);
  std::vector<float> advances(0x10000, -1.0f);
  auto advance = [&](const char16_t* p, const char16_t* end) -> qreal {
    const char16_t c = *p;
    if (QChar::isHighSurrogate(c) && p + 1 < end)
      return metrics.horizontalAdvance(QString(reinterpret_cast<const QChar*>(p), 2));
    if (QChar::isLowSurrogate(c)) return 0;
    float& known = advances[c];
    if (known < 0) known = float(metrics.horizontalAdvance(QChar(c)));
    return known;
  };

  struct TEstimate {
    qreal Width;
    int Lines;
    bool isPlain;  // Latin letters only: one glyph height
  };
  std::vector<TEstimate> estimates(list.size());
  qreal widest = 0;
  int mostLines = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const QString& text = list[i].SubStr;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    TEstimate e{0, text.isEmpty() ? 0 : 1, true};
    qreal line = 0;
    for (; p < end; ++p) {
      if (*p == u'\r' || *p == u'\n') {
        e.Width = std::max(e.Width, line);
        line = 0;
        // CR LF is one break, and the final one ends the text.
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n') ++p;
        if (p + 1 < end) ++e.Lines;
        continue;
      }
      e.isPlain = e.isPlain && *p < 0x0250;
      line += advance(p, end);
    }
    e.Width = std::max(e.Width, line);
    estimates[i] = e;
    widest = std::max(widest, e.Width);
    mostLines = std::max(mostLines, e.Lines);
  }

  // All lines at once, no wrapping: as wide as the widest line, as tall as
  // all of them together.
  auto measure = [&](size_t i) { return metrics.boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, list[i].SubStr); };
  qreal width = 0;
  qreal height = 0;
  // Widest estimates first, until no estimate left comes near the widest
  // text measured.
  std::vector<size_t> wide;
  for (size_t i = 0; i < list.size(); ++i)
    if (estimates[i].Width >= widest * 0.8) wide.push_back(i);
  std::sort(wide.begin(), wide.end(), [&](size_t a, size_t b) { return estimates[a].Width > estimates[b].Width; });
  for (const size_t i : wide) {
    if (estimates[i].Width < width * 0.9) break;
    const QRectF extent = measure(i);
    width = std::max(width, extent.width());
    height = std::max(height, extent.height());
  }
  // Text of other scripts may take glyphs of a taller fallback font.
  int plainTall = 0, otherTall = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const TEstimate& e = estimates[i];
    if (e.Lines != mostLines || !(e.isPlain ? plainTall++ < 1 : otherTall++ < 64)) continue;
    const QRectF extent = measure(i);
    width = std::max(width, extent.width());
    height = std::max(height, extent.height());
  }
  return {width, height * 0.65};
}
