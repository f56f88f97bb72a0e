// Text subtitle tracks inside a video file (MP4 timed text, Matroska SRT,
// ASS and WebVTT tracks), read without decoding or playing anything: MP4 and
// Matroska by readers that skip the video and audio, other containers by a
// demuxing pipeline of their own. Only regular files are looked into.
#pragma once

#include "subtitles/uSubtitleFile.h"

#include <QString>

#include <functional>
#include <vector>

// Asked now and then during a long read; true ends the read at once.
using TCancelCheck = std::function<bool()>;

struct TEmbeddedTrack {
  int Number = 0;    // among the video's text tracks, from 0, in the demuxer's order
  QString Language;  // the track's language tag, or empty
  QString Title;     // the track's title, or empty
  QString Codec;     // what the container calls its format ("Timed Text", "SubRip")
};

// The video's text tracks; empty for a file that has none or that the media
// framework cannot open, or when isCancelled said so.
std::vector<TEmbeddedTrack> ListEmbeddedTracks(const QString& videoFile, const TCancelCheck& isCancelled = {});

// Reads one text track into entries. Raises std::runtime_error naming the file
// when it cannot be read or has no such track, or when the track cannot be
// indexed, or when isCancelled said so.
TSubtitleText ReadEmbeddedTrack(const QString& videoFile, int number, const TCancelCheck& isCancelled = {});
