// The timed-text tracks of an MP4, listed from its movie box and read straight
// from where its sample table says their samples are: the video and audio
// are never read, and every count is checked against the bytes behind it.
#pragma once

#include "subtitles/uEmbeddedSubs.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct TTextSample {
  uint64_t Start;  // ms
  uint64_t End;    // ms
  QString Text;
};

// The text tracks, or nothing when the file is not an MP4-family file whose
// text tracks are all timed text; then the caller demuxes it.
std::optional<std::vector<TEmbeddedTrack>> ListMp4TextTracks(const QString& videoFile);

struct TMp4TextTrack {
  TEmbeddedTrack Track;
  std::vector<TTextSample> Samples;
};

// The number-th text track (counting as the track list does) and its samples,
// or nothing when the file is not an MP4-family file whose text tracks are all
// timed text with a sample table at hand; then the caller demuxes it. Raises
// std::runtime_error naming the file when its tables (or its fragments')
// claim more than the file holds: no demuxer gets to believe them.
std::optional<TMp4TextTrack> ReadMp4TextTrack(const QString& videoFile, int number);
