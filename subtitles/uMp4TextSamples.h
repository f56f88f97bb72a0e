// The samples of an MP4 timed-text track, read straight from where the
// file's sample table says they are: the video and audio are never read.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct TTextSample {
  uint64_t Start;  // ms
  uint64_t End;    // ms
  QString Text;
};

// The samples of the number-th text track (counting as the track list does),
// or nothing when the file is not an MP4-family file whose text tracks are
// all timed text with a sample table at hand; then the caller demuxes it.
std::optional<std::vector<TTextSample>> ReadMp4TextSamples(const QString& videoFile, int number);
