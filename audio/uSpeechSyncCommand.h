#pragma once
// quennel --sync VIDEO [--subs FILE] [-o OUT.srt]: the video's subtitles (or
// FILE's) fitted to its speech, as SRT on standard output or in OUT; what was
// found on standard error. Exit 0, or 2 with one line when it cannot read
// something or finds no speech to fit to.
#include <QString>

struct TSpeechSyncOptions {
  QString Video;
  QString Subs;    // empty: the video's own, as the window would pick them
  QString Output;  // empty: standard output
};

int RunSpeechSyncCommand(const TSpeechSyncOptions& AOptions);
