// The database file: only ours is ever changed; ours but damaged is moved
// aside and rebuilt, whether the damage shows at open, in a query or after a
// crash; a read-only one is searched as it is.
#include "LibraryFiles.h"

#include "library/uLibraryDb.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibrarySearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The bytes of a regular file: a FIFO is never opened, which would wait.
QByteArray ReadAll(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

void Sql(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// 64 KB of garbage from the middle of the file on.
void Spoil(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_GT(file.size(), 4 << 16);
  file.seek(file.size() / 2);
  QByteArray garbage(1 << 16, '\0');
  for (qsizetype i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 7919 % 251);
  file.write(garbage);
}

int64_t Count(TLibraryDb& db, const QString& text) {
  return SearchLibrary(db, {text, false, {}}, [](const TLibraryHit&) { return true; });
}

class LibraryDbTest : public testing::Test {
protected:
  // Enough videos for a file of some megabytes: garbage in its middle hits
  // the entries, not the few pages an open reads.
  void SetUp() override {
    for (int v = 0; v < 40; ++v) {
      QStringList lines;
      for (int e = 0; e < 300; ++e) lines << QStringLiteral("video %1 says line %2 of the long talk").arg(v).arg(e);
      files.AddVideo(QStringLiteral("v%1.mp4").arg(v, 2, 10, QChar(u'0')), lines);
    }
  }
  void Build() {
    TLibraryDb db(files.DbPath());
    UpdateLibrary(db, {files.Root()});
    ASSERT_EQ(Count(db, "line 299 of"), 40);
  }
  QStringList Siblings() const {
    return QDir(QFileInfo(files.DbPath()).path()).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
  }
  TLibraryFiles files;
  QStringList said;
  std::function<void(const QString&)> say = [this](const QString& message) { said << message; };
};

TEST_F(LibraryDbTest, AnotherProgramsFileIsLeftAsItIs) {
  const QString path = files.DbPath();
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"text", [&] { WriteAll(path, "my notes, kept nowhere else\n"); }},
      {"subtitles", [&] { WriteAll(path, SrtBytes({{1000, "a line"}})); }},
      {"video", [&] { WriteAll(path, QByteArray("\0\0\0\x20" "ftypisom\0\0\x02\0isomiso2avc1mp41", 32) + QByteArray(500, 'v')); }},
      {"SQLite with tables", [&] { Sql(path, "CREATE TABLE accounts(name); INSERT INTO accounts VALUES('mine')"); }},
      {"SQLite of another id", [&] { Sql(path, "PRAGMA application_id=1234; PRAGMA user_version=2"); }},
      {"folder", [&] { QDir().mkpath(path); }},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const QByteArray before = ReadAll(path);
    const QStringList siblings = Siblings();
    EXPECT_THROW(TLibraryDb(path, say), TLibraryError);
    EXPECT_TRUE(said.isEmpty());
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Siblings(), siblings) << "nothing made or moved beside it";
    QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
  }
}

TEST_F(LibraryDbTest, OursIsRebuiltWhenItCannotServe) {
  const QString path = files.DbPath();
  const struct {
    const char* name;
    std::function<void()> spoil;
    bool isMovedAside;  // damaged: kept beside, else (another version: a cache) replaced
    int said;
  } cases[] = {
      {"empty file", [&] { WriteAll(path, {}); }, false, 0},
      {"from a newer version", [&] { Sql(path, "PRAGMA user_version=99"); }, false, 1},
      // The layout before this one: entries one by one, the folded text in
      // a full-text index.
      {"of the layout before",
       [&] {
         Sql(path, "DROP TABLE chunks; DROP TABLE grams; DROP TABLE segments; "
                   "CREATE TABLE entries(id INTEGER PRIMARY KEY, start_ms, end_ms, text); "
                   "INSERT INTO entries VALUES(1, 0, 900, 'line 299 of'); "
                   "CREATE VIRTUAL TABLE grams USING fts5(folded, detail=none); PRAGMA user_version=2");
       },
       false, 1},
      // Runs that kept each text as it was, unfolded: read as runs of
      // today they would be damage.
      {"of runs without their folded text",
       [&] { Sql(path, "UPDATE chunks SET data = CAST('line 299 of' AS BLOB); PRAGMA user_version=4"); }, false, 1},
      {"header garbled, our id intact",
       [&] {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.write(QByteArray(16, '#'));
       },
       true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(QFileInfo(path).path()).removeRecursively();
    QDir().mkpath(QFileInfo(path).path());
    Build();
    said.clear();
    c.spoil();
    const QByteArray spoilt = ReadAll(path);
    {
      TLibraryDb db(path, say);
      EXPECT_EQ(said.size(), c.said) << said.join(u'\n').toStdString();
      EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 40) << "every case starts again";
      EXPECT_EQ(Count(db, "line 299 of"), 40);
    }
    EXPECT_EQ(QFileInfo::exists(path + ".damaged-1"), c.isMovedAside);
    if (c.isMovedAside) {
      EXPECT_EQ(ReadAll(path + ".damaged-1"), spoilt);
    }
    TLibraryDb again(path, say);
    EXPECT_EQ(said.size(), c.said) << "said once";
  }
}

