#pragma once
// quennel --transcribe VIDEO: the video's speech as JSON Lines
// {"start_ms","end_ms","text"} on standard output, like --cues.
#include <QByteArray>

// The exit status: 0 done, 2 with one line on standard error when the video
// cannot be read or the speech model is missing.
int RunTranscribeCommand(const QByteArray& AVideo);
