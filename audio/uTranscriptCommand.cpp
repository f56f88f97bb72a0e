/*
 * Runs the transcribe command: gets the transcript through TranscriptFor, from the cache or
 * freshly made, and prints each line as one JSON object on standard output. Progress and a closing
 * summary go to standard error. A failure gives one line there and exit status 2.
 */
#include "audio/uTranscriptCommand.h"

#include "audio/uTranscriptCache.h"
#include "subtitles/uJsonText.h"
#include "units/uStdoutWrite.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <string>

int RunTranscribeCommand(const QByteArray& AVideo) {
  std::vector<TTranscriptLine> lines;
  bool isCached = false;
  // A long film takes minutes: every tenth done is said on standard error.
  const QByteArray shown = QFile::decodeName(AVideo).toLocal8Bit();
  int64_t saidTenths = 0;
  // Prints only when the tenth grows: 125000 of 600000 ms gives 2, shown as "20 %". An unknown
  // length prints nothing, and the tenth stops at 10.
  const auto progress = [&](int64_t ADoneMs, int64_t ALengthMs) {
    if (ALengthMs <= 0) return;
    const int64_t tenths = std::min<int64_t>(10, ADoneMs * 10 / ALengthMs);
    if (tenths <= saidTenths) return;
    saidTenths = tenths;
    std::fprintf(stderr, "quennel: %s: transcribing, %d %%\n", shown.constData(), int(tenths * 10));
    std::fflush(stderr);
  };
  // No cancel flag: the command runs to the end.
  QString error = TranscriptFor(AVideo, lines, nullptr, progress, &isCached);
  if (!error.isEmpty()) {
    error = QFile::decodeName(AVideo) + QStringLiteral(": ") + error;
    // Newlines become spaces so the error stays on one line.
    std::fprintf(stderr, "quennel: %s\n", error.replace(u'\n', u' ').toLocal8Bit().constData());
    return 2;
  }
  std::string out;
  for (const TTranscriptLine& line : lines) {
    out += "{\"start_ms\":" + std::to_string(line.StartMs) + ",\"end_ms\":" + std::to_string(line.EndMs) + ",\"text\":";
    AppendJsonString(out, line.Text);
    out += "}\n";
  }
  if (const std::string failure = WriteStdout(out); !failure.empty()) {
    std::fprintf(stderr, "quennel: %s\n", failure.c_str());
    return 2;
  }
  std::fprintf(stderr, "quennel: %s: %s, %zu lines\n", shown.constData(),
               isCached ? "transcript from the cache" : "transcribed", lines.size());
  return 0;
}
