// The command as a user runs it: the built program in a process of its own.
#include "LibraryFiles.h"
#include "tests/common/Fixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Exit code and the full text of both output streams of one run of the program.
struct TRun {
  int Code = -1;
  QString Out, Err;
};

// Runs the built program with ARGS and waits up to two minutes for it. With ISASUSER set and the
// tests running as root, setpriv starts it as uid and gid 65534 with no extra groups, so
// permissions that root would pass over do apply.
TRun Quennel(const QStringList& args, bool isAsUser = false) {
  QProcess process;
  // Root may read and write any file: what a user may not is tried as
  // another user (nobody) when the tests run as root.
  if (isAsUser && ::geteuid() == 0)
    process.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                                         QStringLiteral(QUENNEL_BINARY)} + args);
  else
    process.start(QStringLiteral(QUENNEL_BINARY), args);
  // Closing its standard input means the child reads end of input instead of waiting for text that
  // never comes.
  process.closeWriteChannel();
  // A run that outlasts the wait fails here, but the test carries on with whatever output there
  // is.
  EXPECT_TRUE(process.waitForFinished(120000));
  // A crash or kill is reported as -1, so it can never pass for exit code 0 or 1.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Every test starts with b.mp4 holding two entries and a/x.mp4 holding one; the expected times
// below show entries at 1000 and 2000 ms, 900 ms long, and a/x.mp4's entry at 3723000 ms.
class LibraryCommandTest : public testing::Test {
protected:
  void SetUp() override {
    files.AddVideo("b.mp4", {"Straße\nzweite Zeile", "ohne"});
    files.AddVideo("a/x.mp4", {"say \"hi\"\tthere"}, 3723);
  }
  // Builds "--search ARGS… --db <db> <root>". For example, {"e", "--json"} runs "--search e --json
  // --db <db> <root>".
  TRun Search(QStringList args, bool isAsUser = false) {
    args.prepend(QStringLiteral("--search"));
    return Quennel(args << QStringLiteral("--db") << files.DbPath() << files.Root(), isAsUser);
  }
  // The folders open to another user, the database's folder writable by it.
  void OpenToAll() {
    // 0x7755 in Qt's permission flags is rwx for the owner and r-x for group and others, so the
    // user 65534 can walk into the root.
    QFile::setPermissions(QFileInfo(files.Root()).path(), QFileDevice::Permissions(0x7755));
    // 0x7777 lets anyone write in the database's folder, so the other user can create the database
    // or the files beside it.
    QFile::setPermissions(QFileInfo(files.DbPath()).path(), QFileDevice::Permissions(0x7777));
  }
  TLibraryFiles files;
};

