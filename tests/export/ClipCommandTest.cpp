// quennel --search ... --export-clips / --supercut, as a user runs it: the
// built program in a process of its own, on a folder of its own.
#include "tests/export/ExportTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Code is the exit code, or -1 when the process did not exit normally. Out and Err hold the two
// output streams decoded as UTF-8.
struct TRun {
  int Code = -1;
  QString Out, Err;
};

class ClipCommandTest : public testing::Test {
protected:
  // The counter video is linked as videos/Talk.mp4 next to a subtitle file. Cues 1 (2.010 s) and 3
  // (12.345 s) are the ones the tests expect "apple" to find, and cue 2 has no such word.
  void SetUp() override {
    QDir().mkpath(dir.Path(QStringLiteral("videos")));
    ASSERT_TRUE(QFile::link(CounterVideo(), dir.Path(QStringLiteral("videos/Talk.mp4"))));
    QFile srt(dir.Path(QStringLiteral("videos/Talk.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:02,010 --> 00:00:03,000\nAn apple a day\n\n"
              "2\n00:00:05,000 --> 00:00:06,500\nnothing here\n\n"
              "3\n00:00:12,345 --> 00:00:13,000\nApples again\n\n");
  }
  // Builds the command --search, the caller's arguments, the videos folder, then --db with the
  // database file in the scratch folder.
  TRun Search(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(QUENNEL_BINARY),
                  QStringList{QStringLiteral("--search")} + args +
                      QStringList{dir.Path(QStringLiteral("videos")), QStringLiteral("--db"), dir.Path("db.sqlite")});
    // The program's standard input is closed at once, so it reaches end-of-file instead of waiting
    // for input.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(300000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
  }
  TScratchDir dir;
};

// With no padding, clip 1 spans 2010 to 3000 ms, which is 990 ms, and the supercut adds 12345 to
// 13000 ms, which is 655 ms. Each cut can shift by about a 40 ms frame, so the supercut gets
// double the tolerance.
TEST_F(ClipCommandTest, WritesAClipForEachHitAndOneSupercut) {
  const QString clips = dir.Path(QStringLiteral("clips"));
  const QString supercut = dir.Path(QStringLiteral("all.mp4"));
  const TRun run = Search({QStringLiteral("apple"), QStringLiteral("--export-clips"), clips, QStringLiteral("--supercut"),
                           supercut, QStringLiteral("--padding"), QStringLiteral("0")});
  ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
  // Each name is the hit number, the video's name and the start time in whole seconds, so 2.010 s
  // gives 00-00-02.
  const QStringList names{QStringLiteral("001 Talk 00-00-02.mp4"), QStringLiteral("002 Talk 00-00-12.mp4")};
  EXPECT_EQ(QDir(clips).entryList(QDir::Files | QDir::Hidden), names);
  // Standard output lists each clip path and then the supercut path, one per line and in the same
  // order.
  EXPECT_EQ(run.Out, clips + u'/' + names[0] + u'\n' + clips + u'/' + names[1] + u'\n' + supercut + u'\n');

  const TDecoded first = DecodeMedia(clips + u'/' + names[0]);
  ASSERT_FALSE(first.Frames.empty());
  EXPECT_EQ(first.Frames.front().Counter, CounterFrameAt(2'010));
  EXPECT_NEAR(double(first.VideoEndNs()) / 1e6, 990.0, 40.0);

  const TDecoded all = DecodeMedia(supercut);
  ASSERT_FALSE(all.Frames.empty());
  EXPECT_EQ(all.Frames.front().Counter, CounterFrameAt(2'010));
  EXPECT_NEAR(double(all.VideoEndNs()) / 1e6, 990.0 + 655.0, 80.0);
}

// Exit code 1 means nothing was found, 0 means at least one hit, and 2 is expected for each bad
// command, along with exactly one line on standard error and nothing on standard output.
TEST_F(ClipCommandTest, ExitCodes) {
  const QString out = dir.Path(QStringLiteral("out.mp4"));
  EXPECT_EQ(Search({QStringLiteral("pear"), QStringLiteral("--supercut"), out}).Code, 1);
  // The regex app.e matches "apple", so this run writes out.mp4, and removing it succeeds only if
  // the file is there.
  EXPECT_EQ(Search({QStringLiteral("app.e"), QStringLiteral("--regex"), QStringLiteral("--supercut"), out}).Code, 0);
  EXPECT_TRUE(QFile::remove(out));

  const QStringList errors[] = {
      {QStringLiteral("apple"), QStringLiteral("--supercut"), dir.Path(QStringLiteral("no/such/out.mp4"))},
      {QStringLiteral("apple"), QStringLiteral("--supercut"), out, QStringLiteral("--padding"), QStringLiteral("-5")},
      {QStringLiteral("apple"), QStringLiteral("--padding"), QStringLiteral("100")},
      {QStringLiteral("(apple"), QStringLiteral("--regex"), QStringLiteral("--supercut"), out},
  };
  for (const QStringList& args : errors) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const TRun run = Search(args);
    EXPECT_EQ(run.Code, 2);
    EXPECT_EQ(run.Err.count(u'\n'), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
  }
  // None of the failed runs leave a file behind. Only the database is left in the scratch folder.
  EXPECT_EQ(QDir(dir.Path({})).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("db.sqlite")});
}

}  // namespace
