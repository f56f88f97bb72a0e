// quennel --search TEXT [PATH...] [--regex] [--json] [--db FILE]
// Runs without a display: the command line (app/uCommandLine) is read
// before any window exists.
#pragma once

#include "library/uLibrarySearch.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct TLibrarySearchOptions {
  QString Text;
  bool isRegEx = false;
  bool isJson = false;
  QString Db;               // empty: the default index
  QList<QByteArray> Paths;  // as given: bytes
  // Takes each hit instead of standard output (false stops); for the modes
  // that make something of the hits.
  std::function<bool(const TLibraryStoredHit&)> OnHit;
};

// The exit status: 0 something matched, 1 nothing did, 2 an error (said in
// one line on standard error).
int RunLibrarySearchCommand(const TLibrarySearchOptions& AOptions);
