// Opening, checking and (when needed) replacing the library's database.
#include "library/uLibraryDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>
#include <unicode/uversion.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The layout of the file. A file with a larger number was written by a newer
// program and is rebuilt rather than misread.
// 2: subtitles in every format and encoding and embedded tracks, so that a
// video read by the UTF-8-only reader of 1 is read again.
// 3: entries kept in runs, an index of our own without a second (folded)
// copy of the text, spaces with what is around them among its grams.
// 4: a video's entries are those of all its subtitles (every file beside it
// and every track inside it), and its source stamp covers all those files.
// 5: runs of 64 entries keep their folded text, with what restores the
// text as it was, instead of the text: a query no longer folds every run it
// reads; pages of 32 KB, so that a run lies in one.
constexpr int SchemaVersion = 5;
// "QnLb": tells our file from another program's SQLite file.
constexpr int ApplicationId = 0x516E4C62;

// The index holds folded text: text folded by another version of the
// folding would not be found by queries folded by this one.
QString FoldVersion() { return QStringLiteral("icu-" U_ICU_VERSION "-fold1"); }

const char* const SchemaSql = R"sql(
CREATE TABLE videos(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  path TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  source TEXT,
  source_size INTEGER,
  source_mtime INTEGER,
  postings INTEGER NOT NULL DEFAULT 0);
CREATE TABLE chunks(
  id INTEGER PRIMARY KEY,
  data BLOB NOT NULL);
CREATE TABLE grams(
  segment INTEGER NOT NULL,
  gram INTEGER NOT NULL,
  first INTEGER NOT NULL,
  runs BLOB NOT NULL,
  PRIMARY KEY(segment, gram, first)) WITHOUT ROWID;
CREATE TABLE segments(id INTEGER PRIMARY KEY, postings INTEGER NOT NULL);
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

// What lies at a path, told from its first bytes before SQLite opens it:
// nothing, an empty file, ours (our id in the header, even when the rest of
// the header is garbled), or someone else's.
enum class TFileKind { Missing, Empty, Ours, Foreign };

TFileKind Inspect(const QByteArray& path, const QString& fileName) {
  auto cannot = [&](int error) {
    return TLibraryError(SQLITE_CANTOPEN, "Cannot open the library database: " + std::string(std::strerror(error)) +
                                              " (" + fileName.toStdString() + ")");
  };
  struct stat info {};
  if (::stat(path.constData(), &info) != 0) {
    if (errno == ENOENT) return TFileKind::Missing;
    throw cannot(errno);
  }
  if (!S_ISREG(info.st_mode)) return TFileKind::Foreign;  // a folder, a FIFO, a device: never opened
  if (info.st_size == 0) return TFileKind::Empty;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw cannot(errno);
  unsigned char header[100];
  const ssize_t got = ::read(fd, header, sizeof header);
  ::close(fd);
  if (got != ssize_t(sizeof header)) return TFileKind::Foreign;
  const uint32_t appId = uint32_t(header[68]) << 24 | uint32_t(header[69]) << 16 | uint32_t(header[70]) << 8 | header[71];
  if (appId == uint32_t(ApplicationId)) return TFileKind::Ours;
  if (appId != 0 || std::memcmp(header, "SQLite format 3", 16) != 0) return TFileKind::Foreign;
  // An SQLite file without an id in its first page: ours when the id is in
  // its log (a new file, written only there so far) or when it holds
  // nothing yet (a process stopped while it created it), another program's
  // otherwise. Asked read-only, so that nothing of that file changes.
  sqlite3* db = nullptr;
  TFileKind kind = TFileKind::Foreign;
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT (SELECT application_id FROM pragma_application_id), "
                           "(SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)",
                           -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      if (sqlite3_column_int64(stmt, 0) == ApplicationId)
        kind = TFileKind::Ours;
      else if (sqlite3_column_int64(stmt, 0) == 0 && sqlite3_column_int64(stmt, 1) == 0 &&
               sqlite3_column_int64(stmt, 2) == 0)
        kind = TFileKind::Empty;
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(db);
  return kind;
}

