// Lines as video clips: each on its own, or all of them in order in one
// supercut. Plain synchronous calls for a worker thread; each returns an
// empty text when done, else what went wrong in one line ("cancelled" when
// CANCEL was set). A file is written under a temporary name and moved into
// place once complete: a cancelled or failed call leaves no part of one.
#pragma once

#include "export/uMediaCut.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct TClipLine {
  QString Video;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
};

struct TClipSettings {
  int64_t PadMs = CutDefaultPadMs;  // added on both sides of every line
  int64_t FadeMs = 0;               // a supercut's fade in and out of each line; 0: none
};

// The supercut's fade when one is wanted.
inline constexpr int64_t ClipDefaultFadeMs = 200;

// Told after each line, on the calling thread: lines done, lines in all.
using TClipProgress = std::function<void(int done, int total)>;

// Writes the line of VIDEO from startMs - padMs to endMs + padMs as OUTMP4
// (H.264 and AAC), re-encoded so that it begins with the frame on screen at
// its start and lasts exactly as long; its times begin at 0.
QString CutClip(const QString& video, int64_t startMs, int64_t endMs, int64_t padMs, const QString& outMp4,
                const std::atomic<bool>* cancel = nullptr);

// Writes every line, each cut exactly and padded, one after another in OUTMP4,
// fading each in and out when settings.FadeMs says so. The first line decides
// the size and frame rate; the others are scaled to it.
QString MakeSupercut(const std::vector<TClipLine>& lines, const QString& outMp4, const TClipSettings& settings,
                     const TClipProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// "007 Talk 00-12-34.mp4": the line's number among NUMBERWIDTH digits at
// least, the video's name, the line's start.
QString ClipFileName(int number, const TClipLine& line, int numberWidth = 3);

// Writes each line as its own clip into DIR, named by ClipFileName; WRITTEN
// gets each file's path as it is done. Stops at the first error: the clips
// written until then stay.
QString ExportClips(const std::vector<TClipLine>& lines, const QString& dir, int64_t padMs,
                    const TClipProgress& progress = {}, const std::atomic<bool>* cancel = nullptr,
                    QStringList* written = nullptr);

// What a clip export from the window did: files written, the first error.
struct TClipJobResult {
  int Written = 0;
  QString Error;  // empty when everything was written; "cancelled" after a cancel
};
