#pragma once
// Where people speak in a sound track: an on/off signal in 10 ms frames,
// from the loudness of each frame against the quiet around it.
#include <cstdint>
#include <span>
#include <vector>

class TVoiceActivity {
 public:
  static constexpr int FrameMs = 10;

  explicit TVoiceActivity(int ARate = 16000);
  // The next samples, mono, in order.
  void Add(std::span<const int16_t> ASamples);
  // One byte per frame, 1 where someone speaks, from all that was added.
  std::vector<uint8_t> Finish() const;
  int64_t FrameCount() const { return int64_t(FLevels.size()); }
  // AOther's frames from frame AAt on, in place of what this holds from
  // there (a gap before it counts as quiet): the second half of a sound
  // decoded on its own.
  void Splice(const TVoiceActivity& AOther, int64_t AAt);

 private:
  int FFrameSamples;
  std::vector<float> FLevels;  // dB of each whole frame
  double FSum = 0;             // squares of the frame being filled
  int FFilled = 0;
  float FPrevious = 0;         // last sample, for the high-pass
};

// The share of frames that are on.
double SpeechShare(const std::vector<uint8_t>& ASpeech);
