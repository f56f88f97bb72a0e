#pragma once
// The sound of a video as plain samples, decoded by GStreamer without
// touching its pictures.
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

// Decodes AFile's first sound track to mono signed 16-bit samples at ARate,
// in order, handing each buffer to AChunk on the calling thread (AChunk
// returns false to stop early). Video and text tracks are not decoded.
// ADurationMs, when given, is set to the length of the media (or -1 when it
// cannot be told) before the first chunk is handed over, for progress;
// AFirstMs to the time of the first sample (an AAC track's priming moves it
// a little past 0).
// Returns an empty string when it ran to the end, was stopped by AChunk or
// ACancel; otherwise what went wrong, in words ("no audio stream", ...).
QString DecodePcm(const QString& AFile, const std::function<bool(std::span<const int16_t> ASamples)>& AChunk,
                  const std::atomic<bool>* ACancel = nullptr, int ARate = 16000, int64_t* ADurationMs = nullptr,
                  int64_t* AFirstMs = nullptr);

// The same from AFromMs on (an exact seek first), so that two threads can
// decode the two halves of a long film. AFirstMs, when given, is set to the
// time of the first sample before the first chunk is handed over: the
// halves join where their first samples' times say.
QString DecodePcmFrom(const QString& AFile, int64_t AFromMs,
                      const std::function<bool(std::span<const int16_t> ASamples)>& AChunk,
                      const std::atomic<bool>* ACancel = nullptr, int ARate = 16000, int64_t* AFirstMs = nullptr);