TEST_F(LibraryCommandTest, PlainAndJsonOutput) {
  // "STRASSE" matches "Straße": the search compares case-folded text, in which ß becomes ss.
  TRun run = Search({"STRASSE"});
  EXPECT_EQ(run.Code, 0);
  // Plain output is path, a tab, the start as hh:mm:ss.mmm, a tab, and the text with its line
  // breaks shown as " / ".
  EXPECT_EQ(run.Out, files.Path("b.mp4") + QStringLiteral("\t00:00:01.000\tStraße / zweite Zeile\n"));
  EXPECT_TRUE(run.Err.isEmpty()) << "no progress when standard error is not a terminal: " << run.Err.toStdString();

  run = Search({"e", "--json"});
  EXPECT_EQ(run.Code, 0);
  // JSON keeps the line break and tab as escapes and puts the milliseconds in numbers. The a/x.mp4
  // hit comes before both b.mp4 hits.
  EXPECT_EQ(run.Out, QStringLiteral("{\"path\":\"%1\",\"start_ms\":3723000,\"end_ms\":3723900,"
                                    "\"text\":\"say \\\"hi\\\"\\tthere\"}\n"
                                    "{\"path\":\"%2\",\"start_ms\":1000,\"end_ms\":1900,"
                                    "\"text\":\"Straße\\nzweite Zeile\"}\n"
                                    "{\"path\":\"%2\",\"start_ms\":2000,\"end_ms\":2900,\"text\":\"ohne\"}\n")
                         .arg(files.Path("a/x.mp4"), files.Path("b.mp4")));

  // The regex is matched case-insensitively, and $ anchors at the end of the entry text.
  run = Search({"zeile$", "--regex"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_TRUE(run.Out.endsWith(QStringLiteral("Straße / zweite Zeile\n")));
}

// An entry far longer than the blocks the output is gathered in, with
// capitals to restore and backslashes that grow when escaped.
TEST_F(LibraryCommandTest, LongEntryIsWrittenWhole) {
  // 200000 copies of "Ab\" make one 600000-character entry. A search in lower case still finds it,
  // and the expected output doubles every backslash, giving 800000 characters before " / End".
  files.AddVideo("long.mp4", {QStringLiteral("Ab\\").repeated(200000) + QStringLiteral("\nEnd")});
  const TRun run = Search({"ab\\ab"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out, files.Path("long.mp4") + QStringLiteral("\t00:00:01.000\t") +
                         QStringLiteral("Ab\\\\").repeated(200000) + QStringLiteral(" / End\n"));
}

TEST_F(LibraryCommandTest, FindsAWordOnlyInTheSecondLanguagesFile) {
  // A file named b.ja.srt, next to b.mp4, is read as a second subtitle file for the same video.
  QFile ja(files.Path("b.ja.srt"));
  ASSERT_TRUE(ja.open(QIODevice::WriteOnly));
  ja.write(SrtBytes({{2000, QStringLiteral(u"橋の上で")}}));
  ja.close();
  const TRun run = Search({QStringLiteral(u"橋")});
  EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, files.Path("b.mp4") + QStringLiteral(u"\t00:00:02.000\t橋の上で\n"));
  // The first language is still found as before.
  EXPECT_EQ(Search({"STRASSE"}).Code, 0);
}

TEST_F(LibraryCommandTest, ExitCodes) {
  // Exit code 1 means the search ran and found nothing. Exit code 2, used below, means an error.
  EXPECT_EQ(Search({"nowhere"}).Code, 1);
  // Each of these is a bad pattern, a missing folder, --db with no value, an unknown option, or a
  // database that cannot be created. Each must exit with 2, write exactly one line to standard
  // error and write nothing to standard output.
  const struct {
    QStringList args;
  } errors[] = {
      {{"--search", "(", "--regex"}},
      {{"--search", "x", "/no/such/folder"}},
      {{"--search", "x", "--db"}},
      {{"--search", "x", "--bogus"}},
      {{"--search", "x", "--db", "/proc/no-room/here.sqlite"}},  // a database that cannot be made
  };
  for (const auto& e : errors) {
    const TRun run = Quennel(QStringList(e.args) << files.Root());
    EXPECT_EQ(run.Code, 2) << e.args.join(u' ').toStdString();
    EXPECT_EQ(run.Err.count(u'\n'), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
  }

  // Results that cannot be written (a full disk) are an error, not a success.
  QProcess full;
  // Every write to /dev/full fails with "no space left on device", so the results cannot be
  // written.
  full.setStandardOutputFile(QStringLiteral("/dev/full"));
  full.start(QStringLiteral(QUENNEL_BINARY), {"--search", "ohne", "--db", files.DbPath(), files.Root()});
  ASSERT_TRUE(full.waitForFinished(120000));
  EXPECT_EQ(full.exitCode(), 2);
  const QString said = QString::fromUtf8(full.readAllStandardError());
  EXPECT_EQ(said.count(u'\n'), 1) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("could not be written"))) << said.toStdString();
}

// A process killed while it writes leaves a database the next run goes on
// with, and the result is what a run from nothing gives.
TEST_F(LibraryCommandTest, KilledMidIndex) {
  // 300 videos of 400 entries each make indexing take long enough that the kill below lands in the
  // middle of it.
  for (int v = 0; v < 300; ++v) {
    QStringList lines;
    for (int e = 0; e < 400; ++e) lines << QStringLiteral("video %1 says line %2 of the long talk").arg(v).arg(e);
    files.AddVideo(QStringLiteral("many/%1.mp4").arg(v, 3, 10, QChar(u'0')), lines);
  }
  const QString many = files.Path("many");
  const QString killedDb = files.DbPath() + QStringLiteral(".killed");
  QProcess process;
  // This run writes to a database of its own, so the fresh run below builds from nothing for
  // comparison.
  process.start(QStringLiteral(QUENNEL_BINARY), {"--search", "line 399 of", "--db", killedDb, many});
  ASSERT_TRUE(process.waitForStarted());
  // Kill it once some videos are written, unless it finished first.
  const QDeadlineTimer deadline(60000);
  // Polls every 5 ms, for at most 60 s, how many videos the running process has committed.
  while (process.state() == QProcess::Running && !deadline.hasExpired()) {
    sqlite3* db = nullptr;
    int64_t written = 0;
    if (sqlite3_open_v2(killedDb.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      // While the writer holds a lock, the count waits up to a second instead of failing at once.
      sqlite3_busy_timeout(db, 1000);
      sqlite3_stmt* stmt = nullptr;
      // Until the videos table exists, the prepare fails and written stays 0.
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM videos", -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW)
        written = sqlite3_column_int64(stmt, 0);
      // sqlite3_finalize and sqlite3_close accept a null handle, so both run whether or not the
      // open or prepare succeeded.
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (written >= 5) break;
    QThread::msleep(5);
  }
  // On Unix QProcess::kill sends SIGKILL, so the program gets no chance to clean up.
  process.kill();
  process.waitForFinished(30000);

  const TRun resumed = Quennel({"--search", "line 399 of", "--db", killedDb, many});
  const TRun fresh = Quennel({"--search", "line 399 of", "--db", files.DbPath(), many});
  EXPECT_EQ(fresh.Code, 0);
  EXPECT_EQ(fresh.Out.count(u'\n'), 300);
  EXPECT_EQ(resumed.Code, fresh.Code);
  EXPECT_EQ(resumed.Out, fresh.Out);
  // The resumed run must not report damage or anything else.
  EXPECT_TRUE(resumed.Err.isEmpty()) << resumed.Err.toStdString();
}

// Another program's file given as the database: refused in one line, untouched.
TEST_F(LibraryCommandTest, ForeignDatabaseIsRefused) {
  const QString path = files.DbPath();
  // Covers a plain text file and a subtitle file that were given as the database.
  for (const QByteArray& bytes : {QByteArray("my own notes\n"), SrtBytes({{1000, "a line"}})}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();
    const TRun run = Search({"e"});
    EXPECT_EQ(run.Code, 2);
    EXPECT_EQ(run.Err.count(u'\n'), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // Refusing the file must leave nothing beside it: no SQLite write-ahead log and no file moved
    // aside as damaged.
    EXPECT_FALSE(QFileInfo::exists(path + "-wal") || QFileInfo::exists(path + ".damaged-1"));
  }
}

// Garbage in the middle of the index: the search moves it aside, rebuilds
// it and answers as before, saying so in one line.
TEST_F(LibraryCommandTest, DamagedIndexRepairsItself) {
  for (int v = 0; v < 40; ++v) {
    QStringList lines;
    for (int e = 0; e < 300; ++e) lines << QStringLiteral("video %1 says line %2 of the long talk").arg(v).arg(e);
    files.AddVideo(QStringLiteral("many/%1.mp4").arg(v, 2, 10, QChar(u'0')), lines);
  }
  const TRun before = Search({"line 299 of"});
  ASSERT_EQ(before.Code, 0);
  {
    QFile db(files.DbPath());
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    // The file must be larger than 256 KiB (4 << 16 bytes), so 64 KiB written from its middle
    // lands in the entries' pages.
    ASSERT_GT(db.size(), 4 << 16);
    db.seek(db.size() / 2);
    QByteArray garbage(1 << 16, '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 7919 % 251);
    db.write(garbage);
  }
  const TRun after = Search({"line 299 of"});
  EXPECT_EQ(after.Code, 0);
  // After the rebuild the hits are exactly the same as before the damage.
  EXPECT_EQ(after.Out, before.Out);
  EXPECT_EQ(after.Err.count(u'\n'), 1);
  EXPECT_TRUE(after.Err.contains(files.DbPath() + ".damaged-1")) << after.Err.toStdString();
  // The repaired database answers the next run without another message.
  const TRun again = Search({"line 299 of"});
  EXPECT_EQ(again.Out, before.Out);
  EXPECT_TRUE(again.Err.isEmpty()) << again.Err.toStdString();
}

// Names are bytes: one that is not UTF-8 is read and found; plain output
// escapes what would break a line or reach the terminal; JSON keeps the bytes.
TEST_F(LibraryCommandTest, NamesAreBytesAndOutputIsEscaped) {
  const QByteArray root = QFile::encodeName(files.Path("odd"));
  QDir().mkpath(files.Path("odd"));
  // The guard removes the folder even when an ASSERT returns early.
  const auto removed = qScopeGuard([&] { RemoveTree(root); });
  const QByteArray stems[] = {"back\\slash", "caf\xe9", "esc\x1b[31m", "new\nline", "tab\there"};
  for (const QByteArray& stem : stems) {
    for (const char* ext : {".mp4", ".srt"}) {
      // The names are not all valid UTF-8, so files are made with POSIX open on the raw bytes
      // instead of through QString.
      const int fd = ::open((root + '/' + stem + ext).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0) << stem.toStdString();
      // The .mp4 files stay empty; each .srt holds one entry at 1000 ms whose text contains a tab
      // and a BEL byte.
      const QByteArray bytes = ext[1] == 's' ? SrtBytes({{1000, "needle\tand\x07 bell"}}) : QByteArray();
      ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
      ::close(fd);
    }
  }
  const QString prefix = files.Path("odd/");
  TRun run = Quennel({"--search", "needle", "--db", files.DbPath(), files.Path("odd")});
  EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
  const QString line = QStringLiteral(".mp4\t00:00:01.000\tneedle\\tand\\x07 bell\n");
  // Hits come in byte order of their names. A backslash is doubled, the bytes E9 and ESC become
  // \xE9 and \x1B, and the newline and tab in the name and text become \n and \t.
  EXPECT_EQ(run.Out, prefix + "back\\\\slash" + line + prefix + "caf\\xE9" + line + prefix + "esc\\x1B[31m" + line +
                         prefix + "new\\nline" + line + prefix + "tab\\there" + line);

  run = Quennel({"--search", "needle", "--json", "--db", files.DbPath(), files.Path("odd")});
  const QStringList lines = run.Out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5);
  const QByteArray cafe = QFile::encodeName(prefix) + "caf\xe9.mp4";
  // A name that is not UTF-8 gets U+FFFD in "path" plus "path_bytes", the exact bytes in base64.
  EXPECT_EQ(lines[1], QStringLiteral("{\"path\":\"%1caf\uFFFD.mp4\",\"path_bytes\":\"%2\",\"start_ms\":1000,"
                                     "\"end_ms\":1900,\"text\":\"needle\\tand\\u0007 bell\"}")
                          .arg(prefix, QString::fromLatin1(cafe.toBase64())));
  // A name that is valid UTF-8 has no path_bytes field, only the \n escape in "path".
  EXPECT_EQ(lines[3], QStringLiteral("{\"path\":\"%1new\\nline.mp4\",\"start_ms\":1000,\"end_ms\":1900,"
                                     "\"text\":\"needle\\tand\\u0007 bell\"}")
                          .arg(prefix));
}

// What cannot be read is named, one line each, and the rest is found.
TEST_F(LibraryCommandTest, SkippedFilesAreSaid) {
  files.AddVideo("locked/a.mp4", {"fine line"});
  files.AddVideo("closed.mp4", {"fine line"});
  files.AddVideo("hidden.mp4", {"fine line"});
  // Removing all permissions makes the folder unlistable, the video unreadable, and, for
  // hidden.mp4, only its subtitles unreadable.
  QFile::setPermissions(files.Path("locked"), QFileDevice::Permissions());
  QFile::setPermissions(files.Path("closed.mp4"), QFileDevice::Permissions());
  QFile::setPermissions(files.Path("hidden.srt"), QFileDevice::Permissions());
  OpenToAll();
  const TRun run = Search({"fine"}, true);
  // The folder is given back its permissions right after the run, whatever the checks below find.
  QFile::setPermissions(files.Path("locked"), QFileDevice::Permissions(0x7755));
  // Every "fine line" entry is in a file that cannot be read, so nothing is found and the exit
  // code is 1.
  EXPECT_EQ(run.Code, 1) << run.Out.toStdString() << run.Err.toStdString();
  const QStringList said = run.Err.split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(said.size(), 3) << run.Err.toStdString();
  for (const char* name : {"locked: cannot read the folder", "closed.mp4: cannot read the video",
                           "hidden.srt: cannot read the subtitles"})
    EXPECT_TRUE(run.Err.contains(files.Path(name))) << name << "\n" << run.Err.toStdString();
}

// A database and its folder that may not be written: searched as it is.
TEST_F(LibraryCommandTest, ReadOnlyIndexIsSearched) {
  // This first search builds the index; c.mp4 is added only afterwards and is never indexed.
  ASSERT_EQ(Search({"zweite"}).Code, 0);
  files.AddVideo("c.mp4", {"zweite neue"});
  const QString folder = QFileInfo(files.DbPath()).path();
  // 0x4444 is read-only for everyone, and 0x5555, used next, leaves the folder readable and
  // enterable but not writable.
  QFile::setPermissions(files.DbPath(), QFileDevice::Permissions(0x4444));
  OpenToAll();
  QFile::setPermissions(folder, QFileDevice::Permissions(0x5555));
  const TRun run = Search({"zweite"}, true);
  QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
  EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
  // Only b.mp4's hit appears, because the new c.mp4 could not be added to the database.
  EXPECT_EQ(run.Out, files.Path("b.mp4") + QStringLiteral("\t00:00:01.000\tStraße / zweite Zeile\n"));
  // The one line on standard error is the notice that the index could not be updated.
  EXPECT_EQ(run.Err.count(u'\n'), 1) << run.Err.toStdString();
  // No journal, write-ahead log or other file was created beside the database.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"library.sqlite"});
}

}  // namespace
