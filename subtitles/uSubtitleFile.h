// Reading subtitles from wherever the user has them: a subtitle file in any
// of the formats and encodings the engine reads, or a video with its
// subtitles beside it or inside it. Everything ends as the same entry list
// the index and the search work on.
#pragma once

#include "subtitles/uQuennelUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What was read and where from.
struct TSubtitleText {
  TSrtLists Entries;
  QString Source;    // the file read, or "video.mkv, track 2 (eng)"
  QString Format;    // "SRT", "WebVTT", "ASS", "embedded mov_text", ...
  QString Encoding;  // how the bytes were decoded: "WINDOWS-1251 (detected)"
};

// Reads a subtitle file: WebVTT when it starts with "WEBVTT", ASS/SSA when it
// has a [Script Info] or [Events] section, else by its extension (.vtt, .ass,
// .ssa), else SRT. A non-empty encodingName overrides the detected encoding.
// Raises std::system_error when the file cannot be read and
// std::runtime_error when it is not a regular file, is larger than
// MaxSubFileBytes, cannot be indexed or the encoding is unknown; all name the
// file.
TSubtitleText ReadSubtitleFile(const QString& fileName, const QByteArray& encodingName = {});

// Raises std::system_error naming the file when it cannot be looked at, and
// std::runtime_error naming it when it is not a regular file (a FIFO, a
// device): the one rule for every file the readers open.
void RequireRegularFile(const QString& fileName);

// The subtitle file extensions the program opens, with the dot (".srt").
const QStringList& SubtitleFileExts();
// The video file extensions the program opens, with the dot (".mp4").
const QStringList& VideoFileExts();

// An entry's lines joined by a line feed, without the line ends after the
// last (the entry list ends every line with CR LF).
QString EntryText(const QString& subStr);
