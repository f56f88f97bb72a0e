// Opening, checking and (when needed) replacing the library's database.
#include "library/uLibraryDb.h"

#include "library/uLibraryGrams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>
#include <unicode/uversion.h>

namespace {

// The layout of the file. A file with a larger number was written by a newer
// program and is rebuilt rather than misread.
// 2: subtitles in every format and encoding and embedded tracks, so that a
// video read by the UTF-8-only reader of 1 is read again.
constexpr int SchemaVersion = 2;
// "QnLb": tells our file from another program's SQLite file.
constexpr int ApplicationId = 0x516E4C62;

// The index holds folded text: text folded by another version of the
// folding would not be found by queries folded by this one.
QString FoldVersion() { return QStringLiteral("icu-" U_ICU_VERSION "-fold1"); }

const char* const SchemaSql = R"sql(
CREATE TABLE videos(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  source TEXT,
  source_size INTEGER,
  source_mtime INTEGER);
CREATE TABLE entries(
  id INTEGER PRIMARY KEY,
  start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  text TEXT NOT NULL);
CREATE VIRTUAL TABLE grams USING fts5(folded, detail=none, tokenize='quennel_grams');
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

bool isDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

QString DefaultLibraryPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath(QStringLiteral("quennel/library.sqlite"));
}

TLibraryDb::TLibraryDb(const QString& fileName, std::function<void(const QString&)> onRebuilt)
    : FFileName(fileName) {
  // No destructor runs after a constructor throws: the handle is closed here.
  try {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    if (TryOpen()) return;
    // Damaged, foreign or newer: it is only a cache, so start again.
    Close();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(fileName + QLatin1String(suffix));
    if (onRebuilt)
      onRebuilt(QStringLiteral("The library database %1 could not be used and was rebuilt.").arg(fileName));
    if (!TryOpen()) Fail(sqlite3_errcode(FDb), "Cannot create the library database");
  } catch (...) {
    Close();
    throw;
  }
}

TLibraryDb::~TLibraryDb() { Close(); }

void TLibraryDb::Close() {
  if (FDb) sqlite3_close_v2(FDb);
  FDb = nullptr;
}

// False when the file must be replaced; raises when it cannot be opened at
// all (no permission, no room), which replacing would not cure.
bool TLibraryDb::TryOpen() {
  const int rc = sqlite3_open_v2(QFile::encodeName(FFileName).constData(), &FDb,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) Fail(rc, "Cannot open the library database");
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, 30000);
  RegisterLibraryGrams(FDb);
  try {
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA cache_size=-32768");
    // A query that walks much of the folded text reads it in place instead
    // of copying it page by page into the cache.
    Exec("PRAGMA mmap_size=2147418112");
    // An update writes hundreds of megabytes: each checkpoint copies pages
    // (and waits for the disk), so fewer, larger ones cost less; the log
    // shrinks back afterwards rather than keep that room on the disk.
    Exec("PRAGMA wal_autocheckpoint=16384");
    Exec("PRAGMA journal_size_limit=4194304");
    // Each statement is done with before the next step: one left open
    // would hold a read that a later write could not be upgraded from.
    const int64_t appId = QueryInt("PRAGMA application_id");
    const int64_t userVersion = QueryInt("PRAGMA user_version");
    if (appId == 0 && userVersion == 0) {
      if (QueryInt("SELECT count(*) FROM sqlite_schema") != 0) return false;  // someone else's database
      CreateSchema();
      return true;
    }
    if (appId != ApplicationId || userVersion != SchemaVersion) return false;
    TLibraryStmt fold(*this, "SELECT value FROM meta WHERE key='fold'");
    return fold.Step() && fold.Text(0) == FoldVersion();
  } catch (const TLibraryError& error) {
    if (isDamage(error.Code())) return false;
    throw;
  }
}

void TLibraryDb::CreateSchema() {
  TLibraryTransaction transaction(*this);
  // Another process may have created it while this one waited for the lock.
  if (QueryInt("PRAGMA user_version") != 0) return;
  Exec(SchemaSql);
  // The index gathers this much before it writes a piece out: fewer,
  // larger pieces are fewer to merge while a library is indexed.
  Exec("INSERT INTO grams(grams, rank) VALUES('hashsize', 16777216)");
  TLibraryStmt(*this, "INSERT INTO meta(key, value) VALUES('fold', ?)").Bind(1, FoldVersion()).Run();
  Exec(("PRAGMA application_id=" + std::to_string(ApplicationId)).c_str());
  Exec(("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str());
  transaction.Commit();
}

int64_t TLibraryDb::QueryInt(const char* sql) {
  TLibraryStmt stmt(*this, sql);
  return stmt.Step() ? stmt.Int(0) : 0;
}

void TLibraryDb::Exec(const char* sql) {
  const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, sql);
}

void TLibraryDb::Fail(int code, const char* what) const {
  throw TLibraryError(code, std::string(what) + ": " + (FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(code)) + " (" +
                                FFileName.toStdString() + ")");
}

TLibraryStmt::TLibraryStmt(const TLibraryDb& db, const char* sql) : FDb(db) {
  const int rc = sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr);
  if (rc != SQLITE_OK) db.Fail(rc, "Cannot prepare a library query");
}

TLibraryStmt::~TLibraryStmt() { sqlite3_finalize(FStmt); }

TLibraryStmt& TLibraryStmt::Bind(int index, int64_t value) {
  sqlite3_bind_int64(FStmt, index, value);
  return *this;
}

TLibraryStmt& TLibraryStmt::Bind(int index, const QString& value) {
  // The file holds UTF-8: Qt converts faster than SQLite would.
  return Bind(index, value.toUtf8());
}

TLibraryStmt& TLibraryStmt::Bind(int index, const QByteArray& utf8) {
  sqlite3_bind_text(FStmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
  return *this;
}

TLibraryStmt& TLibraryStmt::BindNull(int index) {
  sqlite3_bind_null(FStmt, index);
  return *this;
}

bool TLibraryStmt::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(FStmt);
  FDb.Fail(rc, "Library query failed");
}

void TLibraryStmt::Reset() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

int64_t TLibraryStmt::Int(int column) const { return sqlite3_column_int64(FStmt, column); }

QString TLibraryStmt::Text(int column) const {
  // Taken as it is: fromUtf16 would drop a leading U+FEFF.
  const auto* text = static_cast<const QChar*>(sqlite3_column_text16(FStmt, column));
  return QString(text, sqlite3_column_bytes16(FStmt, column) / 2);
}

bool TLibraryStmt::isNull(int column) const { return sqlite3_column_type(FStmt, column) == SQLITE_NULL; }

TLibraryTransaction::TLibraryTransaction(TLibraryDb& db) : FDb(db) { FDb.Exec("BEGIN IMMEDIATE"); }

TLibraryTransaction::~TLibraryTransaction() {
  if (isOpen) sqlite3_exec(FDb.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TLibraryTransaction::Commit() {
  FDb.Exec("COMMIT");
  isOpen = false;
}
