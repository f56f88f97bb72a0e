// A line's sound as MP3 and a frame as JPEG, for cards. Plain synchronous
// calls, made from a worker thread; each returns an empty text when the file
// was written, else what went wrong in one line ("cancelled" when CANCEL
// was set). A cancelled or failed call leaves no file behind.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

// The padding a line's sound and clip get on each side by default.
inline constexpr int64_t CutDefaultPadMs = 250;

// The widest picture a card gets.
inline constexpr int CutFrameMaxWidth = 640;

// Writes the sound of VIDEO from startMs - padMs to endMs + padMs (the start
// kept at 0 or later) to OUTMP3, cut to the sample: decoded, it lasts
// endMs - startMs + 2 * padMs, plus less than one MP3 frame (24 ms) that the
// encoder rounds up to. 48 kHz stereo, variable bit rate with a Xing header.
QString CutLineAudio(const QString& video, int64_t startMs, int64_t endMs, int64_t padMs, const QString& outMp3,
                     const std::atomic<bool>* cancel = nullptr);

// Writes the frame of VIDEO on screen at atMs to OUTJPEG, upright, at its
// display aspect, scaled down to at most maxWidth pixels wide (never up).
QString GrabFrameJpeg(const QString& video, int64_t atMs, const QString& outJpeg,
                      const std::atomic<bool>* cancel = nullptr, int maxWidth = CutFrameMaxWidth);
