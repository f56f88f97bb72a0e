/*
 * Finds where people speak in a video's sound and fits subtitle entries to it, then retimes them
 * and writes them as SRT. FindSpeech decodes 16 kHz mono into a TVoiceActivity. A long sound is
 * decoded as two halves on two threads and spliced back together. FitSubtitlesToSpeech passes the
 * speech frames and entry spans to FitToSpeech. RetimedEntries maps each start and end through the
 * fit, and SrtFileBytes numbers the entries from 1 with CRLF line ends.
 */
#include "audio/uSpeechSync.h"

#include "audio/uAudioPcm.h"
#include "audio/uVoiceActivity.h"
#include "subtitles/uSubtitleFile.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int Rate = 16000;

// For example, 3723004 ms gives 01:02:03,004.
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

namespace {

// Sound long enough to decode as two halves on two threads: a seek and a
// second pipeline cost far less than a minute of sound.
constexpr int64_t ShortestSplitMs = 10 * 60 * 1000;

// The speech of AVideo's sound; its second half decoded on a thread of its
// own when the sound is long and there is a second core.
QString FindSpeech(const QString& AVideo, TVoiceActivity& AActivity, const std::atomic<bool>* ACancel,
                   const std::function<void(double)>& AProgress) {
  TVoiceActivity second(Rate);
  std::thread secondThread;
  std::atomic<bool> stopSecond = false;
  // Told by the second half's thread after each piece and once at its end.
  std::mutex secondLock;
  std::condition_variable secondChanged;
  bool isSecondDone = false;
  std::atomic<int64_t> decodedSecond = 0;
  QString secondError;
  // halfMs is -1 until the first piece and 0 when the sound is not split. firstFromMs and
  // secondFromMs are where each pipeline really began. told is the sample count at the last
  // report.
  int64_t secondFromMs = -1, firstFromMs = 0, durationMs = -1, halfMs = -1, decoded = 0, told = 0;
  auto progress = [&] {
    if (!AProgress || durationMs <= 0) return;
    const int64_t all = decoded + decodedSecond;
    // Reports at most once per five seconds of sound (80000 samples), capped at 0.99 so that 1
    // comes only once the fit is done.
    if (all - told < Rate * 5) return;
    told = all;
    AProgress(std::min(0.99, double(all) * 1000 / Rate / double(durationMs)));
  };
  const QString error = DecodePcm(
      AVideo,
      [&](std::span<const int16_t> samples) {
        // The split is decided once, at the first piece of the first pipeline.
        if (halfMs < 0) {
          halfMs = 0;
          // For example, 90 minutes on two cores gives halfMs of 45 minutes. Under 10 minutes, or
          // on one core, the first pipeline decodes everything.
          if (durationMs >= ShortestSplitMs && std::thread::hardware_concurrency() >= 2) {
            halfMs = durationMs / 2;
            secondThread = std::thread([&] {
              secondError = DecodePcmFrom(
                  AVideo, halfMs,
                  [&](std::span<const int16_t> rest) {
                    second.Add(rest);
                    decodedSecond += int64_t(rest.size());
                    secondChanged.notify_one();
                    return !(ACancel && ACancel->load());
                  },
                  &stopSecond, Rate, &secondFromMs);
              {
                std::lock_guard lock(secondLock);
                isSecondDone = true;
              }
              secondChanged.notify_one();
            });
          }
        }
        // The second pipeline's stop flag, so cancelling reaches both threads.
        if (ACancel && ACancel->load()) stopSecond = true;
        AActivity.Add(samples);
        decoded += int64_t(samples.size());
        progress();
        // The first half ends where the second begins.
        return halfMs <= 0 || decoded < (halfMs - firstFromMs) * Rate / 1000;
      },
      ACancel, Rate, &durationMs, &firstFromMs);
  if (secondThread.joinable()) {
    // After a failure in the first half there is no use in waiting for the whole second half.
    if (!error.isEmpty()) stopSecond = true;
    std::unique_lock lock(secondLock);
    // Piece notices are sent without the lock and may be missed; they only drive progress.
    // isSecondDone is set under the lock, so the final wake-up is never lost.
    while (!isSecondDone) {
      secondChanged.wait(lock);
      lock.unlock();
      progress();
      lock.lock();
    }
    lock.unlock();
    secondThread.join();
  }
  if (!error.isEmpty() || (ACancel && ACancel->load())) return error;
  if (halfMs > 0) {
    // A sound the second pipeline could not seek in is decoded whole instead.
    if (!secondError.isEmpty()) {
      // Drops the first half's frames before decoding from the start.
      AActivity = TVoiceActivity(Rate);
      return DecodePcm(
          AVideo,
          [&](std::span<const int16_t> samples) {
            AActivity.Add(samples);
            return true;
          },
          ACancel, Rate);
    }
    // The second half's frames join at its start offset from the first pipeline's start. Adding
    // half a frame before dividing rounds that offset to the nearest frame.
    AActivity.Splice(second, (secondFromMs - firstFromMs + TVoiceActivity::FrameMs / 2) / TVoiceActivity::FrameMs);
  }
  return {};
}

}  // namespace

TSpeechFit FitSubtitlesToSpeech(const QString& AVideo, const TSrtLists& AEntries, const std::atomic<bool>* ACancel,
                                const std::function<void(double)>& AProgress) {
  TVoiceActivity activity(Rate);
  const QString error = FindSpeech(AVideo, activity, ACancel, AProgress);
  TSpeechFit fit;
  // Checked before the error, so a cancelled run says "cancelled" whatever DecodePcm returned.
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
  // An unfitted result leaves every time as it was.
  if (!AFit.isFitted()) return retimed;
  for (size_t i = 0; i < retimed.size(); ++i) {
    // Map never returns below 0, so the cast back to unsigned cannot wrap.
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
    // Line breaks inside an entry take the same CRLF as the rest of the file.
    text.replace("\n", "\r\n");
    out += QByteArray::number(++number) + "\r\n" + SrtTime(e.Time0) + " --> " + SrtTime(e.Time1) + "\r\n" + text +
           "\r\n\r\n";
  }
  return out;
}
