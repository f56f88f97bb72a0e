// Fitting subtitle times to an on/off speech signal, on signals made here:
// the true lines, the speech they say (with the noise of a real detector),
// and subtitles moved, stretched or cut from them.
#include "audio/uSpeechFit.h"
#include "audio/uVoiceActivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int FrameMs = 10;

struct TScene {
  std::vector<TTimeSpan> Lines;  // the true times
  std::vector<uint8_t> Speech;
};

// Ten minutes of lines of 1-4 s with pauses of 0.5-3 s; the speech under
// each line starts a little after it and stops before it ends, has short
// pauses of its own, and the detector misses or invents a few frames.
TScene MakeScene(unsigned seed, int64_t lengthMs = 600000) {
  std::mt19937 random(seed);
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  TScene scene;
  scene.Speech.assign(size_t(lengthMs / FrameMs), 0);
  for (int64_t t = 2000; t + 5000 < lengthMs;) {
    const int64_t start = t, end = t + between(1000, 4000);
    scene.Lines.push_back({start, end});
    for (int64_t f = (start + between(0, 150)) / FrameMs; f < (end - between(200, 500)) / FrameMs; ++f)
      scene.Speech[size_t(f)] = 1;
    t = end + between(500, 3000);
  }
  for (uint8_t& s : scene.Speech)
    if (between(0, 99) < 5) s = !s;
  return scene;
}

int64_t MedianStartError(const TSpeechFit& fit, const std::vector<TTimeSpan>& subs,
                         const std::vector<TTimeSpan>& truth, const std::vector<size_t>& truthOf) {
  std::vector<int64_t> errors;
  for (size_t i = 0; i < subs.size(); ++i)
    if (truthOf[i] != SIZE_MAX) errors.push_back(std::abs(fit.Map(i, subs[i].StartMs) - truth[truthOf[i]].StartMs));
  std::nth_element(errors.begin(), errors.begin() + long(errors.size() / 2), errors.end());
  return errors[errors.size() / 2];
}

}  // namespace

TEST(SpeechFit, UndoesOffsetsStretchesAndCuts) {
  struct TCase {
    const char* Name;
    double Stretch;     // subtitle time = true time / Stretch + Shift
    int64_t ShiftMs;
    int64_t CutAtMs;    // the subtitles' version has 20 s more from here (-1: none)
    const char* RatioText;
    size_t Pieces;
  } cases[] = {
      {"in time", 1, 0, -1, "", 1},
      {"late", 1, 3200, -1, "", 1},
      {"early", 1, -7500, -1, "", 1},
      {"far", 1, 59000, -1, "", 1},
      {"pal", 25 / 23.976, 1000, -1, "25 \u2192 23.976 fps", 1},
      {"ntsc", 23.976 / 25, -2000, -1, "23.976 \u2192 25 fps", 1},
      {"film", 24 / 23.976, 0, -1, "24 \u2192 23.976 fps", 1},
      {"cut", 1, 0, 300000, "", 2},
      {"late and cut", 1, 3200, 300000, "", 2},
  };
  for (const TCase& c : cases) {
    const TScene scene = MakeScene(7);
    std::vector<TTimeSpan> subs;
    std::vector<size_t> truthOf;
    for (size_t i = 0; i < scene.Lines.size(); ++i) {
      auto move = [&](int64_t ms) {
        return std::llround(double(ms) / c.Stretch) + c.ShiftMs + (c.CutAtMs >= 0 && ms >= c.CutAtMs ? 20000 : 0);
      };
      if (c.CutAtMs >= 0 && scene.Lines[i].StartMs >= c.CutAtMs && scene.Lines[i - 1].StartMs < c.CutAtMs) {
        // Lines of the piece the video lacks: nobody says them.
        for (int64_t ms : {2000, 9000, 15000}) {
          subs.push_back({c.CutAtMs + c.ShiftMs + ms, c.CutAtMs + c.ShiftMs + ms + 2500});
          truthOf.push_back(SIZE_MAX);
        }
      }
      subs.push_back({move(scene.Lines[i].StartMs), move(scene.Lines[i].EndMs)});
      truthOf.push_back(i);
    }
    const TSpeechFit fit = FitToSpeech(scene.Speech, FrameMs, subs);
    ASSERT_TRUE(fit.isFitted()) << c.Name << ": " << fit.Error.toStdString() << " prominence " << fit.Prominence << " agreement " << fit.Agreement << " chance " << fit.Chance;
    EXPECT_EQ(fit.RatioText.toStdString(), c.RatioText) << c.Name;
    EXPECT_EQ(fit.Pieces.size(), c.Pieces) << c.Name << ": " << FitSummary(fit).toStdString();
    EXPECT_LE(MedianStartError(fit, subs, scene.Lines, truthOf), 150) << c.Name << " prominence " << fit.Prominence;
  }
}

