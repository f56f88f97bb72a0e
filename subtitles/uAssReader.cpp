// ASS and SSA: the Dialogue lines of the [Events] section, their fields in the
// order of its Format line; override blocks, drawings and line-break codes
// taken out of the text.
#include "subtitles/uSubFormats.h"

#include <optional>

namespace {

// h:mm:ss.cc, read leniently: any number of digits per part, a fraction of
// any length.
std::optional<uint64_t> AssTime(QStringView text) {
  text = text.trimmed();
  const QList<QStringView> parts = text.split(u':');
  if (parts.size() != 3) return std::nullopt;
  uint64_t value = 0;
  for (int i = 0; i < 2; ++i) {
    bool isOk = false;
    const uint64_t part = parts[i].toULongLong(&isOk);
    if (!isOk || parts[i].size() > 6) return std::nullopt;
    value = value * 60 + part;
  }
  QStringView sec = parts[2];
  uint64_t ms = 0;
  const qsizetype dot = sec.indexOf(u'.');
  if (dot >= 0) {
    QStringView fraction = sec.sliced(dot + 1);
    bool isOk = fraction.isEmpty();
    if (!fraction.isEmpty()) {
      fraction = fraction.first(std::min<qsizetype>(fraction.size(), 3));
      ms = fraction.toULongLong(&isOk);
      for (qsizetype n = fraction.size(); n < 3; ++n) ms *= 10;
    }
    if (!isOk) return std::nullopt;
    sec = sec.first(dot);
  }
  bool isOk = false;
  const uint64_t seconds = sec.toULongLong(&isOk);
  if (!isOk || sec.size() > 2) return std::nullopt;
  return (value * 60 + seconds) * 1000 + ms;
}

// One override block's content: the styles the panel shows and drawing mode.
void ApplyOverrides(TSubTextBuilder& text, QStringView block, bool& isDrawing) {
  const QList<QStringView> tags = block.split(u'\\', Qt::SkipEmptyParts);
  for (QStringView tag : tags) {
    tag = tag.trimmed();
    if (tag.size() < 2) continue;
    const char16_t c = tag[0].unicode();
    if (c == u'p' && tag[1].isDigit()) {
      isDrawing = tag.sliced(1).toInt() > 0;
    } else if ((c == u'i' || c == u'b' || c == u'u' || c == u's') && tag[1].isDigit()) {
      // \b also takes a font weight; 0 is off either way.
      text.Style(c, tag.sliced(1).toInt() != 0);
    }
  }
}

}  // namespace

void AddAssEventText(TSubTextBuilder& text, QStringView field) {
  TNextOf closeBrace(u'}');
  bool isDrawing = false;
  qsizetype runStart = 0;
  auto flush = [&](qsizetype end) {
    if (!isDrawing) text.Text(field.sliced(runStart, end - runStart));
  };
  for (qsizetype i = 0; i < field.size(); ++i) {
    const QChar c = field[i];
    if (c == u'{') {
      const qsizetype close = closeBrace.In(field, i + 1);
      if (close < 0) continue;
      flush(i);
      ApplyOverrides(text, field.sliced(i + 1, close - i - 1), isDrawing);
      i = close;
      runStart = close + 1;
    } else if (c == u'\\' && i + 1 < field.size()) {
      const QChar code = field[i + 1];
      if (code != u'N' && code != u'n' && code != u'h') continue;
      flush(i);
      if (!isDrawing) {
        if (code == u'h') text.Text(u" ");
        else text.EndLine();
      }
      ++i;
      runStart = i + 1;
    }
  }
  flush(field.size());
  text.EndLine();
}

QStringView AssBlockText(QStringView block) {
  qsizetype at = 0;
  for (int commas = 0; commas < 8; ++commas) {
    const qsizetype comma = block.indexOf(u',', at);
    if (comma < 0) return block;  // not the block layout: take it all as text
    at = comma + 1;
  }
  return block.sliced(at);
}

void ReadAssText(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding) {
  bool isInEvents = false;
  // Where Start, End and Text are among the fields; ASS and SSA both put
  // them here when a script has no Format line.
  qsizetype startField = 1, endField = 2, fieldCount = 10;
  TSubTextBuilder event;
  ForEachDecodedLine(bytes, encoding, [&](QStringView line) {
    line = line.trimmed();
    if (line.startsWith(u'[')) {
      isInEvents = line.compare(u"[Events]", Qt::CaseInsensitive) == 0;
      return;
    }
    if (!isInEvents) return;
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0) return;
    const QStringView key = line.first(colon).trimmed();
    const QStringView value = line.sliced(colon + 1);
    if (key.compare(u"Format", Qt::CaseInsensitive) == 0) {
      const QList<QStringView> names = value.split(u',');
      qsizetype start = -1, end = -1;
      for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].trimmed().compare(u"Start", Qt::CaseInsensitive) == 0) start = i;
        if (names[i].trimmed().compare(u"End", Qt::CaseInsensitive) == 0) end = i;
      }
      // The Text field is always last: it may hold commas itself.
      if (start >= 0 && end >= 0 && names.back().trimmed().compare(u"Text", Qt::CaseInsensitive) == 0) {
        startField = start;
        endField = end;
        fieldCount = names.size();
      }
      return;
    }
    if (key.compare(u"Dialogue", Qt::CaseInsensitive) != 0) return;
    QList<QStringView> fields;
    qsizetype at = 0;
    while (fields.size() + 1 < fieldCount) {
      const qsizetype comma = value.indexOf(u',', at);
      if (comma < 0) return;  // too few fields: not an event we can read
      fields.append(value.sliced(at, comma - at));
      at = comma + 1;
    }
    fields.append(value.sliced(at));
    const auto start = AssTime(fields[startField]);
    const auto end = AssTime(fields[endField]);
    if (!start || !end) return;
    AddAssEventText(event, fields.back());
    QString plain, rich;
    event.Take(plain, rich);
    // Events with nothing to read are drawings and effects.
    if (plain.isEmpty()) return;
    AppendSubEntry(list, fileName, *start, *end, std::move(plain), std::move(rich));
  });
}