bool isWritable(const QByteArray& path) { return ::access(path.constData(), W_OK) == 0; }

uint64_t InodeOf(const QByteArray& path) {
  struct stat info {};
  return ::stat(path.constData(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

bool isProcessGone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

QString WritingKey() { return QStringLiteral("writing:%1").arg(::getpid()); }

}  // namespace

bool TLibraryError::isDamage() const {
  const int primary = FCode & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString DefaultLibraryPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath(QStringLiteral("quennel/library.sqlite"));
}

TLibraryDb::TLibraryDb(const QString& fileName, std::function<void(const QString&)> onRebuilt, TMode mode)
    : FFileName(fileName), FOnRebuilt(std::move(onRebuilt)), isForcedReadOnly(mode == TMode::ReadOnly) {
  // No destructor runs after a constructor throws: the handle is closed here.
  try {
    const TFileKind kind = Inspect(QFile::encodeName(fileName), fileName);
    // Only our own file is ever changed, moved or replaced.
    if (kind == TFileKind::Foreign)
      throw TLibraryError(SQLITE_CANTOPEN, fileName.toStdString() +
                                               " is not a library database of Quennel: it is left as it is");
    if (kind == TFileKind::Missing && !isForcedReadOnly) QDir().mkpath(QFileInfo(fileName).absolutePath());
    Open();
    const TState state = Check();
    if (state == TState::Ready) return;
    if (isReadOnlyOpen)
      Refuse(state == TState::Damaged ? SQLITE_CORRUPT : SQLITE_READONLY,
           state == TState::Damaged ? "The library database is damaged and may not be written"
                                    : "The library database is from another version and may not be written");
    Close();
    if (state == TState::Damaged) {
      MoveAside();
    } else {
      // Ours, from another version: a cache, simply made again.
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(fileName + QLatin1String(suffix));
      Say(QStringLiteral("The library database %1 was from another version of Quennel and was rebuilt.").arg(fileName));
    }
    Open();
    if (Check() != TState::Ready) Fail(SQLITE_CANTOPEN, "Cannot create the library database");
  } catch (...) {
    Close();
    throw;
  }
}

TLibraryDb::TLibraryDb(const TLibraryDb& db, TReader)
    : FFileName(db.FFileName), isForcedReadOnly(true), isReadOnlyOpen(true), isImmutable(db.isImmutable), FInode(db.FInode) {
  const int rc = OpenReading();
  try {
    Opened(rc);
    // Another process moved the file aside meanwhile (and made a new one):
    // this one would read another file.
    if (!isSameFile()) Refuse(SQLITE_CANTOPEN, "The library database was replaced meanwhile");
    Exec("PRAGMA cache_size=-32768");
    MapFile(true);
  } catch (...) {
    Close();
    throw;
  }
}

TLibraryDb::~TLibraryDb() { Close(); }

bool TLibraryDb::isSameFile() const { return InodeOf(QFile::encodeName(FFileName)) == FInode; }

void TLibraryDb::Close() {
  if (FDb) sqlite3_close_v2(FDb);
  FDb = nullptr;
}

void TLibraryDb::Say(const QString& message) const {
  if (FOnRebuilt) FOnRebuilt(message);
}

// Opens the file as it is; Check tells what it holds.
void TLibraryDb::Open() {
  const QByteArray path = QFile::encodeName(FFileName);
  const QByteArray folder = QFile::encodeName(QFileInfo(FFileName).absolutePath());
  const bool isThere = QFileInfo::exists(FFileName);
  isFresh = !isThere || QFileInfo(FFileName).size() == 0;
  const bool isFolderWritable = isWritable(folder);
  isReadOnlyOpen = isForcedReadOnly || (isThere && (!isWritable(path) || !isFolderWritable));
  isImmutable = false;
  int rc;
  if (!isReadOnlyOpen) {
    rc = sqlite3_open_v2(path.constData(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                         nullptr);
  } else {
    // Read as it is. Where no log can be made beside it, nobody can change
    // it either: SQLite is told so, and reads it without one.
    isImmutable = isForcedReadOnly || (!isFolderWritable && !QFileInfo::exists(FFileName + QStringLiteral("-wal")));
    rc = OpenReading();
  }
  Opened(rc);
  FInode = InodeOf(path);
}

int TLibraryDb::OpenReading() {
  QByteArray uri = "file:" + QFile::encodeName(FFileName).toPercentEncoding("/") + "?mode=ro";
  if (isImmutable) uri += "&immutable=1";
  return sqlite3_open_v2(uri.constData(), &FDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
}

void TLibraryDb::Opened(int rc) {
  if (rc != SQLITE_OK) Fail(rc, "Cannot open the library database");
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, 30000);
}

TLibraryDb::TState TLibraryDb::Check() {
  try {
    // The log goes on first, before anything is read: switching it on after
    // a read can find a second writer in the way and fail at once, where the
    // switch alone waits its turn. The file was already found ours or empty.
    // A new file takes its layout first (asked of one that exists, the
    // second would write to it): pages that hold a run of entries whole,
    // and room freed by the index given back to the disk.
    if (!isReadOnlyOpen && isFresh) {
      Exec("PRAGMA page_size=32768");
      Exec("PRAGMA auto_vacuum=INCREMENTAL");
    }
    if (!isReadOnlyOpen) SwitchToLog();
    // Each statement is done with before the next step: one left open
    // would hold a read that a later write could not be upgraded from.
    const int64_t appId = QueryInt("PRAGMA application_id");
    const int64_t userVersion = QueryInt("PRAGMA user_version");
    const bool isNew = appId == 0 && userVersion == 0 && QueryInt("SELECT count(*) FROM sqlite_schema") == 0;
    if (!isNew && appId != ApplicationId)
      throw TLibraryError(SQLITE_CANTOPEN, FFileName.toStdString() +
                                               " is not a library database of Quennel: it is left as it is");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA cache_size=-32768");
    // A query that walks much of the text reads it in place instead of
    // copying it page by page into the cache.
    MapFile(true);
    // An update writes hundreds of megabytes: each checkpoint copies pages
    // (and waits for the disk), so fewer, larger ones cost less; the log
    // shrinks back afterwards rather than keep that room on the disk.
    Exec("PRAGMA wal_autocheckpoint=16384");
    Exec("PRAGMA journal_size_limit=4194304");
    if (isNew) {
      if (isReadOnlyOpen) Refuse(SQLITE_READONLY, "The library database is empty and may not be written");
      CreateSchema();
      return TState::Ready;
    }
    if (userVersion != SchemaVersion) return TState::Stale;
    {
      TLibraryStmt fold(*this, "SELECT value FROM meta WHERE key='fold'");
      if (!fold.Step() || fold.Text(0) != FoldVersion()) return TState::Stale;
    }
    if (isReadOnlyOpen) return TState::Ready;
    // An update that never finished (its process is gone): the machine
    // may have gone down with it, so the whole file is looked at once.
    QStringList crashed;
    {
      TLibraryStmt marks(*this, "SELECT key FROM meta WHERE key LIKE 'writing:%'");
      while (marks.Step())
        if (const QString key = marks.Text(0); isProcessGone(key.section(u':', 1).toLongLong())) crashed << key;
    }
    if (crashed.isEmpty()) return TState::Ready;
    {
      TLibraryStmt check(*this, "PRAGMA quick_check(1)");
      if (!check.Step() || check.Text(0) != u"ok") return TState::Damaged;
    }
    TLibraryStmt forget(*this, "DELETE FROM meta WHERE key=?");
    for (const QString& key : crashed) {
      forget.Bind(1, key).Run();
      forget.Reset();
    }
    return TState::Ready;
  } catch (const TLibraryError& error) {
    if (error.isDamage()) return TState::Damaged;
    throw;
  }
}

void TLibraryDb::MoveAside() {
  const QByteArray path = QFile::encodeName(FFileName);
  // Another connection found the damage first and made a new file: that
  // one is not ours to move.
  if (InodeOf(path) != FInode) return;
  QString aside;
  for (int n = 1;; ++n) {
    aside = FFileName + QStringLiteral(".damaged-%1").arg(n);
    if (!QFileInfo::exists(aside) && !QFileInfo::exists(aside + QStringLiteral("-wal"))) break;
  }
  if (::rename(path.constData(), QFile::encodeName(aside).constData()) != 0)
    throw TLibraryError(SQLITE_CANTOPEN, "Cannot move the damaged library database aside: " +
                                             std::string(std::strerror(errno)) + " (" + FFileName.toStdString() + ")");
  // Its log goes with it: left behind, it would be read into the new file.
  for (const char* suffix : {"-wal", "-journal"})
    if (QFileInfo::exists(FFileName + QLatin1String(suffix)))
      ::rename(QFile::encodeName(FFileName + QLatin1String(suffix)).constData(),
               QFile::encodeName(aside + QLatin1String(suffix)).constData());
  QFile::remove(FFileName + QStringLiteral("-shm"));
  Say(QStringLiteral("The library database %1 was damaged: it was moved to %2 and rebuilt.").arg(FFileName, aside));
}

void TLibraryDb::Rebuild() {
  if (isReadOnlyOpen) Refuse(SQLITE_CORRUPT, "The library database is damaged and may not be written");
  Close();
  MoveAside();
  Open();
  if (Check() != TState::Ready) Fail(SQLITE_CANTOPEN, "Cannot create the library database");
}

void TLibraryDb::MapFile(bool isMapped) { Exec(isMapped ? "PRAGMA mmap_size=2147418112" : "PRAGMA mmap_size=0"); }

void TLibraryDb::MarkWriting(bool isWriting) {
  if (isReadOnlyOpen) return;
  TLibraryStmt mark(*this, isWriting ? "INSERT OR REPLACE INTO meta(key, value) VALUES(?, '')"
                                     : "DELETE FROM meta WHERE key=?");
  mark.Bind(1, WritingKey()).Run();
}

void RepairingLibrary(TLibraryDb& db, const std::function<void()>& work) {
  try {
    work();
    return;
  } catch (const TLibraryError& error) {
    if (!error.isDamage()) throw;
  }
  db.Rebuild();
  work();
}

void TLibraryDb::CreateSchema() {
  TLibraryTransaction transaction(*this);
  // Another process may have created it while this one waited for the lock.
  if (QueryInt("PRAGMA user_version") != 0) return;
  Exec(SchemaSql);
  TLibraryStmt(*this, "INSERT INTO meta(key, value) VALUES('fold', ?)").Bind(1, FoldVersion()).Run();
  Exec(("PRAGMA application_id=" + std::to_string(ApplicationId)).c_str());
  Exec(("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str());
  transaction.Commit();
}

int64_t TLibraryDb::QueryInt(const char* sql) {
  TLibraryStmt stmt(*this, sql);
  return stmt.Step() ? stmt.Int(0) : 0;
}

void TLibraryDb::SwitchToLog() {
  // Two processes making the file at once can stand in each other's way:
  // SQLite then answers busy at once instead of waiting (either would
  // deadlock the other). The other's switch is done within moments.
  for (int attempt = 0;; ++attempt) {
    const int rc = sqlite3_exec(FDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    if ((rc & 0xFF) != SQLITE_BUSY || attempt == 100) Fail(rc, "PRAGMA journal_mode=WAL");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TLibraryDb::Exec(const char* sql) {
  const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, sql);
}

void TLibraryDb::Refuse(int code, const char* what) const {
  throw TLibraryError(code, std::string(what) + ": " + sqlite3_errstr(code) + " (" + FFileName.toStdString() + ")");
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

TLibraryStmt& TLibraryStmt::BindBlob(int index, QByteArrayView bytes) {
  sqlite3_bind_blob64(FStmt, index, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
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

QByteArray TLibraryStmt::Bytes(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
  return QByteArray(text, sqlite3_column_bytes(FStmt, column));
}

QByteArrayView TLibraryStmt::Blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, column));
  return QByteArrayView(data, sqlite3_column_bytes(FStmt, column));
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
