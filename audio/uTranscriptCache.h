#pragma once
// Transcripts kept under $XDG_CACHE_HOME/quennel/transcripts/, one SRT file
// per video, so a video is transcribed once. The name comes from the
// video's path, size and time: a changed or moved video is transcribed anew.
#include "audio/uTranscriber.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The cache folder.
QString TranscriptCacheDir();

// Where AVideo's transcript is or would be kept (the video's path as the file
// system has it: bytes); empty when the video cannot be looked at.
QString TranscriptCachePath(const QByteArray& AVideo);
QString TranscriptCachePath(const QString& AVideo);

// Whether AFile is a transcript of the cache (a subtitle file the library
// or the window got from it).
bool isTranscriptCacheFile(const QString& AFile);

// Writes ALines as AVideo's transcript: to a temporary file renamed over the
// cache file once whole, so a transcription that is killed or fails leaves
// no half transcript behind. Returns an empty string, else why not.
QString WriteTranscriptCache(const QByteArray& AVideo, const std::vector<TTranscriptLine>& ALines);

// AVideo's transcript: from the cache when it is there, else transcribed
// (TranscribeFile) and kept in the cache. AisCached, when given, says
// which. Returns an empty string, else why there is none.
QString TranscriptFor(const QByteArray& AVideo, std::vector<TTranscriptLine>& ALines,
                      const std::atomic<bool>* ACancel = nullptr,
                      const std::function<void(int64_t ADoneMs, int64_t ALengthMs)>& AProgress = {},
                      bool* AisCached = nullptr);

// The SRT text of ALines.
QByteArray TranscriptSrt(const std::vector<TTranscriptLine>& ALines);

// What the menu and the panel call a transcript.
inline constexpr const char* TranscriptLabel = "Transcript, automatic, English";
