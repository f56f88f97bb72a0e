// The library's database: one SQLite file that caches, for every video of
// the library, where its subtitles came from and their entries, with an
// index of the folded text. Deleting the file loses nothing.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A database failure, with SQLite's result code (SQLITE_FULL, SQLITE_READONLY...).
class TLibraryError : public std::runtime_error {
public:
  TLibraryError(int code, const std::string& what) : std::runtime_error(what), FCode(code) {}
  int Code() const { return FCode; }
  // The file is damaged (SQLITE_CORRUPT, SQLITE_NOTADB): rebuilding cures it.
  bool isDamage() const;

private:
  int FCode;
};

// Entries are numbered per video: an entry's id is its video's id shifted
// left by this, plus its position in start order.
constexpr int LibraryEntryBits = 20;
constexpr int64_t LibraryMaxEntries = int64_t(1) << LibraryEntryBits;
// The entries are kept in runs of this many (a power of two), one row each
// under the id of the run's first entry (uLibraryChunks.h); the index names
// runs (uLibraryPostings.h), made of the folded texts of their entries
// joined by LibraryEntrySeparator (their lines by a line feed), as the runs
// keep them. Fewer
// entries a run narrow a rare word to less text to read; more make a
// smaller index that is quicker to make.
constexpr int64_t LibraryChunkEntries = 64;
constexpr char16_t LibraryEntrySeparator = u'\x1f';

// $XDG_CACHE_HOME/quennel/library.sqlite.
QString DefaultLibraryPath();

// One connection. Opening takes only a library database of ours or a
// missing (or empty) file, which it creates with its folder; any other file
// is refused with a TLibraryError and left as it is. Ours but damaged, it is
// moved aside (to NAME.damaged-N) and started again empty; from another
// version of the program, it is replaced. onRebuilt says so (once per open).
// A file that may not be written (or in a folder that may not be) is opened
// read-only, as it is: it is searched, never updated.
// Several connections, in one process or several, may use one file at once:
// a writer waits for another (up to a long timeout) instead of failing.
class TLibraryDb {
public:
  enum class TMode { Automatic, ReadOnly };
  explicit TLibraryDb(const QString& fileName, std::function<void(const QString&)> onRebuilt = {},
                      TMode mode = TMode::Automatic);
  // Another connection to the file db has open, for reading it on another
  // thread: read-only, nothing checked or changed. Raises when it cannot,
  // or when the file at its name is no longer that one.
  struct TReader {};
  TLibraryDb(const TLibraryDb& db, TReader);
  ~TLibraryDb();
  TLibraryDb(const TLibraryDb&) = delete;
  TLibraryDb& operator=(const TLibraryDb&) = delete;

  sqlite3* Handle() const { return FDb; }
  const QString& FileName() const { return FFileName; }
  bool isReadOnly() const { return isReadOnlyOpen; }
  // Damage found while in use: moves the file aside, starts an empty one and
  // says so. Another connection that moved it first is followed instead.
  // Every statement of this connection must be gone. Raises when it cannot.
  void Rebuild();
  // An update under way: marked so that an open after a crash mid-update
  // checks the file whole.
  void MarkWriting(bool isWriting);
  // Whether the file is read through memory mapped onto it (as a query
  // does), or through the page cache alone, whose size is bounded (as an
  // update does: it reads far more of the file, and all of it would count
  // as the process's memory).
  void MapFile(bool isMapped);
  void Exec(const char* sql);
  void SwitchToLog();
  // The first column of the first row of sql (0 when there is none).
  int64_t QueryInt(const char* sql);
  [[noreturn]] void Fail(int code, const char* what) const;  // with SQLite's last message
  [[noreturn]] void Refuse(int code, const char* what) const; // with the code's own

private:
  enum class TState { Ready, Stale, Damaged };
  void Open();
  TState Check();
  void Close();
  void CreateSchema();
  void MoveAside();
  void Say(const QString& message) const;
  // Whether the file at FFileName is still the one this connection opened.
  bool isSameFile() const;
  // Opens FFileName for reading only (as a file nobody changes when
  // isImmutable); returns what SQLite said.
  int OpenReading();
  // Raises what a failed open said, else sets how the connection answers.
  void Opened(int rc);

  QString FFileName;
  std::function<void(const QString&)> FOnRebuilt;
  bool isForcedReadOnly;
  bool isReadOnlyOpen = false;
  bool isFresh = false;  // the file was missing or empty when opened
  bool isImmutable = false;  // opened as a file nobody can change
  uint64_t FInode = 0;  // of the file this connection opened
  sqlite3* FDb = nullptr;
};

// Runs work; should the database turn out damaged on the way, it is rebuilt
// (TLibraryDb::Rebuild) and work runs once more, from the start.
void RepairingLibrary(TLibraryDb& db, const std::function<void()>& work);

// A prepared statement, finalized when it goes out of scope.
class TLibraryStmt {
public:
  TLibraryStmt(const TLibraryDb& db, const char* sql);
  ~TLibraryStmt();
  TLibraryStmt(const TLibraryStmt&) = delete;
  TLibraryStmt& operator=(const TLibraryStmt&) = delete;

  TLibraryStmt& Bind(int index, int64_t value);
  TLibraryStmt& Bind(int index, const QString& value);
  TLibraryStmt& Bind(int index, const QByteArray& utf8);
  TLibraryStmt& BindBlob(int index, QByteArrayView bytes);
  TLibraryStmt& BindNull(int index);
  // True while there is a row; raises on failure.
  bool Step();
  void Run() { Step(); }
  void Reset();

  int64_t Int(int column) const;
  QString Text(int column) const;
  // The bytes of a text column as stored (a path as the file system has it).
  QByteArray Bytes(int column) const;
  // A blob column, valid until the next Step or Reset.
  QByteArrayView Blob(int column) const;
  bool isNull(int column) const;
  sqlite3_stmt* Handle() const { return FStmt; }

private:
  const TLibraryDb& FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless Commit ran.
class TLibraryTransaction {
public:
  explicit TLibraryTransaction(TLibraryDb& db);
  ~TLibraryTransaction();
  void Commit();

private:
  TLibraryDb& FDb;
  bool isOpen = true;
};
