// Text tracks inside videos made by scripts/make-fixtures from one SRT, and
// the choice between them and the files beside a video.
#include "SrtFiles.h"

#include "subtitles/uEmbeddedSubs.h"
#include "subtitles/uSubtitleCandidates.h"
#include "tests/common/Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <stdexcept>

namespace {

// Every fixture video is made from these two entries. Only the first has a styled form with
// italics, which formats without style boxes do not keep.
const TSrtLists FixtureEntries{{500, 2000, "Hello there\r\n", "Hello <i>there</i>"},
                               {3000, 4500, "Second line\r\nand more\r\n"}};

// Each container has to list exactly one text track with its language tag. Reading track 0 must
// give FixtureEntries, with the styled text cleared for mov_text.
TEST(EmbeddedTracks, EveryContainerAndFormatGivesTheSameEntries) {
  const struct {
    const char* File;
    const char* Language;
    bool isStyled;  // timed text carries styles as boxes
  } cases[] = {{"embedded-mov_text.mp4", "en", false},
               {"embedded-mov_text-frag.mp4", "en", false},  // fragments: the demuxing pipeline reads it
               {"embedded-srt.mkv", "ja", true},
               {"embedded-ass.mkv", "en", true},
               {"embedded-webvtt.mkv", "fr", true},
               {"embedded-webvtt.webm", "de", true}};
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

// Listing returns an empty vector for a video without text tracks, for a file that is no video and
// for a missing file. Reading track 0 of either of the first two throws runtime_error instead.
TEST(EmbeddedTracks, VideoWithoutTextTracksAndFilesThatAreNoVideo) {
  EXPECT_TRUE(ListEmbeddedTracks(FixturePath("colors.mp4")).empty());
  EXPECT_TRUE(ListEmbeddedTracks(FixturePath("text.mp4")).empty());
  EXPECT_TRUE(ListEmbeddedTracks(FixturePath("no-such-file.mkv")).empty());
  EXPECT_THROW(ReadEmbeddedTrack(FixturePath("colors.mp4"), 0), std::runtime_error);
  EXPECT_THROW(ReadEmbeddedTrack(FixturePath("text.mp4"), 0), std::runtime_error);
}

// A FIFO named like a video: opening it would wait for a writer that never
// comes. Refused at once, as every reader refuses what is no regular file.
TEST(EmbeddedTracks, NoRegularFileIsLookedInto) {
  // QTemporaryDir removes the FIFO with the folder when the test ends.
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("live.mkv"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_TRUE(ListEmbeddedTracks(fifo).empty());
  EXPECT_THROW(ReadEmbeddedTrack(fifo, 0), std::runtime_error);
}

// The cancel callback answers true at once. The read has to end with a runtime_error mentioning
// "cancelled" and never return; ADD_FAILURE marks a return. Both the Matroska path and the
// fragmented MP4 path are covered.
TEST(EmbeddedTracks, CancelEndsARead) {
  for (const char* name : {"embedded-srt.mkv", "embedded-mov_text-frag.mp4"}) {
    try {
      ReadEmbeddedTrack(FixturePath(name), 0, [] { return true; });
      ADD_FAILURE() << name << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("cancelled"), std::string::npos) << error.what();
    }
  }
}

// For "en" the order is: the file tagged with that language (the en-US one counts), then the
// untagged file, then the other languages by name (de before ja), and last the video's own track.
// None of the other siblings written here may appear.
TEST(SubtitleCandidates, LanguageThenNoneThenByNameThenEmbedded) {
  TSrtScratch scratch;
  // A real video is copied in so that its embedded track is listed after the files beside it.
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

// The same folder collects every video and its subtitle, so a name read as a glob or regex pattern
// would pick up another file. Each video must get only its own ".en.srt".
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

// With no file beside it, the video's own track is read and gives both entries. Asking for track 2
// throws, and so does a video without text tracks.
TEST(SubtitleCandidates, VideoWithoutSiblingReadsItsTrackAndAskedForTooManyRefuses) {
  const TSubtitleText text = ReadSubtitlesFor(FixturePath("embedded-srt.mkv"));
  EXPECT_EQ(text.Entries.size(), 2u);
  EXPECT_THROW(ReadSubtitlesFor(FixturePath("embedded-srt.mkv"), 2), std::runtime_error);
  EXPECT_THROW(ReadSubtitlesFor(FixturePath("colors.mp4")), std::runtime_error);
}

}  // namespace
