// The library's files as the file system names them: a name is bytes, which
// need not be UTF-8. The database keeps those bytes; they are shown with
// replacement characters and written escaped.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The absolute, cleaned form of a path, as the database keeps it.
QByteArray LibraryNativePath(const QByteArray& path);

// The path as text, invalid bytes as U+FFFD: for showing, not for opening.
QString LibraryShownPath(const QByteArray& path);

// Bytes (UTF-8, or a path) on one line of plain output: a backslash, a
// line feed and a tab as \\, \n, \t; every other control character (C0, DEL,
// C1) and every byte that is not part of valid UTF-8 as \xNN, so that a line
// never breaks and nothing reaches a terminal raw. Unless isBackslashKept,
// which only keeps the line whole (for messages that already hold escapes).
QByteArray LibraryEscaped(QByteArrayView bytes, bool isBackslashKept = false);
// The same, appended to out.
void AppendLibraryEscaped(std::string& out, QByteArrayView bytes, bool isBackslashKept = false);
// The same, written at out, which has room for LibraryEscapedRoom bytes;
// a line feed written as lineFeed (of four bytes at most). Returns the end.
char* WriteLibraryEscaped(char* out, QByteArrayView bytes, bool isBackslashKept = false,
                          std::string_view lineFeed = "\\n");
constexpr size_t LibraryEscapedRoom(qsizetype size) { return size_t(size) * 4 + 8; }

// What tells a file changed: its size and modification time.
struct TLibraryStamp {
  int64_t Size = 0;
  int64_t MTime = 0;  // nanoseconds since the epoch
  bool operator==(const TLibraryStamp&) const = default;
};
// A regular file's stamp as it is now; none for what is not one.
std::optional<TLibraryStamp> LibraryStamp(const QByteArray& path);

struct TLibraryWalk {
  QList<QByteArray> Videos;  // each once, sorted by bytes
  // The names of the readable subtitle files of every folder a video was
  // found in, by the folder's path with a trailing slash (empty for the
  // working folder): one listing serves every video of the folder.
  std::map<QByteArray, QStringList> Subtitles;
  QStringList Problems;      // one line per folder or file that cannot be read
  // The stamps of the videos and subtitle files found, as the walk saw them:
  // an update looks at each file once.
  QHash<QByteArray, TLibraryStamp> Stamps;

  // The walk's stamp of a file, else the file's own.
  std::optional<TLibraryStamp> StampOf(const QByteArray& path) const;
};

// The videos under roots: a file given is a video itself, a folder is walked
// down (links to folders are not followed: a link to a parent would never
// end). A folder, a video or a subtitle file that cannot be read is named in
// Problems and left out.
TLibraryWalk WalkLibrary(const QList<QByteArray>& roots);

// Names Qt's file functions can open a video by, with the files named like
// it beside it. Qt reaches a file only through a name that is valid text;
// any other video is given links under such names in a private folder.
class TLibraryAlias {
public:
  // A name for video; its own when it is valid text.
  QString For(const QByteArray& video);
  // The last name given was a link's.
  bool isLinked() const { return !FAlias.isEmpty(); }
  // The bytes of the file a name from For stands for.
  QByteArray Real(const QString& file) const;
  // A message about a file named by For, with the real name in it.
  QString Told(const QString& message) const;

private:
  std::unique_ptr<QTemporaryDir> FDir;
  int FCount = 0;
  QString FAlias;     // the link's path without its extension; empty: no links
  QByteArray FStem;   // the real path it stands for, without the extension
};
