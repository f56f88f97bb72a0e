// The command as a user runs it: the built program in a process of its own.
#include "LibraryFiles.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

struct TRun {
  int Code = -1;
  QString Out, Err;
};

TRun Quennel(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(QUENNEL_BINARY), args);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(120000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

class LibraryCommandTest : public testing::Test {
protected:
  void SetUp() override {
    files.AddVideo("b.mp4", {"Straße\nzweite Zeile", "ohne"});
    files.AddVideo("a/x.mp4", {"say \"hi\"\tthere"}, 3723);
  }
  TRun Search(QStringList args) {
    args.prepend(QStringLiteral("--search"));
    return Quennel(args << QStringLiteral("--db") << files.DbPath() << files.Root());
  }
  TLibraryFiles files;
};

TEST_F(LibraryCommandTest, PlainAndJsonOutput) {
  TRun run = Search({"STRASSE"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out, files.Path("b.mp4") + QStringLiteral("\t00:00:01.000\tStraße / zweite Zeile\n"));
  EXPECT_TRUE(run.Err.isEmpty()) << "no progress when standard error is not a terminal: " << run.Err.toStdString();

  run = Search({"e", "--json"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out, QStringLiteral("{\"path\":\"%1\",\"start_ms\":3723000,\"end_ms\":3723900,"
                                    "\"text\":\"say \\\"hi\\\"\\tthere\"}\n"
                                    "{\"path\":\"%2\",\"start_ms\":1000,\"end_ms\":1900,"
                                    "\"text\":\"Straße\\nzweite Zeile\"}\n"
                                    "{\"path\":\"%2\",\"start_ms\":2000,\"end_ms\":2900,\"text\":\"ohne\"}\n")
                         .arg(files.Path("a/x.mp4"), files.Path("b.mp4")));

  run = Search({"zeile$", "--regex"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_TRUE(run.Out.endsWith(QStringLiteral("Straße / zweite Zeile\n")));
}

TEST_F(LibraryCommandTest, ExitCodes) {
  EXPECT_EQ(Search({"nowhere"}).Code, 1);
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
}

// A process killed while it writes leaves a database the next run goes on
// with, and the result is what a run from nothing gives.
TEST_F(LibraryCommandTest, KilledMidIndex) {
  for (int v = 0; v < 300; ++v) {
    QStringList lines;
    for (int e = 0; e < 400; ++e) lines << QStringLiteral("video %1 says line %2 of the long talk").arg(v).arg(e);
    files.AddVideo(QStringLiteral("many/%1.mp4").arg(v, 3, 10, QChar(u'0')), lines);
  }
  const QString many = files.Path("many");
  const QString killedDb = files.DbPath() + QStringLiteral(".killed");
  QProcess process;
  process.start(QStringLiteral(QUENNEL_BINARY), {"--search", "line 399 of", "--db", killedDb, many});
  ASSERT_TRUE(process.waitForStarted());
  // Kill it once some videos are written, unless it finished first.
  const QDeadlineTimer deadline(60000);
  while (process.state() == QProcess::Running && !deadline.hasExpired()) {
    sqlite3* db = nullptr;
    int64_t written = 0;
    if (sqlite3_open_v2(killedDb.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 1000);
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM videos", -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW)
        written = sqlite3_column_int64(stmt, 0);
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (written >= 5) break;
    QThread::msleep(5);
  }
  process.kill();
  process.waitForFinished(30000);

  const TRun resumed = Quennel({"--search", "line 399 of", "--db", killedDb, many});
  const TRun fresh = Quennel({"--search", "line 399 of", "--db", files.DbPath(), many});
  EXPECT_EQ(fresh.Code, 0);
  EXPECT_EQ(fresh.Out.count(u'\n'), 300);
  EXPECT_EQ(resumed.Code, fresh.Code);
  EXPECT_EQ(resumed.Out, fresh.Out);
  EXPECT_TRUE(resumed.Err.isEmpty()) << resumed.Err.toStdString();
}

}  // namespace
