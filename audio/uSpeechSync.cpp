#include "audio/uSpeechSync.h"

#include "audio/uAudioPcm.h"
#include "audio/uVoiceActivity.h"
#include "subtitles/uSubtitleFile.h"

namespace {

constexpr int Rate = 16000;

QByteArray SrtTime(uint64_t ms) {
  return QStringLiteral("%1:%2:%3,%4")
      .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
      .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms % 1000, 3, 10, QLatin1Char('0'))
      .toLatin1();
}

}  // namespace

std::vector<TTimeSpan> EntrySpans(const TSrtLists& AEntries) {
  std::vector<TTimeSpan> spans;
  spans.reserve(AEntries.size());
  for (const TSrtList& e : AEntries) spans.push_back({int64_t(e.Time0), int64_t(e.Time1)});
  return spans;
}

TSpeechFit FitSubtitlesToSpeech(const QString& AVideo, const TSrtLists& AEntries, const std::atomic<bool>* ACancel,
                                const std::function<void(double)>& AProgress) {
  TVoiceActivity activity(Rate);
  int64_t durationMs = -1, decoded = 0, told = 0;
  const QString error = DecodePcm(
      AVideo,
      [&](std::span<const int16_t> samples) {
        activity.Add(samples);
        decoded += int64_t(samples.size());
        // Decoding is nearly all of the time; told every few seconds of sound.
        if (AProgress && durationMs > 0 && decoded - told >= Rate * 5) {
          told = decoded;
          AProgress(std::min(0.99, double(decoded) * 1000 / Rate / double(durationMs)));
        }
        return true;
      },
      ACancel, Rate, &durationMs);
  TSpeechFit fit;
  if (ACancel && ACancel->load()) {
    fit.Error = QStringLiteral("cancelled");
    return fit;
  }
  if (!error.isEmpty()) {
    fit.Error = QStringLiteral("cannot read the sound: ") + error;
    return fit;
  }
  fit = FitToSpeech(activity.Finish(), TVoiceActivity::FrameMs, EntrySpans(AEntries));
  if (AProgress) AProgress(1);
  return fit;
}

TSrtLists RetimedEntries(const TSrtLists& AEntries, const TSpeechFit& AFit) {
  TSrtLists retimed = AEntries;
  if (!AFit.isFitted()) return retimed;
  for (size_t i = 0; i < retimed.size(); ++i) {
    retimed[i].Time0 = uint64_t(AFit.Map(i, int64_t(AEntries[i].Time0)));
    retimed[i].Time1 = uint64_t(AFit.Map(i, int64_t(AEntries[i].Time1)));
  }
  return retimed;
}

QByteArray SrtFileBytes(const TSrtLists& AEntries) {
  QByteArray out;
  int number = 0;
  for (const TSrtList& e : AEntries) {
    QByteArray text = EntryText(e.SubStr).toUtf8();
    text.replace("\n", "\r\n");
    out += QByteArray::number(++number) + "\r\n" + SrtTime(e.Time0) + " --> " + SrtTime(e.Time1) + "\r\n" + text +
           "\r\n\r\n";
  }
  return out;
}
