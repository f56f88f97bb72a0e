/*
 * Prints where a phrase is heard in each video's speech. The text is normalised and the speech
 * model found once; then each video gets a new spotter, is decoded into it, and its sorted hits
 * are written, plain or JSON, before the next video starts. A missing model, an unknown word or a
 * failed write ends everything with -1; a video that cannot be decoded is only reported and
 * skipped.
 */
#include "audio/uHeardCommand.h"

#include "audio/uAudioPcm.h"
#include "audio/uHeardSearch.h"
#include "subtitles/uJsonText.h"
#include "units/uStdoutWrite.h"

#include <QFile>

#include <cstdio>
#include <string>

namespace {

void Say(QString AMessage) {
  // Newlines become spaces so each message stays on one line of standard error.
  std::fprintf(stderr, "quennel: %s\n", AMessage.replace(u'\n', u' ').toLocal8Bit().constData());
}

// A path on one line of plain output: control characters as \xNN.
void AppendPlainPath(std::string& AOut, const QByteArray& APath) {
  for (const char c : APath) {
    // A backslash is doubled, so an escaped byte such as a tab, written \x09, cannot be confused
    // with a name holding those four characters.
    if (uchar(c) < 0x20 || c == 0x7f || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, c == '\\' ? "\\\\" : "\\x%02x", unsigned(uchar(c)));
      AOut += escaped;
    } else {
      AOut += c;
    }
  }
}

void AppendHit(std::string& AOut, const QByteArray& AVideo, const THeardHit& AHit, bool AisJson) {
  if (AisJson) {
    AOut += "{\"path\":";
    AppendJsonString(AOut, QFile::decodeName(AVideo));
    AOut += ",\"start_ms\":" + std::to_string(AHit.StartMs) + ",\"end_ms\":" + std::to_string(AHit.EndMs) + ",\"text\":";
    AppendJsonString(AOut, AHit.Phrase);
    char confidence[32];
    std::snprintf(confidence, sizeof confidence, "%.2f", AHit.Confidence);
    AOut += ",\"source\":\"heard\",\"confidence\":" + std::string(confidence) + "}\n";
    return;
  }
  AppendPlainPath(AOut, AVideo);
  const int64_t ms = AHit.StartMs;
  char time[64];
  // For 3723004 ms: 3723004/3600000 is 1 hour, 3723004/60000 is 62, mod 60 is 2 minutes, 3723 mod
  // 60 is 3 seconds, and 4 ms remain, giving 01:02:03.004.
  std::snprintf(time, sizeof time, "\t%02lld:%02lld:%02lld.%03lld\t[heard %.2f] ", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000), AHit.Confidence);
  AOut += time;
  AOut += AHit.Phrase.toStdString() + '\n';
}

}  // namespace

int64_t PrintHeardHits(const QString& AText, const QList<QByteArray>& AVideos, bool AisJson) {
  const QString phrase = HeardPhrase(AText);
  if (phrase.isEmpty()) {
    Say(QStringLiteral("--heard: \"%1\" has no words to listen for").arg(AText));
    return -1;
  }
  const std::optional<TPocketModel> model = FindPocketModel();
  if (!model) {
    Say(QStringLiteral("--heard: install %1 to search the speech").arg(QLatin1String(PocketModelPackage)));
    return -1;
  }
  int64_t count = 0;
  for (const QByteArray& video : AVideos) {
    QString error;
    // A fresh spotter per video, so no kept sound, judged candidates or hits carry over from the
    // previous video.
    std::unique_ptr<THeardSpotter> spotter = THeardSpotter::New(*model, {phrase}, error);
    if (!spotter) {
      Say(QStringLiteral("--heard: ") + error);
      return -1;
    }
    error = DecodePcm(QFile::decodeName(video), [&](std::span<const int16_t> ASamples) {
      spotter->Feed(ASamples);
      return true;
    });
    if (!error.isEmpty()) {
      Say(QFile::decodeName(video) + QStringLiteral(": ") + error);
      // The hits already counted and printed for earlier videos stand.
      continue;
    }
    spotter->Finish();
    std::string out;
    for (const THeardHit& hit : spotter->TakeHits()) {
      AppendHit(out, video, hit, AisJson);
      ++count;
    }
    // Each video's hits go out as soon as it is done, rather than after all videos.
    if (const std::string failure = WriteStdout(out); !failure.empty()) {
      Say(QString::fromLocal8Bit(failure));
      return -1;
    }
  }
  return count;
}
