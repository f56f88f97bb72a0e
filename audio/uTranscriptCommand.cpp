#include "audio/uTranscriptCommand.h"

#include "audio/uTranscriptCache.h"
#include "subtitles/uJsonText.h"

#include <QFile>

#include <cstdio>
#include <string>

int RunTranscribeCommand(const QByteArray& AVideo) {
  std::vector<TTranscriptLine> lines;
  bool isCached = false;
  QString error = TranscriptFor(AVideo, lines, nullptr, {}, &isCached);
  if (!error.isEmpty()) {
    error = QFile::decodeName(AVideo) + QStringLiteral(": ") + error;
    std::fprintf(stderr, "quennel: %s\n", error.replace(u'\n', u' ').toLocal8Bit().constData());
    return 2;
  }
  std::string out;
  for (const TTranscriptLine& line : lines) {
    out += "{\"start_ms\":" + std::to_string(line.StartMs) + ",\"end_ms\":" + std::to_string(line.EndMs) + ",\"text\":";
    AppendJsonString(out, line.Text);
    out += "}\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) return 2;
  std::fprintf(stderr, "quennel: %s: %s, %zu lines\n", QFile::decodeName(AVideo).toLocal8Bit().constData(),
               isCached ? "transcript from the cache" : "transcribed", lines.size());
  return 0;
}
