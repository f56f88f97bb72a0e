// quennel --sync as a user runs it: the program, its output and exit status.
#include "subtitles/uSubtitleFile.h"
#include "tests/common/Fixtures.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Exit stays -1 until a run fills it; Out and Err are the whole standard output and error.
struct TRun {
  int Exit = -1;
  QByteArray Out, Err;
};

TRun Quennel(const QStringList& AArgs) {
  QProcess process;
  process.start(QStringLiteral(QUENNEL_PROGRAM), AArgs);
  // Both streams are read only after the wait, so each holds everything the program wrote up to
  // its end or the 120 s limit.
  process.waitForFinished(120000);
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

TEST(SyncCommand, PrintsTheFittedSubtitlesAndWhatItFound) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("fitted.srt"));
  const TRun run = Quennel({QStringLiteral("--sync"), FixturePath("speech.mp4"), QStringLiteral("--subs"),
                            FixturePath("speech-late.srt"), QStringLiteral("-o"), out});
  ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.isEmpty());
  // The summary's minus is U+2212, written as its UTF-8 bytes. The literal is split before "3"
  // because 3 is a hex digit, and \x92 would otherwise swallow it into one escape.
  EXPECT_TRUE(run.Err.contains("Subtitles moved \xE2\x88\x92" "3.")) << run.Err.toStdString();
  // With -o, standard output stays empty and the summary is the only line on standard error.
  EXPECT_EQ(run.Err.count('\n'), 1);
  const TSrtLists truth = ReadSubtitleFile(FixturePath("speech.srt")).Entries;
  const TSrtLists fitted = ReadSubtitleFile(out).Entries;
  ASSERT_EQ(fitted.size(), truth.size());
  // Each fitted start must lie within 150 ms of the true start in speech.srt.
  for (size_t i = 0; i < truth.size(); ++i) EXPECT_NEAR(double(fitted[i].Time0), double(truth[i].Time0), 150) << i;

  // On standard output, the same file.
  const TRun printed = Quennel({QStringLiteral("--sync"), FixturePath("speech.mp4"), QStringLiteral("--subs"),
                                FixturePath("speech-late.srt")});
  ASSERT_EQ(printed.Exit, 0) << printed.Err.toStdString();
  QFile written(out);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Without -o, standard output carries byte for byte what the first run wrote to its file.
  EXPECT_EQ(printed.Out, written.readAll());
}

TEST(SyncCommand, SaysInOneLineWhatItCannotDo) {
  const QString subs = FixturePath("speech-late.srt");
  struct TCase {
    QStringList Args;
    const char* Said;
  } cases[] = {
      {{FixturePath("music.mp4"), QStringLiteral("--subs"), subs}, "no speech found"},
      {{FixturePath("colors-video.mp4"), QStringLiteral("--subs"), subs}, "no audio stream"},
      {{FixturePath("missing.mp4"), QStringLiteral("--subs"), subs}, "no such file"},
      {{FixturePath("speech.mp4"), QStringLiteral("--subs"), FixturePath("missing.srt")}, "missing.srt"},
      {{FixturePath("colors.mp4")}, "colors.mp4"},  // no subtitles of its own
      {{FixturePath("speech.mp4"), QStringLiteral("--subs"), subs, QStringLiteral("-o"), subs}, "would write over"},
  };
  for (const TCase& c : cases) {
    // Every case gets --sync prepended; each must exit with 2, print nothing on standard output
    // and say one line naming the cause.
    const TRun run = Quennel(QStringList{QStringLiteral("--sync")} + c.Args);
    EXPECT_EQ(run.Exit, 2) << c.Said;
    EXPECT_TRUE(run.Out.isEmpty()) << c.Said;
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Said)) << run.Err.toStdString();
  }
}
