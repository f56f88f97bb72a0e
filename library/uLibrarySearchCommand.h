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
  // Given each hit instead of printing it, when set (for the exports).
  std::function<void(const TLibraryStoredHit&)> OnHit;
};

// The exit status: 0 something matched, 1 nothing did, 2 an error (said in
// one line on standard error).
int RunLibrarySearchCommand(const TLibrarySearchOptions& AOptions);
