// WebVTT: blocks separated by empty lines; cues have an optional identifier,
// a timing line and text with tags and character references.
#include "subtitles/uSubFormats.h"

#include <optional>

namespace {

bool isDigits(QStringView s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// [hh:]mm:ss[.fff]: hours may have any number of digits. Files in the wild
// also write a comma, no fraction or fewer than three digits of it.
std::optional<uint64_t> VttTime(QStringView text) {
  const QList<QStringView> parts = text.split(u':');
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  QStringView secText = parts.back();
  uint64_t ms = 0;
  qsizetype sep = secText.indexOf(u'.');
  if (sep < 0) sep = secText.indexOf(u',');
  if (sep >= 0) {
    if (!isDigits(secText.sliced(sep + 1))) return std::nullopt;
    const QStringView fraction = secText.sliced(sep + 1).first(std::min<qsizetype>(secText.size() - sep - 1, 3));
    ms = fraction.toULongLong();
    for (qsizetype n = fraction.size(); n < 3; ++n) ms *= 10;
    secText = secText.first(sep);
  }
  uint64_t value = 0;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    if (!isDigits(parts[i]) || parts[i].size() > 6) return std::nullopt;
    value = value * 60 + parts[i].toULongLong();
  }
  if (!isDigits(secText) || secText.size() > 2) return std::nullopt;
  return (value * 60 + secText.toULongLong()) * 1000 + ms;
}

// "start --> end settings..."
std::optional<std::pair<uint64_t, uint64_t>> VttTiming(QStringView line) {
  const qsizetype arrow = line.indexOf(u"-->");
  if (arrow < 0) return std::nullopt;
  const QStringView endPart = line.sliced(arrow + 3).trimmed();
  qsizetype endLength = 0;
  while (endLength < endPart.size() && !endPart[endLength].isSpace()) ++endLength;
  const auto start = VttTime(line.first(arrow).trimmed());
  const auto end = VttTime(endPart.first(endLength));
  if (!start || !end) return std::nullopt;
  return std::make_pair(*start, *end);
}

bool StartsBlock(QStringView line, QStringView keyword) {
  return line.startsWith(keyword) && (line.size() == keyword.size() || line[keyword.size()] == u' ' ||
                                      line[keyword.size()] == u'\t');
}

// The character references cue text uses; an unknown one stays as written.
void AddVttText(TSubTextBuilder& text, QStringView run) {
  static const struct {
    const char16_t* Name;
    char16_t Char;
  } named[] = {{u"amp", u'&'},     {u"lt", u'<'},      {u"gt", u'>'},      {u"nbsp", u'\u00A0'},
               {u"quot", u'"'},    {u"apos", u'\''},   {u"lrm", u'\u200E'}, {u"rlm", u'\u200F'}};
  qsizetype start = 0;
  for (qsizetype i = 0; i < run.size(); ++i) {
    if (run[i] != u'&') continue;
    // A reference is short: a longer look would walk the line once per '&'.
    const qsizetype found = run.sliced(i + 1, std::min<qsizetype>(run.size() - i - 1, 10)).indexOf(u';');
    if (found < 0) continue;
    const qsizetype semi = i + 1 + found;
    const QStringView name = run.sliced(i + 1, semi - i - 1);
    char32_t c = 0;
    if (name.startsWith(u'#')) {
      bool isOk = false;
      const uint value = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.sliced(2).toUInt(&isOk, 16)
                                                                                  : name.sliced(1).toUInt(&isOk);
      if (isOk && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) c = value;
    } else {
      for (const auto& n : named)
        if (name == QStringView(n.Name)) c = n.Char;
    }
    if (!c) continue;
    text.Text(run.sliced(start, i - start));
    // A line break written as a reference breaks the line, as one written out
    // would: inside a line it would break the entry's lines apart.
    if (c == U'\r' || c == U'\n') {
      text.EndLine();
    } else {
      const QString decoded = QString::fromUcs4(&c, 1);
      text.Text(decoded);
    }
    start = semi + 1;
    i = semi;
  }
  text.Text(run.sliced(start));
}

}  // namespace

void AddVttCueLine(TSubTextBuilder& text, QStringView line) {
  // Ruby annotations (<rt>, <rp>) are readings, not the line itself.
  int rubyDepth = 0;
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] != u'<') continue;
    const qsizetype close = line.indexOf(u'>', i + 1);
    if (close < 0) break;
    if (rubyDepth == 0) AddVttText(text, line.sliced(runStart, i - runStart));
    QStringView tag = line.sliced(i + 1, close - i - 1);
    const bool isOn = !tag.startsWith(u'/');
    if (!isOn) tag = tag.sliced(1);
    qsizetype nameEnd = 0;
    while (nameEnd < tag.size() && tag[nameEnd] != u'.' && !tag[nameEnd].isSpace()) ++nameEnd;
    const QStringView name = tag.first(nameEnd);
    if (name == u"i" || name == u"b" || name == u"u") {
      if (rubyDepth == 0) text.Style(name[0].unicode(), isOn);
    } else if (name == u"rt" || name == u"rp") {
      rubyDepth = std::max(0, rubyDepth + (isOn ? 1 : -1));
    }
    i = close;
    runStart = close + 1;
  }
  if (rubyDepth == 0) AddVttText(text, line.sliced(runStart));
  text.EndLine();
}

void ReadVttText(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding) {
  enum class TState { Header, Between, Identifier, Cue, Skip } state = TState::Header;
  std::pair<uint64_t, uint64_t> times;
  TSubTextBuilder cue;
  auto commit = [&] {
    QString plain, rich;
    cue.Take(plain, rich);
    AppendSubEntry(list, fileName, times.first, times.second, std::move(plain), std::move(rich));
  };
  auto startCue = [&](QStringView line) {
    const auto timing = VttTiming(line);
    if (!timing) return false;
    times = *timing;
    state = TState::Cue;
    return true;
  };
  ForEachDecodedLine(bytes, encoding, [&](QStringView line) {
    switch (state) {
      case TState::Header:
        // Everything up to the first empty line belongs to the header; a
        // file without one that starts right at a cue is read all the same.
        if (line.isEmpty()) state = TState::Between;
        else if (!line.startsWith(u"WEBVTT") && line.contains(u"-->")) startCue(line);
        break;
      case TState::Between:
        if (line.isEmpty()) break;
        if (StartsBlock(line, u"NOTE") || StartsBlock(line, u"STYLE") || StartsBlock(line, u"REGION"))
          state = TState::Skip;
        else if (line.contains(u"-->"))
          state = startCue(line) ? TState::Cue : TState::Skip;
        else
          state = TState::Identifier;
        break;
      case TState::Identifier:
        if (line.isEmpty()) state = TState::Between;
        else if (!startCue(line)) state = TState::Skip;
        break;
      case TState::Cue:
        if (line.isEmpty()) {
          commit();
          state = TState::Between;
        } else if (line.contains(u"-->")) {
          // Cue text never holds an arrow: a missing empty line.
          commit();
          if (!startCue(line)) state = TState::Skip;
        } else {
          AddVttCueLine(cue, line);
        }
        break;
      case TState::Skip:
        if (line.isEmpty()) state = TState::Between;
        break;
    }
  });
  if (state == TState::Cue) commit();
}
