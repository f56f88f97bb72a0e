// The text tracks of Matroska and WebM files (SubRip, ASS/SSA, WebVTT and
// plain text), read by libavformat's Matroska demuxer over a file we opened
// ourselves, every other track discarded: one pass, video and audio skipped
// without being parsed.
#pragma once

#include "subtitles/uEmbeddedSubs.h"
#include "subtitles/uMp4TextSamples.h"

#include <QString>

#include <cstdint>

#include <vector>

// The bytes every EBML file starts with: the EBML header's element id.
inline constexpr uint8_t EbmlMagic[] = {0x1A, 0x45, 0xDF, 0xA3};

// Whether the file's content is EBML, the format Matroska and WebM are made
// of, whatever its name. False for what cannot be opened or is no regular file.
bool isMatroskaFile(const QString& file);

// How a track's samples carry their text.
enum class TSampleMarkup {
  Plain,     // lines of text as they are
  Tags,      // lines with <i>-style tags and &-entities (SubRip, WebVTT)
  AssEvent,  // an ASS event's fields as Matroska keeps them, ending in Text
};

// The file's text tracks, numbered among themselves in the file's order.
// Raises std::system_error / std::runtime_error naming the file when it
// cannot be opened or is no Matroska file libavformat can read.
std::vector<TEmbeddedTrack> ListMkvTextTracks(const QString& videoFile, const TCancelCheck& isCancelled);

struct TMkvTextTrack {
  TEmbeddedTrack Track;
  TSampleMarkup Markup = TSampleMarkup::Plain;
  std::vector<TTextSample> Samples;  // empty ones left out
};

// The number-th text track and its samples, in the order the file has them.
// A file cut short or damaged gives the samples before the damage. Raises
// std::runtime_error naming the file when it has no such track, when its
// text comes to more than MaxSubFileBytes, or when isCancelled said so, and
// std::system_error when reading the file failed.
TMkvTextTrack ReadMkvTextTrack(const QString& videoFile, int number, const TCancelCheck& isCancelled);
