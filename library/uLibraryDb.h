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

private:
  int FCode;
};

// Entries are numbered per video: an entry's id is its video's id shifted
// left by this, plus its position in start order.
constexpr int LibraryEntryBits = 20;
constexpr int64_t LibraryMaxEntries = int64_t(1) << LibraryEntryBits;
// The index holds one row per run of this many entries of a video: the
// folded texts of the entries, joined by LibraryEntrySeparator (their lines
// by a line feed), under the id of the run's first entry.
constexpr int64_t LibraryChunkEntries = 128;
constexpr char16_t LibraryEntrySeparator = u'\x1f';

// $XDG_CACHE_HOME/quennel/library.sqlite.
QString DefaultLibraryPath();

// One connection. Opening creates the file and its folder; a file that is
// not a database, is damaged, or comes from a newer version of the program
// is replaced by an empty one, and OnRebuilt says so (once per open).
// Several connections, in one process or several, may use one file at once:
// a writer waits for another (up to a long timeout) instead of failing.
class TLibraryDb {
public:
  explicit TLibraryDb(const QString& fileName, std::function<void(const QString&)> onRebuilt = {});
  ~TLibraryDb();
  TLibraryDb(const TLibraryDb&) = delete;
  TLibraryDb& operator=(const TLibraryDb&) = delete;

  sqlite3* Handle() const { return FDb; }
  const QString& FileName() const { return FFileName; }
  void Exec(const char* sql);
  // The first column of the first row of sql (0 when there is none).
  int64_t QueryInt(const char* sql);
  [[noreturn]] void Fail(int code, const char* what) const;

private:
  bool TryOpen();
  void Close();
  void CreateSchema();

  QString FFileName;
  sqlite3* FDb = nullptr;
};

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
  TLibraryStmt& BindNull(int index);
  // True while there is a row; raises on failure.
  bool Step();
  void Run() { Step(); }
  void Reset();

  int64_t Int(int column) const;
  QString Text(int column) const;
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
