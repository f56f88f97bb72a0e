/*
 * Helpers for the subtitle tests: find data files, write scratch files, load an SRT file into an
 * entry list, and let gtest compare and print entries.
 */
#include "SrtFiles.h"

#include "tests/common/Fixtures.h"

#include <QFile>

#include <stdexcept>

QString SrtDataPath(const QString& name) { return TestDataPath(QStringLiteral("subtitles/data/") + name); }

QString TSrtScratch::Write(const QByteArray& content, const QString& name) {
  const QString path = FDir.filePath(name);
  QFile file(path);
  // A short write also throws, so a test never goes on with a truncated file.
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    throw std::runtime_error("cannot write " + path.toStdString());
  return path;
}

TSrtLists LoadSrt(const QString& fileName) {
  TSrtLists list;
  LoadSrtFile(list, fileName);
  return list;
}

bool operator==(const TSrtList& a, const TSrtList& b) {
  // Equality covers only these four fields.
  return a.Time0 == b.Time0 && a.Time1 == b.Time1 && a.SubStr == b.SubStr && a.RichStr == b.RichStr;
}

void PrintTo(const TSrtList& entry, std::ostream* os) {
  QString shown = entry.SubStr;
  // CR and LF are escaped so a failing comparison shows each entry on one line.
  shown.replace(QStringLiteral("\r"), QStringLiteral("\\r")).replace(QStringLiteral("\n"), QStringLiteral("\\n"));
  *os << "{" << entry.Time0 << ", " << entry.Time1 << ", \"" << shown.toStdString() << "\"";
  if (!entry.RichStr.isEmpty()) *os << ", \"" << entry.RichStr.toStdString() << "\"";
  *os << "}";
}
