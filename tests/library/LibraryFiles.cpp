/*
 * Builds a test library on disk: each video is an empty file with an SRT beside it, under a
 * temporary folder. AddVideo turns lines into timed entries, SrtBytes renders them, and WriteFile
 * creates parent folders and throws when a write fails.
 */
#include "LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Formats as hours:minutes:seconds,milliseconds; for example, 3723004 ms gives "01:02:03,004".
QString SrtTime(int ms) {
  return QStringLiteral("%1:%2:%3,%4")
      .arg(ms / 3600000, 2, 10, QChar(u'0'))
      .arg(ms / 60000 % 60, 2, 10, QChar(u'0'))
      .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
      .arg(ms % 1000, 3, 10, QChar(u'0'));
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  // Creates missing folders so nested names like "sub/deeper/c.webm" can be written.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

// Replaces the text after the last dot, so "sub/b.mkv" becomes "sub/b.srt".
QString SrtName(const QString& video) { return video.left(video.lastIndexOf(u'.')) + QStringLiteral(".srt"); }

}  // namespace

QByteArray SrtBytes(const std::vector<std::pair<int, QString>>& entries) {
  QString text;
  int n = 1;
  for (const auto& [start, lines] : entries)
    text += QStringLiteral("%1\r\n%2 --> %3\r\n%4\r\n\r\n").arg(n++).arg(SrtTime(start), SrtTime(start + 900), lines);
  return text.toUtf8();
}

// FRoot is built from FDir, which is declared before it and so is constructed first.
TLibraryFiles::TLibraryFiles() : FRoot(FDir.path() + QStringLiteral("/videos")) { QDir().mkpath(FRoot); }

void TLibraryFiles::AddVideo(const QString& relative, const QStringList& lines, int startSecond) {
  WriteFile(Path(relative), QByteArray());
  std::vector<std::pair<int, QString>> entries;
  // With the default startSecond of 1 and two lines, the entries start at 1000 and 2000 ms.
  for (const QString& line : lines) entries.emplace_back(startSecond++ * 1000, line);
  WriteSrt(relative, SrtBytes(entries));
}

void TLibraryFiles::WriteSrt(const QString& videoRelative, const QByteArray& bytes) {
  WriteFile(Path(SrtName(videoRelative)), bytes);
}

void TLibraryFiles::Remove(const QString& relative) { QFile::remove(Path(relative)); }