// Garbage in the middle of the file: the open finds nothing wrong, the
// first query does. The file is moved aside, rebuilt, and the work done again.
TEST_F(LibraryDbTest, DamageFoundByAQueryIsRepaired) {
  Build();
  Spoil(files.DbPath());
  const QByteArray spoilt = ReadAll(files.DbPath());
  TLibraryDb db(files.DbPath(), say);
  EXPECT_TRUE(said.isEmpty());
  try {
    Count(db, "line 299 of");
    ADD_FAILURE() << "the damage went unseen";
  } catch (const TLibraryError& error) {
    EXPECT_TRUE(error.isDamage()) << error.what();
  }
  int64_t found = 0;
  RepairingLibrary(db, [&] {
    UpdateLibrary(db, {files.Root()});
    found = Count(db, "line 299 of");
  });
  EXPECT_EQ(found, 40);
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(files.DbPath() + ".damaged-1")) << said[0].toStdString();
  EXPECT_EQ(ReadAll(files.DbPath() + ".damaged-1"), spoilt);
  // A second repair finds its own number.
  db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  Spoil(files.DbPath());
  RepairingLibrary(db, [&] {
    UpdateLibrary(db, {files.Root()});
    found = Count(db, "line 299 of");
  });
  EXPECT_EQ(found, 40);
  EXPECT_TRUE(QFileInfo::exists(files.DbPath() + ".damaged-2"));
}

// An update whose process is gone left its mark: the next open checks the
// whole file and finds damage that no open would read. A mark of a process
// still running is left alone, and the file is not checked.
TEST_F(LibraryDbTest, UpdateThatNeverFinishedIsChecked) {
  Build();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  Spoil(files.DbPath());
  const QString running = QStringLiteral("INSERT INTO meta VALUES('writing:%1', '')").arg(::getpid());
  Sql(files.DbPath(), running.toUtf8().constData());
  { TLibraryDb db(files.DbPath(), say); }
  EXPECT_TRUE(said.isEmpty()) << "a running writer's file is not checked";

  const QString gone = QStringLiteral("INSERT INTO meta VALUES('writing:%1', '')").arg(child);
  Sql(files.DbPath(), gone.toUtf8().constData());
  TLibraryDb db(files.DbPath(), say);
  EXPECT_EQ(said.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(files.DbPath() + ".damaged-1"));
  UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(Count(db, "line 299 of"), 40);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM meta WHERE key LIKE 'writing:%'"), 0) << "a finished update unmarks";
}

// Opened read-only it is searched as it is: nothing written, nothing made
// beside it, an update changes nothing and says so. Root may write any file,
// so here read-only is asked for; LibraryCommandTest covers a file and
// folder without write permission as a user other than root.
TEST_F(LibraryDbTest, ReadOnlyIsSearchedAsItIs) {
  Build();
  files.AddVideo("new.mp4", {"line 299 of a new one"});
  const QByteArray before = ReadAll(files.DbPath());
  const QStringList siblings = Siblings();
  {
    TLibraryDb db(files.DbPath(), say, TLibraryDb::TMode::ReadOnly);
    EXPECT_TRUE(db.isReadOnly());
    const TLibraryUpdate update = UpdateLibrary(db, {files.Root()});
    EXPECT_EQ(update.Read, 0);
    EXPECT_EQ(update.Problems.size(), 1);
    EXPECT_EQ(Count(db, "line 299 of"), 40);
  }
  EXPECT_TRUE(said.isEmpty());
  EXPECT_EQ(ReadAll(files.DbPath()), before);
  EXPECT_EQ(Siblings(), siblings);
  // Damaged, it cannot be repaired: said as an error, the file kept.
  Spoil(files.DbPath());
  TLibraryDb db(files.DbPath(), say, TLibraryDb::TMode::ReadOnly);
  EXPECT_THROW(RepairingLibrary(db, [&] { Count(db, "line 299 of"); }), TLibraryError);
  EXPECT_FALSE(QFileInfo::exists(files.DbPath() + ".damaged-1"));
}

}  // namespace
