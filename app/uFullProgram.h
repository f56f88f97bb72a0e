// The full program (the window, the player, the sound and export modes, and
// the readers of tracks inside videos) is a module of its own, loaded only
// by the command lines that need it: its libraries take longer to load than
// a library search takes to run. The module gives this one table.
#pragma once

#include "audio/uTranscriber.h"
#include "subtitles/uEmbeddedSubs.h"
#include "subtitles/uMkvTextTracks.h"

// The symbol the module exports, and its file (found on the program's run path).
#define QUENNEL_FULL_PROGRAM_SYMBOL "quennel_full_program"
#define QUENNEL_FULL_PROGRAM_FILE "libquennel_full.so"

struct TFullProgram {
  // The program's whole run for any command line, as main would.
  int (*Main)(int argc, char** argv);
  // What the library search reaches only for videos without subtitle files
  // or with a Matroska container, and for transcripts.
  decltype(&ListEmbeddedTracks) ListEmbedded;
  decltype(&ReadEmbeddedTrack) ReadEmbedded;
  decltype(&isMatroskaFile) isMatroska;
  decltype(&ListMkvTextTracks) ListMkv;
  decltype(&TranscribeFile) Transcribe;
};
