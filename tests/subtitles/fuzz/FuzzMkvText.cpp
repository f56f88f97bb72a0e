// Feeds arbitrary bytes to the Matroska text-track reader as a file: listing
// and reading every track it lists. A refusal is fine; a crash, or memory or
// time out of proportion to the input, is the finding.
#include "FuzzCommon.h"

#include "subtitles/uEmbeddedSubs.h"

#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Only EBML reaches that reader: anything else would go to GStreamer.
  if (size < 4 || std::memcmp(data, "\x1A\x45\xDF\xA3", 4) != 0) return 0;
  static TMemoryFile file;
  file.Write(data, size);
  const std::vector<TEmbeddedTrack> tracks = ListEmbeddedTracks(file.Path);
  for (size_t i = 0; i < tracks.size(); ++i) {
    Require(tracks[i].Number == int(i));
    try {
      CheckEntries(ReadEmbeddedTrack(file.Path, int(i)).Entries);
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
