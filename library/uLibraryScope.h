// A file or folder of the library as a range of the database's paths.
#pragma once

#include <QByteArray>

struct TLibraryScope {
  // path is absolute and cleaned (LibraryNativePath). A video is in the
  // scope when its path equals Path or lies in [From, To): everything below
  // the folder, compared by bytes as the database does.
  explicit TLibraryScope(const QByteArray& path)
      : Path(path), From(path.endsWith('/') ? path : path + '/'), To(From.chopped(1) + char('/' + 1)) {}
  QByteArray Path, From, To;
};
