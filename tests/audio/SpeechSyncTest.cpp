// Subtitles fitted to the speech of real videos: read sentences over room
// noise (scripts/make-speech-fixtures), with subtitles moved, stretched and
// cut from the true times.
#include "audio/uSpeechSync.h"
#include "subtitles/uSubtitleFile.h"
#include "tests/common/Fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Keeps only the parsed entries of a fixture subtitle file; anything else ReadSubtitleFile returns
// is dropped.
TSrtLists Read(const QString& name) { return ReadSubtitleFile(FixturePath(name)).Entries; }

// Takes the vector by value because nth_element reorders it. An empty list gives INT64_MAX, so an
// EXPECT_LE against a bound fails instead of indexing past the end. With an even count it picks
// the upper middle: 10, 20, 30, 40 gives index 2, which is 30.
int64_t Median(std::vector<int64_t> values) {
  if (values.empty()) return INT64_MAX;
  std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
  return values[values.size() / 2];
}

}  // namespace

TEST(SpeechSync, FitsMovedStretchedAndCutSubtitles) {
  std::map<QString, uint64_t> truth;  // each sentence is said once
  // Keying by the line's text, not its index, lets a fitted line from any of the moved, stretched
  // or cut copies be matched to its true start, even where the cut copy has extra lines that shift
  // the indices.
  for (const TSrtList& e : Read("speech.srt")) truth[EntryText(e.SubStr)] = e.Time0;
  struct TCase {
    const char* File;
    const char* Found;  // in the summary
    bool isSplit;
  } cases[] = {
      {"speech-late.srt", "Subtitles moved \u22123.", false},
      {"speech-early.srt", "Subtitles moved +7.", false},
      {"speech-stretched.srt", "; 25 \u2192 23.976 fps", false},
      {"speech-cut.srt", "; 1 split at 00:01:0", true},
  };
  for (const TCase& c : cases) {
    const TSrtLists entries = Read(c.File);
    // Every copy is fitted to the same video; the summary fragment and the piece count (two only
    // for the cut copy) tell which correction was found.
    const TSpeechFit fit = FitSubtitlesToSpeech(FixturePath("speech.mp4"), entries);
    ASSERT_TRUE(fit.isFitted()) << c.File << ": " << fit.Error.toStdString();
    const QString summary = FitSummary(fit);
    EXPECT_TRUE(summary.contains(QString::fromUtf8(c.Found))) << c.File << ": " << summary.toStdString();
    EXPECT_EQ(fit.Pieces.size(), c.isSplit ? 2u : 1u) << c.File << ": " << summary.toStdString();
    // Lines the video does not have keep some time; the others are measured,
    // those after a split on their own.
    const TSrtLists fitted = RetimedEntries(entries, fit);
    std::vector<int64_t> before, after;
    for (size_t i = 0; i < fitted.size(); ++i) {
      const auto said = truth.find(EntryText(fitted[i].SubStr));
      // Lines whose text speech.srt lacks, such as those of the piece the video does not have, are
      // not measured.
      if (said == truth.end()) continue;
      // Both sides are cast to signed before subtracting, since said->second is uint64_t and an
      // early line would otherwise wrap around instead of giving a negative difference for abs.
      const int64_t error = std::abs(int64_t(fitted[i].Time0) - int64_t(said->second));
      (fit.Pieces.size() > 1 && i >= fit.Pieces[1].FirstEntry ? after : before).push_back(error);
    }
    EXPECT_LE(Median(before), 150) << c.File << ": " << summary.toStdString();
    if (c.isSplit) {
      // Lines after the split are held to a looser 300 ms. Because Median gives INT64_MAX on an
      // empty list, a split with no measured lines after it fails here.
      EXPECT_LE(Median(after), 300) << c.File << ": " << summary.toStdString();
    }
  }
}

TEST(SpeechSync, LeavesTheLinesWhenItCannotFit) {
  const TSrtLists entries = Read("speech-late.srt");
  struct TCase {
    const char* Video;
    const char* Error;
  } cases[] = {
      {"music.mp4", "no speech found in the sound"},
      {"colors-video.mp4", "cannot read the sound: no audio stream"},
      {"text.mp4", "cannot read the sound: "},
  };
  for (const TCase& c : cases) {
    const TSpeechFit fit = FitSubtitlesToSpeech(FixturePath(c.Video), entries);
    // Only the start of the message is checked, so text.mp4 passes with whatever reason follows
    // "cannot read the sound: ".
    EXPECT_TRUE(fit.Error.startsWith(QString::fromUtf8(c.Error))) << c.Video << ": " << fit.Error.toStdString();
    // A failed fit must leave both the start and end of every entry exactly as read.
    const TSrtLists same = RetimedEntries(entries, fit);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(same[i].Time0, entries[i].Time0) << c.Video;
      EXPECT_EQ(same[i].Time1, entries[i].Time1) << c.Video;
    }
  }
}

TEST(SpeechSync, CancelsAndTellsProgress) {
  std::atomic<bool> cancel = false;
  std::vector<double> shares;
  TSpeechFit fit = FitSubtitlesToSpeech(FixturePath("speech.mp4"), Read("speech.srt"), &cancel,
                                        [&](double share) { shares.push_back(share); });
  ASSERT_TRUE(fit.isFitted()) << fit.Error.toStdString();
  // Progress must come at least three times, never go back, and end at exactly 1.0.
  ASSERT_GE(shares.size(), 3u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_EQ(shares.back(), 1.0);
  // The same flag is reused; the first run never set it. This time the callback sets it at the
  // first report, so the fit has to stop and say "cancelled".
  fit = FitSubtitlesToSpeech(FixturePath("speech.mp4"), Read("speech.srt"), &cancel, [&](double) { cancel = true; });
  EXPECT_EQ(fit.Error, QStringLiteral("cancelled"));
}

// Round-trips a CRLF line break inside an entry and non-ASCII text through SrtFileBytes. Texts are
// compared through EntryText, so line-ending differences in SubStr do not count as a mismatch.
TEST(SpeechSync, WritesEntriesAsAnSrtFileThatReadsBack) {
  TSrtLists entries = Read("speech-cut.srt");
  entries[1].SubStr = QStringLiteral("Two\r\nlines\r\n");
  entries[2].SubStr = QStringLiteral("Ünïcode ✓\r\n");
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("out.srt")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(SrtFileBytes(entries));
  file.close();
  const TSrtLists back = ReadSubtitleFile(file.fileName()).Entries;
  ASSERT_EQ(back.size(), entries.size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].Time0, entries[i].Time0);
    EXPECT_EQ(back[i].Time1, entries[i].Time1);
    EXPECT_EQ(EntryText(back[i].SubStr), EntryText(entries[i].SubStr));
  }
}
