// Text tracks inside videos made by scripts/make-fixtures from one SRT, and
// the choice between them and the files beside a video.
#include "SrtFiles.h"

#include "subtitles/uEmbeddedSubs.h"
#include "subtitles/uSubtitleCandidates.h"
#include "tests/common/Fixtures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <stdexcept>

namespace {

const TSrtLists FixtureEntries{{500, 2000, "Hello there\r\n", "Hello <i>there</i>"},
                               {3000, 4500, "Second line\r\nand more\r\n"}};

TEST(EmbeddedTracks, EveryContainerAndFormatGivesTheSameEntries) {
  const struct {
    const char* File;
    const char* Language;
    bool isStyled;  // timed text carries styles as boxes, and the ASS converter drops them
  } cases[] = {{"embedded-mov_text.mp4", "en", false},
               {"embedded-srt.mkv", "ja", true},
               {"embedded-ass.mkv", "", false},
               {"embedded-webvtt.mkv", "fr", true}};
  for (const auto& c : cases) {
    const QString file = FixturePath(c.File);
    const std::vector<TEmbeddedTrack> tracks = ListEmbeddedTracks(file);
    ASSERT_EQ(tracks.size(), 1u) << c.File;
    if (*c.Language) {
      EXPECT_EQ(tracks[0].Language, c.Language) << c.File;
    }
    const TSubtitleText text = ReadEmbeddedTrack(file, 0);
    TSrtLists expected = FixtureEntries;
    if (!c.isStyled) expected[0].RichStr.clear();
    EXPECT_EQ(text.Entries, expected) << c.File;
    EXPECT_TRUE(text.Format.startsWith("embedded")) << text.Format.toStdString();
  }
}

TEST(EmbeddedTracks, VideoWithoutTextTracksAndFilesThatAreNoVideo) {
  EXPECT_TRUE(ListEmbeddedTracks(FixturePath("colors.mp4")).empty());
  EXPECT_TRUE(ListEmbeddedTracks(FixturePath("text.mp4")).empty());
  EXPECT_TRUE(ListEmbeddedTracks(FixturePath("no-such-file.mkv")).empty());
  EXPECT_THROW(ReadEmbeddedTrack(FixturePath("colors.mp4"), 0), std::runtime_error);
  EXPECT_THROW(ReadEmbeddedTrack(FixturePath("text.mp4"), 0), std::runtime_error);
}

// A recording still being written: a Matroska stream with a text track that
// comes in real time and never ends. Reading it to the end would wait for
// the reader's hang deadline; a cancel ends it within moments.
TEST(EmbeddedTracks, CancelEndsAReadThatWouldNotFinish) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("live.mkv"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QProcess writer;
  writer.start(QStringLiteral("ffmpeg"),
               {"-loglevel", "error", "-y", "-re", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25", "-i",
                FixturePath("embedded.srt"), "-map", "0:v", "-map", "1:s", "-c:v", "libx264", "-preset", "ultrafast",
                "-c:s", "srt", "-f", "matroska", fifo});
  ASSERT_TRUE(writer.waitForStarted());
  QElapsedTimer clock;
  clock.start();
  EXPECT_THROW(ReadEmbeddedTrack(fifo, 0, [&] { return clock.elapsed() > 1000; }), std::runtime_error);
  // Generous: only a read that ignores the cancel takes longer.
  EXPECT_LT(clock.elapsed(), 30000);
  writer.kill();
  writer.waitForFinished();
}

TEST(SubtitleCandidates, LanguageThenNoneThenByNameThenEmbedded) {
  TSrtScratch scratch;
  QFile::copy(FixturePath("embedded-mov_text.mp4"), scratch.Folder() + "/Talk.mp4");
  for (const char* name : {"Talk.ja.ass", "Talk.srt", "Talk.en-US.vtt", "Talk.de.srt", "Talk.mp4.srt",
                           "Talk.forced.srt", "Talkative.srt", "Other.en.srt", "Talk.en.txt"})
    scratch.Write("", name);
  std::vector<QString> labels;
  for (const TSubtitleCandidate& c : SubtitleCandidates(scratch.Folder() + "/Talk.mp4", "en"))
    labels.push_back(c.Label);
  EXPECT_EQ(labels, (std::vector<QString>{"Talk.en-US.vtt", "Talk.srt", "Talk.de.srt", "Talk.ja.ass",
                                          "Embedded track 1 (en, 3GPP timed text)"}));
  labels.clear();
  for (const TSubtitleCandidate& c : SubtitleCandidates(scratch.Folder() + "/Talk.mp4", "ja"))
    labels.push_back(c.Label);
  EXPECT_EQ(labels.front(), "Talk.ja.ass");
}

TEST(SubtitleCandidates, NamesWithSpacesAndPatternCharactersFindTheirFiles) {
  TSrtScratch scratch;
  for (const char* base : {"Episode 01", "Show [720p] (2019)", "What? *Really*", "a\\b"}) {
    const QString video = QString::fromUtf8(base) + ".mp4";
    scratch.Write("", video.toUtf8().constData());
    scratch.Write("", (QString::fromUtf8(base) + ".en.srt").toUtf8().constData());
    std::vector<QString> labels;
    for (const TSubtitleCandidate& c : SubtitleFileCandidates(scratch.Folder() + u'/' + video, "en"))
      labels.push_back(c.Label);
    EXPECT_EQ(labels, std::vector<QString>{QString::fromUtf8(base) + ".en.srt"}) << base;
  }
}

TEST(SubtitleCandidates, VideoWithoutSiblingReadsItsTrackAndAskedForTooManyRefuses) {
  const TSubtitleText text = ReadSubtitlesFor(FixturePath("embedded-srt.mkv"));
  EXPECT_EQ(text.Entries.size(), 2u);
  EXPECT_THROW(ReadSubtitlesFor(FixturePath("embedded-srt.mkv"), 2), std::runtime_error);
  EXPECT_THROW(ReadSubtitlesFor(FixturePath("colors.mp4")), std::runtime_error);
}

}  // namespace
