#pragma once
// The length of a medium as its samples say, read by the container library.
// A fragmented MP4 carries its samples in fragments after the header, and the
// header's duration may be a guess written before recording ended; GStreamer
// reports that guess, so the player asks here.
#include <QString>
#include <cstdint>
#include <optional>

// The latest end of its video and audio streams in 100-ns units; nothing when
// the file cannot be read or says nothing about them.
std::optional<uint64_t> MediaDuration(const QString& AFile);
