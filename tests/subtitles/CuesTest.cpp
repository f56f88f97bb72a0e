// quennel --cues from outside, as a user's script runs it: no display, JSON
// Lines out, one line on standard error, exit status 0 or 2.
#include "SrtFiles.h"

#include "tests/common/Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

namespace {

struct TRun {
  int ExitCode;
  QList<QByteArray> Lines;
  QByteArray Error;
};

TRun RunQuennel(const QStringList& args) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // No display of any kind: the mode must not need one.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(QUENNEL_BINARY), args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), process.readAllStandardOutput().split('\n'), process.readAllStandardError()};
}

TEST(Cues, PrintsOneJsonObjectPerEntry) {
  TSrtScratch scratch;
  const QString file = scratch.Write("1\r\n00:00:01,000 --> 00:00:02,500\r\n\"Quote\" \\ <i>tab\there</i>\r\nTwo\r\n\r\n"
                                     "2\r\n00:00:03,000 --> 00:00:04,000\r\nLast",
                                     QStringLiteral("x.srt"));
  const TRun run = RunQuennel({"--cues", file});
  ASSERT_EQ(run.ExitCode, 0) << run.Error.toStdString();
  ASSERT_EQ(run.Lines.size(), 3);  // and the empty rest after the last newline
  EXPECT_EQ(run.Lines[0], R"({"start_ms":1000,"end_ms":2500,"text":"\"Quote\" \\ tab\there\nTwo"})");
  const QJsonObject second = QJsonDocument::fromJson(run.Lines[1]).object();
  EXPECT_EQ(second["start_ms"].toInt(), 3000);
  EXPECT_EQ(second["text"].toString(), "Last");
  EXPECT_TRUE(run.Lines[2].isEmpty());
  EXPECT_TRUE(run.Error.endsWith("x.srt: SRT, UTF-8 (valid UTF-8), 2 entries\n")) << run.Error.toStdString();
  EXPECT_EQ(run.Error.count('\n'), 1);
}

TEST(Cues, PicksAVideosTrack) {
  const TRun run = RunQuennel({"--cues", FixturePath("embedded-webvtt.mkv"), "--track", "1"});
  ASSERT_EQ(run.ExitCode, 0) << run.Error.toStdString();
  EXPECT_EQ(run.Lines[1], R"({"start_ms":3000,"end_ms":4500,"text":"Second line\nand more"})");
  EXPECT_TRUE(run.Error.contains("track 1 (fr)")) << run.Error.toStdString();
}

TEST(Cues, FailsWithOneLineAndStatusTwo) {
  // What is no subtitle file: a FIFO (nobody writes to it: reading would
  // wait for ever), a device, 2 GB that take no room on the disk, a video
  // that is no more than the start of one.
  TSrtScratch scratch;
  const QString fifo = scratch.Folder() + "/pipe.srt";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString huge = scratch.Write("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n", "huge.srt");
  ASSERT_TRUE(QFile::resize(huge, qint64(2) << 30));
  // Matroska cut off in its header: the demuxer has lines of its own to say.
  QFile mkv(FixturePath("embedded-srt.mkv"));
  ASSERT_TRUE(mkv.open(QIODevice::ReadOnly));
  const QString cut = scratch.Write(mkv.read(64), "cut.mkv");
  const QStringList cases[] = {{"--cues", "/no/such/file.srt"},
                               {"--cues", fifo},
                               {"--cues", "/dev/null"},
                               {"--cues", huge},
                               {"--cues", cut},
                               {"--cues"},
                               {"--cues", FixturePath("colors.mp4")},
                               {"--cues", FixturePath("embedded-srt.mkv"), "--track", "2"},
                               {"--cues", FixturePath("embedded-srt.mkv"), "--track", "zero"},
                               {"--cues", FixturePath("embedded-srt.mkv"), "--frobnicate"}};
  for (const QStringList& args : cases) {
    const TRun run = RunQuennel(args);
    EXPECT_EQ(run.ExitCode, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(run.Error.startsWith("quennel: ")) << run.Error.toStdString();
    EXPECT_EQ(run.Error.count('\n'), 1) << run.Error.toStdString();
    EXPECT_EQ(run.Lines, QList<QByteArray>{""}) << args.join(' ').toStdString();
  }
}

}  // namespace
