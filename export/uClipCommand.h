// quennel --search TEXT PATH... --export-clips DIR | --supercut OUT.mp4
// [--padding MS] [--fade MS]: the library's hits as clips or one supercut.
#pragma once

#include "export/uMediaCut.h"
#include "library/uLibrarySearchCommand.h"

#include <QString>

struct TClipCommandOptions {
  QString ClipsDir;   // empty: no clips
  QString Supercut;   // empty: no supercut
  int64_t PadMs = CutDefaultPadMs;
  int64_t FadeMs = 0;
};

// The exit status: 0 something was written (each file's path on standard
// output), 1 nothing matched, 2 an error (one line on standard error).
int RunClipCommand(TLibrarySearchOptions search, const TClipCommandOptions& clips);