TEST(SpeechFit, SaysWhatItFoundInWords) {
  const TScene scene = MakeScene(3, 3600000);
  std::vector<TTimeSpan> subs;
  for (const TTimeSpan& line : scene.Lines) {
    const int64_t cut = line.StartMs >= 2470000 ? 20000 : 0;  // a recap of 20 s at 00:41:10
    subs.push_back({std::llround(line.StartMs * 23.976 / 25) - 3210 + cut, std::llround(line.EndMs * 23.976 / 25) - 3210 + cut});
  }
  const TSpeechFit fit = FitToSpeech(scene.Speech, FrameMs, subs);
  ASSERT_TRUE(fit.isFitted()) << fit.Error.toStdString();
  // The split is told where it lands in the video: the first line after it.
  const QString summary = FitSummary(fit);
  EXPECT_TRUE(summary.startsWith(QStringLiteral("Subtitles moved +3.3"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("; 25 \u2192 23.976 fps; 1 split at 00:41:1"))) << summary.toStdString();
}

TEST(SpeechFit, LeavesTheLinesWhenNothingMatches) {
  const TScene scene = MakeScene(11);
  const TScene other = MakeScene(12);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Speech;
    std::vector<TTimeSpan> Subs;
    const char* Error;
  } cases[] = {
      {"silence", std::vector<uint8_t>(60000, 0), scene.Lines, "no speech found in the sound"},
      {"no sound", {}, scene.Lines, "no speech found in the sound"},
      {"another film's lines", scene.Speech, other.Lines, "the speech does not match the subtitles"},
      {"one line", scene.Speech, {scene.Lines[0]}, "too few subtitle lines to fit"},
  };
  for (const TCase& c : cases) {
    const TSpeechFit fit = FitToSpeech(c.Speech, FrameMs, c.Subs);
    EXPECT_EQ(fit.Error.toStdString(), c.Error) << c.Name << " prominence " << fit.Prominence << " agreement " << fit.Agreement << " chance " << fit.Chance;
    for (size_t i = 0; i < c.Subs.size(); ++i) EXPECT_EQ(fit.Map(i, c.Subs[i].StartMs), c.Subs[i].StartMs) << c.Name;
  }
}

TEST(VoiceActivity, FindsBurstsAndIgnoresSteadySound) {
  constexpr int Rate = 16000;
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, 1);
  // 1 s on, 1 s off: a vowel-like mix over room noise; then steady tone and noise only.
  std::vector<int16_t> bursts, steady;
  for (int i = 0; i < Rate * 10; ++i) {
    const bool isOn = (i / Rate) % 2 == 1;
    const double t = double(i) / Rate;
    const double voice = isOn ? 6000 * (std::sin(2 * M_PI * 180 * t) + 0.5 * std::sin(2 * M_PI * 900 * t)) : 0;
    bursts.push_back(int16_t(voice + 60 * noise(random)));
    steady.push_back(int16_t(8000 * std::sin(2 * M_PI * 440 * t) + 2000 * noise(random)));
  }
  TVoiceActivity activity(Rate);
  activity.Add(bursts);
  const std::vector<uint8_t> on = activity.Finish();
  ASSERT_EQ(on.size(), 1000u);
  for (int second = 0; second < 10; ++second) {
    const auto from = on.begin() + second * 100 + 5, to = on.begin() + second * 100 + 95;
    EXPECT_EQ(std::count(from, to, second % 2), 90) << "second " << second;
  }
  TVoiceActivity tone(Rate);
  tone.Add(steady);
  EXPECT_EQ(SpeechShare(tone.Finish()), 0);
}
