// A file or folder of the library as a range of the database's paths.
#pragma once

#include <QString>

struct TLibraryScope {
  // path is absolute and cleaned (LibraryPath). A video is in the scope when
  // its path equals Path or lies in [From, To): everything below the folder.
  explicit TLibraryScope(const QString& path)
      : Path(path), From(path.endsWith(u'/') ? path : path + u'/'), To(From.chopped(1) + QChar(u'/' + 1)) {}
  QString Path, From, To;
};
