/*
 * Parses INI text into a list of lines with their breaks removed, and edits that list in place.
 * The constructor strips a UTF-8 byte order mark and learns the line break. Every lookup rescans
 * the lines, using SectionName and KeySeparator to tell sections, comments and keys apart. Text
 * joins the lines again with the same mark and break. Reading, removing and replacing all go
 * through FindKey, so they agree on which of several equal keys counts.
 */
#include "settings/uIniFile.h"

namespace {

const QByteArray Bom = "\xEF\xBB\xBF";

bool SameName(const QByteArray& a, const QByteArray& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "[Name]" gives Name; any other line gives nothing.
std::optional<QByteArray> SectionName(const QByteArray& line) {
  const QByteArray t = line.trimmed();
  const qsizetype close = t.indexOf(']');
  if (!t.startsWith('[') || close < 0) return std::nullopt;
  // Text after ']' is dropped: "[Main] ; x" gives Main, while "[Main" is no section.
  return t.mid(1, close - 1).trimmed();
}

bool IsComment(const QByteArray& line) {
  const QByteArray t = line.trimmed();
  return t.startsWith(';') || t.startsWith('#');
}

// Position of the '=' of a key line, or -1 for anything else.
qsizetype KeySeparator(const QByteArray& line) {
  // A section line such as "[a=b]", or a comment holding '=', is never taken as a key.
  if (IsComment(line) || SectionName(line)) return -1;
  return line.indexOf('=');
}

}  // namespace

TIniFile::TIniFile(const QByteArray& text) {
  QByteArray body = text;
  if (body.startsWith(Bom)) {
    FHasBom = true;
    body.remove(0, Bom.size());
  }
  const qsizetype firstBreak = body.indexOf('\n');
  // Only the first line decides the break style used when writing.
  if (firstBreak > 0 && body.at(firstBreak - 1) == '\r') FLineBreak = "\r\n";
  // Empty text leaves no lines; Text then gives only the byte order mark, if there was one.
  if (body.isEmpty()) return;
  FLines = body.split('\n');
  // A trailing break would leave an empty last element. With CRLF breaks, each remaining line
  // still ends in '\r', which is chopped below.
  if (body.endsWith('\n')) FLines.removeLast();
  for (QByteArray& line : FLines)
    if (line.endsWith('\r')) line.chop(1);
}

qsizetype TIniFile::FindKey(const QByteArray& section, const QByteArray& key) const {
  bool inSection = false;
  for (qsizetype i = 0; i < FLines.size(); ++i) {
    // Keys above the first section belong to no section and are never found; a repeated section is
    // searched again where it reappears.
    if (const auto name = SectionName(FLines[i])) {
      inSection = SameName(*name, section);
      continue;
    }
    if (!inSection) continue;
    const qsizetype eq = KeySeparator(FLines[i]);
    if (eq >= 0 && SameName(FLines[i].left(eq).trimmed(), key)) return i;
  }
  return -1;
}

std::optional<QByteArray> TIniFile::ReadValue(const QByteArray& section, const QByteArray& key) const {
  const qsizetype i = FindKey(section, key);
  if (i < 0) return std::nullopt;
  return FLines[i].mid(KeySeparator(FLines[i]) + 1).trimmed();
}

std::optional<qint64> TIniFile::ReadInteger(const QByteArray& section, const QByteArray& key) const {
  const auto value = ReadValue(section, key);
  if (!value) return std::nullopt;
  bool ok = false;
  // Base 10 on the trimmed value: " 42 " reads as 42, while "0x10" fails.
  const qint64 number = value->toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return number;
}

QList<QByteArray> TIniFile::Keys(const QByteArray& section) const {
  QList<QByteArray> keys;
  bool inSection = false;
  for (const QByteArray& line : FLines) {
    if (const auto name = SectionName(line)) {
      inSection = SameName(*name, section);
      continue;
    }
    // Keys come from every section with that name, duplicates included.
    if (const qsizetype eq = KeySeparator(line); inSection && eq >= 0) keys << line.left(eq).trimmed();
  }
  return keys;
}

void TIniFile::RemoveKey(const QByteArray& section, const QByteArray& key) {
  if (const qsizetype i = FindKey(section, key); i >= 0) FLines.removeAt(i);
}

void TIniFile::WriteValue(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
  if (const qsizetype i = FindKey(section, key); i >= 0) {
    // Keep the key as the user spelled it and the spacing after '='.
    QByteArray& line = FLines[i];
    // For "Size = 3", start lands after "= ", so writing 5 gives "Size = 5"; anything after the
    // old value on that line is replaced too.
    qsizetype start = KeySeparator(line) + 1;
    while (start < line.size() && (line.at(start) == ' ' || line.at(start) == '\t')) ++start;
    line = line.left(start) + value;
    return;
  }
  const QByteArray newLine = key + '=' + value;
  // After the last non-blank line of the first matching section.
  qsizetype insertAt = -1;
  bool inSection = false;
  for (qsizetype i = 0; i < FLines.size(); ++i) {
    if (const auto name = SectionName(FLines[i])) {
      // The scan stops at the section that follows the first match, so later sections of that name
      // are left alone.
      if (insertAt >= 0) break;
      inSection = SameName(*name, section);
      if (inSection) insertAt = i + 1;
      continue;
    }
    // Blank lines at the end of the section do not move insertAt, so the new key goes before them.
    if (inSection && !FLines[i].trimmed().isEmpty()) insertAt = i + 1;
  }
  if (insertAt >= 0) {
    FLines.insert(insertAt, newLine);
    return;
  }
  // A new section is appended directly, with no blank line before it.
  FLines.append('[' + section + ']');
  FLines.append(newLine);
}

QByteArray TIniFile::Text() const {
  QByteArray text = FHasBom ? Bom : QByteArray();
  // Every line gets the break, the last one included, so the text ends with one.
  for (const QByteArray& line : FLines) text += line + FLineBreak;
  return text;
}
