#pragma once
// How the player and the frame preparer decode a file: a playbin whose video
// goes, upright and in square pixels, to an appsink the caller reads.
#include <gst/gst.h>

#include <QString>

#include <cstdint>
#include <optional>

inline constexpr unsigned PlayFlagVideo = 0x1, PlayFlagAudio = 0x2, PlayFlagSoftVolume = 0x10;

// Points APlaybin at AFile with AFlags and its video into ASink (an appsink
// whose other properties the caller sets).
void SetUpFramePlaybin(GstElement* APlaybin, GstElement* ASink, const QString& AFile, unsigned AFlags);

// How long one frame of APlaybin's video stands, in 100-ns units, from the
// frame rate its video pad negotiated; nothing for a still or unknown rate.
std::optional<uint64_t> VideoFrameDuration(GstElement* APlaybin);
