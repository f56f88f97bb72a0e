// The sound of real files, decoded by GStreamer.
#include "audio/uAudioPcm.h"
#include "tests/common/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct TDecoded {
  QString Error;
  std::vector<int16_t> Samples;
  int Chunks = 0;
  int64_t DurationMs = -2;
  int64_t DurationAtFirstChunk = -2;
};

TDecoded Decode(const QString& file, int rate = 16000, int stopAfterChunks = -1) {
  TDecoded out;
  out.Error = DecodePcm(
      file,
      [&](std::span<const int16_t> samples) {
        if (out.Chunks++ == 0) out.DurationAtFirstChunk = out.DurationMs;
        out.Samples.insert(out.Samples.end(), samples.begin(), samples.end());
        return out.Chunks != stopAfterChunks;
      },
      nullptr, rate, &out.DurationMs);
  return out;
}

// The strongest frequency among a few candidates, by correlation.
int LoudestOf(const std::vector<int16_t>& samples, int rate, std::initializer_list<int> candidates) {
  int best = 0;
  double bestPower = -1;
  for (int frequency : candidates) {
    double re = 0, im = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double phase = 2 * M_PI * frequency * double(i) / rate;
      re += samples[i] * std::cos(phase);
      im += samples[i] * std::sin(phase);
    }
    if (re * re + im * im > bestPower) bestPower = re * re + im * im, best = frequency;
  }
  return best;
}

}  // namespace

// colors.mp4 holds 10 s of a 440 Hz tone at 48 kHz in AAC beside H.264 video.
TEST(AudioPcm, DecodesTheWholeSoundAsMonoAtTheRateAsked) {
  for (int rate : {16000, 8000}) {
    const TDecoded decoded = Decode(FixturePath("colors.mp4"), rate);
    ASSERT_TRUE(decoded.Error.isEmpty()) << decoded.Error.toStdString();
    // AAC's priming and padding move the length by a few milliseconds only.
    EXPECT_NEAR(double(decoded.Samples.size()) / rate, 10.0, 0.1) << rate;
    EXPECT_NEAR(decoded.DurationAtFirstChunk, 10000, 100) << "known before the first chunk";
    const std::vector<int16_t> middle(decoded.Samples.begin() + rate * 4, decoded.Samples.begin() + rate * 5);
    EXPECT_EQ(LoudestOf(middle, rate, {220, 330, 440, 880}), 440);
  }
}

// Two halves decoded apart must join where the whole would have them: the
// second starts at the time asked, to the sample or nearly.
TEST(AudioPcm, DecodesFromATimeExactly) {
  std::vector<int16_t> all;
  int64_t wholeFirstMs = -1;
  const QString wholeError = DecodePcm(
      FixturePath("speech.mp4"),
      [&](std::span<const int16_t> samples) {
        all.insert(all.end(), samples.begin(), samples.end());
        return true;
      },
      nullptr, 16000, nullptr, &wholeFirstMs);
  ASSERT_TRUE(wholeError.isEmpty()) << wholeError.toStdString();
  for (int64_t fromMs : {60000, 61234}) {
    std::vector<int16_t> rest;
    int64_t firstMs = -1;
    const QString error = DecodePcmFrom(
        FixturePath("speech.mp4"), fromMs,
        [&](std::span<const int16_t> samples) {
          rest.insert(rest.end(), samples.begin(), samples.end());
          return true;
        },
        nullptr, 16000, &firstMs);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The times of the first samples tell how far apart the halves start.
    EXPECT_NEAR(double(firstMs - wholeFirstMs), double(fromMs), 1);
    EXPECT_NEAR(double(rest.size()), double(all.size()) - double(fromMs) * 16, 16 * 30) << fromMs;
    // Where a second of speech from the cut lines up best with the whole.
    const size_t at = size_t(fromMs * 16), probe = 16000, start = 8000;
    ASSERT_GT(rest.size(), start + probe);
    int bestLag = 0;
    double best = -1;
    for (int lag = -160; lag <= 160; ++lag) {
      double sum = 0;
      for (size_t i = 0; i < probe; ++i) sum += double(rest[start + i]) * all[at + start + i + lag];
      if (sum > best) best = sum, bestLag = lag;
    }
    EXPECT_LE(std::abs(bestLag), 16) << fromMs << ": the halves would join " << bestLag << " samples apart";
  }
}

TEST(AudioPcm, TakesTheFirstOfTwoSoundTracks) {
  const TDecoded decoded = Decode(FixturePath("two-audio.mkv"));
  ASSERT_TRUE(decoded.Error.isEmpty()) << decoded.Error.toStdString();
  EXPECT_NEAR(double(decoded.Samples.size()) / 16000, 10.0, 0.1) << "one track, not both mixed or in turn";
}

TEST(AudioPcm, StopsWhenTheChunkSaysSo) {
  const TDecoded decoded = Decode(FixturePath("colors.mp4"), 16000, 3);
  EXPECT_TRUE(decoded.Error.isEmpty());
  EXPECT_EQ(decoded.Chunks, 3);
}

TEST(AudioPcm, StopsWhenCancelled) {
  std::atomic<bool> cancel = false;
  int chunks = 0;
  const QString error = DecodePcm(
      FixturePath("hd.mp4"),
      [&](std::span<const int16_t>) {
        if (++chunks == 2) cancel = true;
        return true;
      },
      &cancel);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(chunks, 2);
}

TEST(AudioPcm, SaysWhatIsWrongWithFilesItCannotDecode) {
  struct TCase {
    QString File;
    QString Expected;  // empty: any message
  } cases[] = {
      {FixturePath("colors-video.mp4"), "no audio stream"},
      {FixturePath("subtitles-only.mp4"), "no audio stream"},
      {FixturePath("no-such-file.mp4"), "no such file"},
      {FixturePath(""), "the file cannot be read"},
      {FixturePath("text.mp4"), ""},
  };
  for (const TCase& c : cases) {
    const TDecoded decoded = Decode(c.File);
    EXPECT_FALSE(decoded.Error.isEmpty()) << c.File.toStdString();
    if (!c.Expected.isEmpty()) {
      EXPECT_EQ(decoded.Error, c.Expected) << c.File.toStdString();
    }
    EXPECT_TRUE(decoded.Samples.empty()) << c.File.toStdString();
  }
}
