#pragma once
// The length of a medium as its samples say. A fragmented MP4 carries its
// samples in fragments after the header, and the header's duration may be a
// guess written before recording ended; GStreamer reports that guess, so the
// player asks here. MP4 and MOV files are read by the checked box reader,
// other containers by the container library.
#include <QString>
#include <cstdint>
#include <optional>

// The latest end of its video and audio streams in 100-ns units; nothing when
// the file cannot be read or says nothing about them.
std::optional<uint64_t> MediaDuration(const QString& AFile);
