// Searching the library: the same plain and regular-expression search as in
// one file, over every video of the database (or those under some folders).
#pragma once

#include "library/uLibraryDb.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>

struct TLibraryHit {
  QByteArray File;     // the video, as the file system names it
  QString Path;        // the same as text (LibraryShownPath): for showing
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  QString Text;        // the entry's lines, joined by a line feed
  qsizetype MatchBegin = 0, MatchEnd = 0;  // where in Text the match lies
};

struct TLibraryQuery {
  QString Text;
  bool isRegEx = false;
  QList<QByteArray> Scope;  // files and folders (LibraryNativePath); empty: everything
};

// Why a query cannot run (an invalid regular expression); empty when it can.
QString LibraryQueryError(const TLibraryQuery& query);

// Calls onHit for every matching entry, ordered by path then start time,
// until it returns false. Returns the number of hits delivered. A query with
// an error finds nothing (see LibraryQueryError).
int64_t SearchLibrary(TLibraryDb& db, const TLibraryQuery& query,
                      const std::function<bool(const TLibraryHit&)>& onHit);
// The number of matching entries, without fetching them; counting stops
// once it reaches limit: a common word's count would walk every row.
int64_t CountLibrary(TLibraryDb& db, const TLibraryQuery& query,
                     int64_t limit = std::numeric_limits<int64_t>::max());
