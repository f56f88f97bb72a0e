#pragma once
// The length of an MP4 or MOV file read with the checked box reader: no
// demuxer builds its sample index from claims that the file's bytes do not
// back.
#include "units/uMp4Boxes.h"

#include <cstdint>
#include <optional>

// Whether the file starts as an MP4 or MOV does.
bool isMp4File(TMp4File& AFile);

// The latest end of its video and audio tracks in 100-ns units: the edit
// list or the header for a whole file, the runs of samples in its fragments
// for a fragmented one. Nothing when it has no such track, says nothing about
// their length, or its fragments claim more samples than its bytes hold.
// Raises std::runtime_error when it has more boxes than any video.
std::optional<uint64_t> Mp4Duration(TMp4File& AFile);
