#include "audio/uVoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace {

// Loudness is judged per half minute: a film's quiet scenes and loud ones
// each have their own floor.
constexpr int BlockFrames = 3000;
// Digital silence counts as a quiet room, so the threshold stays sensible.
constexpr float QuietestDb = -70;
// Less spread than this between a block's quiet and loud frames: a steady
// hum, tone or noise, nobody speaking.
constexpr float MinSpreadDb = 12;
// Pauses between words and syllables belong to the speech; lone clicks do not.
constexpr int BridgeFrames = 25;
constexpr int ShortestFrames = 8;

float Percentile(std::vector<float> values, double share) {
  if (values.empty()) return QuietestDb;
  const size_t at = std::min(values.size() - 1, size_t(share * double(values.size())));
  std::nth_element(values.begin(), values.begin() + long(at), values.end());
  return values[at];
}

}  // namespace

TVoiceActivity::TVoiceActivity(int ARate) : FFrameSamples(std::max(1, ARate * FrameMs / 1000)) {}

void TVoiceActivity::Add(std::span<const int16_t> ASamples) {
  for (const int16_t s : ASamples) {
    // A first-order high-pass: hum and rumble carry energy but no words.
    const float x = float(s) - 0.95f * FPrevious;
    FPrevious = float(s);
    FSum += double(x) * x;
    if (++FFilled == FFrameSamples) {
      const double mean = FSum / FFrameSamples / (32768.0 * 32768.0);
      FLevels.push_back(std::max(QuietestDb, float(10 * std::log10(mean + 1e-12))));
      FSum = 0;
      FFilled = 0;
    }
  }
}

void TVoiceActivity::Splice(const TVoiceActivity& AOther, int64_t AAt) {
  FLevels.resize(size_t(std::max<int64_t>(0, AAt)), QuietestDb);
  FLevels.insert(FLevels.end(), AOther.FLevels.begin(), AOther.FLevels.end());
}

std::vector<uint8_t> TVoiceActivity::Finish() const {
  const size_t n = FLevels.size();
  std::vector<uint8_t> speech(n, 0);
  if (n == 0) return speech;
  const float peak = Percentile(FLevels, 0.97);
  for (size_t from = 0; from < n; from += BlockFrames) {
    const size_t to = std::min(n, from + BlockFrames);
    const std::vector<float> block(FLevels.begin() + long(from), FLevels.begin() + long(to));
    const float floor = Percentile(block, 0.1);
    const float top = std::max(peak, Percentile(block, 0.97));
    if (top - floor < MinSpreadDb) continue;
    const float threshold = floor + 0.45f * (top - floor);
    for (size_t i = from; i < to; ++i) speech[i] = FLevels[i] > threshold;
  }
  // Bridge short pauses, then drop what is still too short to be a word.
  size_t lastOn = SIZE_MAX;
  for (size_t i = 0; i < n; ++i) {
    if (!speech[i]) continue;
    if (lastOn != SIZE_MAX && i - lastOn > 1 && i - lastOn <= BridgeFrames)
      std::fill(speech.begin() + long(lastOn), speech.begin() + long(i), 1);
    lastOn = i;
  }
  for (size_t i = 0; i < n;) {
    if (!speech[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < n && speech[end]) ++end;
    if (end - i < ShortestFrames) std::fill(speech.begin() + long(i), speech.begin() + long(end), 0);
    i = end;
  }
  return speech;
}

double SpeechShare(const std::vector<uint8_t>& ASpeech) {
  if (ASpeech.empty()) return 0;
  return double(std::count(ASpeech.begin(), ASpeech.end(), 1)) / double(ASpeech.size());
}
