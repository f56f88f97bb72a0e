// Bringing the library's database up to date with the files on disk.
#pragma once

#include "library/uLibraryDb.h"
#include "subtitles/uEmbeddedSubs.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct TLibraryProgress {
  int64_t Done = 0;   // videos looked at so far
  int64_t Total = 0;  // videos found under the folders
  QString Folder;     // the folder of the video being looked at
};

struct TLibraryUpdate {
  int64_t Videos = 0;   // videos found
  int64_t Read = 0;     // of those, read again (new or changed)
  int64_t Removed = 0;  // gone from disk, taken out of the database
  QStringList Problems; // one line per folder or file skipped: it could not be read
  bool isCancelled = false;
};

// The absolute, cleaned form of a path (as text; the database keeps the
// bytes of LibraryNativePath).
QString LibraryPath(const QString& path);

// A video's subtitles are all it has: every file beside it in any format and
// encoding and every text track inside it, so a line is found in any of its
// languages. Finds the videos under roots (files are taken as videos
// themselves, folders are walked recursively), reads those that are new or
// whose video or subtitle files changed size or time or were added or
// removed, and removes from the database the
// videos under roots that are gone. Roots are paths as the file system has
// them (bytes); the text form is for callers that hold text. Videos are written in transactions of
// whole videos, so an interrupted update leaves every video either as it was
// or fully updated, and the next update goes on from there. onProgress is
// called before each video; returning false stops the update there.
// isCancelled is asked also during a long read of a video (an embedded
// track): true stops the update at once, that video left as it was.
// A database that may not be written is left as it is, and Problems says so.
TLibraryUpdate UpdateLibrary(TLibraryDb& db, const QList<QByteArray>& roots,
                             const std::function<bool(const TLibraryProgress&)>& onProgress = {},
                             const TCancelCheck& isCancelled = {});
// The roots as NativePathName gives them.
TLibraryUpdate UpdateLibrary(TLibraryDb& db, const QStringList& roots,
                             const std::function<bool(const TLibraryProgress&)>& onProgress = {},
                             const TCancelCheck& isCancelled = {});
