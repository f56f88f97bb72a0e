// Feeds arbitrary bytes to the MP4 text-track reader as a file: listing and
// reading every track it lists, with no demuxer behind it. A refusal is
// fine; memory or time out of proportion to the input is the finding.
#include "FuzzCommon.h"

#include "subtitles/uMp4TextSamples.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMemoryFile file;
  file.Write(data, size);
  const std::optional<std::vector<TEmbeddedTrack>> tracks = ListMp4TextTracks(file.Path);
  if (!tracks) return 0;
  for (size_t i = 0; i < tracks->size(); ++i) {
    Require((*tracks)[i].Number == int(i));
    try {
      const std::optional<TMp4TextTrack> track = ReadMp4TextTrack(file.Path, int(i));
      if (!track) continue;
      // Every sample has its own entry in a table of the file: the 4-bit
      // compact sizes hold two in a byte.
      Require(track->Samples.size() <= 2 * size);
      for (const TTextSample& sample : track->Samples) Require(sample.Start <= sample.End);
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
