// A library on disk for the tests: videos (empty files; the library never
// plays them) with SRT files beside them, in a folder of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>
#include <vector>

class TLibraryFiles {
public:
  TLibraryFiles();
  const QString& Root() const { return FRoot; }
  QString Path(const QString& relative) const { return FRoot + u'/' + relative; }
  QString DbPath() const { return FDbDir.path() + QStringLiteral("/library.sqlite"); }

  // Writes relative (a video name) and its SRT sibling with the given lines,
  // one entry each, a second apart from startSecond on.
  void AddVideo(const QString& relative, const QStringList& lines, int startSecond = 1);
  void WriteSrt(const QString& videoRelative, const QByteArray& bytes);
  void Remove(const QString& relative);

private:
  QTemporaryDir FDir, FDbDir;
  QString FRoot;
};

// SRT bytes (UTF-8) of entries given as (start ms, text with \n between lines).
QByteArray SrtBytes(const std::vector<std::pair<int, QString>>& entries);
