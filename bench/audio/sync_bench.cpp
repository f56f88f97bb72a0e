// Subtitles of a two-hour film fitted to its speech, next to decoding the
// film's sound alone in the same run (the floor under any fit) and ffmpeg
// decoding the same sound.
//   audio_bench FIXTURES_DIR [WORK_DIR]
// The film is speech.mp4 looped to two hours (its H.264 video copied, its
// sound as AAC at 48 kHz in stereo); its subtitles are the looped true lines, 2.5 s late
// and, from the middle on, timed for a version with 20 s more.
#include "audio/uAudioPcm.h"
#include "audio/uSpeechSync.h"
#include "audio/uVoiceActivity.h"
#include "bench/common/BenchUtil.h"
#include "subtitles/uSubtitleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>

namespace {

// Two hours is 7200000 ms; the subtitles change their offset at the middle, 3600000 ms.
constexpr int64_t FilmMs = 2 * 3600 * 1000;
constexpr int64_t CutAtMs = FilmMs / 2;

// User plus system CPU time of the whole process, counting all its threads.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TTimed {
  double Wall, Cpu;
};

// CPU time is read before the wall timer starts, so both spans cover the same work.
template <typename F>
TTimed Time(F&& AWork) {
  QElapsedTimer timer;
  const double cpu = CpuSeconds();
  timer.start();
  AWork();
  return {double(timer.nsecsElapsed()) / 1e9, CpuSeconds() - cpu};
}

// Waits with no time limit; true only when the program started, exited normally and returned 0.
bool Run(const QString& AProgram, const QStringList& AArgs) {
  QProcess process;
  process.start(AProgram, AArgs);
  return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: audio_bench FIXTURES_DIR [WORK_DIR]\n");
    return 2;
  }
  const QDir fixtures(QString::fromLocal8Bit(argv[1]));
  // Without a second argument, work goes to a folder under the system's temporary directory.
  const QDir work(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + QStringLiteral("/quennel-sync-bench"));
  QDir().mkpath(work.path());
  const QString film = work.filePath(QStringLiteral("film.mp4"));

  const TSrtLists once = ReadSubtitleFile(fixtures.filePath(QStringLiteral("speech.srt"))).Entries;
  const QString clip = fixtures.filePath(QStringLiteral("speech.mp4"));
  // The sound as a WAV file, so that every loop lasts exactly as long.
  const QString wav = work.filePath(QStringLiteral("speech.wav"));
  // Kept in the work folder between runs, so the conversion happens only once.
  if (!QFile::exists(wav))
    Run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                   QStringLiteral("-i"), clip, QStringLiteral("-vn"), wav});
  // The WAV's duration in seconds; output that does not parse gives 0 and stops the bench below.
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                          QStringLiteral("stream=duration"), QStringLiteral("-of"),
                                          QStringLiteral("csv=p=0"), wav});
  probe.waitForFinished(-1);
  const double clipSeconds = probe.readAllStandardOutput().trimmed().toDouble();
  const int64_t clipMs = int64_t(clipSeconds * 1000);
  // A clip without a duration or a subtitle file without entries leaves nothing to build the film
  // from.
  if (clipMs <= 0 || once.empty()) {
    std::fprintf(stderr, "audio_bench: no speech.mp4 and speech.srt in %s\n", argv[1]);
    return 2;
  }
  // One loop more than fits in two hours, so the film reaches its full length: a 95 s clip gives
  // 7200000 / 95000 = 75, plus 1 = 76 loops.
  const int loops = int(FilmMs / clipMs) + 1;
  // A film's sound: AAC, 48 kHz stereo, beside the clip's video looped.
  if (!QFile::exists(film) &&
      !Run(QStringLiteral("ffmpeg"),
           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-stream_loop"),
            QString::number(loops - 1), QStringLiteral("-i"), clip, QStringLiteral("-stream_loop"),
            QString::number(loops - 1), QStringLiteral("-i"), wav, QStringLiteral("-map"), QStringLiteral("0:v"),
            QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-c:v"), QStringLiteral("copy"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("48000"),
            QStringLiteral("-shortest"), film})) {
    std::fprintf(stderr, "audio_bench: ffmpeg could not make %s\n", qPrintable(film));
    return 2;
  }
  // The true lines of every loop, and the subtitles as a user would have them.
  TSrtLists truth, subs;
  // Copies every line once per loop, in loop order, so truth and subs keep the same index for the
  // same line.
  for (int loop = 0; loop < loops; ++loop)
    for (const TSrtList& e : once) {
      TSrtList at = e;
      // Shifts by the exact clip length in seconds and rounds each shift on its own, so rounding
      // does not add up over the loops: loop 3 of a 95.4321 s clip moves by 286296 ms.
      at.Time0 += uint64_t(std::llround(loop * clipSeconds * 1000));
      at.Time1 += uint64_t(std::llround(loop * clipSeconds * 1000));
      truth.push_back(at);
      // Every line is 2.5 s late, and lines whose true start is at or after the cut 20 s more: a
      // line truly at 3600500 ms is put at 3623000 ms.
      const uint64_t late = 2500 + (at.Time0 >= uint64_t(CutAtMs) ? 20000 : 0);
      at.Time0 += late;
      at.Time1 += late;
      subs.push_back(at);
    }

  std::printf("film: %s, %.0f min, %zu lines\n", qPrintable(film), double(loops * clipMs) / 60000, subs.size());
  // Each measured three times; the median counts (the first run also warms the file cache).
  std::vector<double> decodeWall, decodeCpu, syncWall, syncCpu, ffmpegWall, fitWall;
  // Kept from the last round and used for the results after the rounds.
  TSpeechFit fit;
  std::vector<uint8_t> speech;
  for (int round = 0; round < 3; ++round) {
    int64_t samples = 0;
    const TTimed decode = Time([&] {
      DecodePcm(film, [&](std::span<const int16_t> s) {
        samples += int64_t(s.size());
        return true;
      });
    });
    decodeWall.push_back(decode.Wall);
    decodeCpu.push_back(decode.Cpu);
    const TTimed sync = Time([&] { fit = FitSubtitlesToSpeech(film, subs); });
    syncWall.push_back(sync.Wall);
    syncCpu.push_back(sync.Cpu);
    QElapsedTimer timer;
    timer.start();
    // ffmpeg decoding to 16 kHz mono 16-bit samples, thrown away, for comparison.
    Run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), film,
                                   QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"),
                                   QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-f"),
                                   QStringLiteral("s16le"), QStringLiteral("-y"), QStringLiteral("/dev/null")});
    ffmpegWall.push_back(double(timer.nsecsElapsed()) / 1e9);
    // Voice activity is found once, outside any timing, so the rounds below time the fit on speech
    // alone.
    if (round == 0) {
      TVoiceActivity activity;
      DecodePcm(film, [&](std::span<const int16_t> s) {
        activity.Add(s);
        return true;
      });
      speech = activity.Finish();
    }
    // Only the time is kept; the fit whose figures are reported is the one from the full sync.
    fitWall.push_back(Time([&] { FitToSpeech(speech, TVoiceActivity::FrameMs, EntrySpans(subs)); }).Wall);
    std::printf("round %d: decode %.2f s, sync %.2f s, ffmpeg %.2f s, %lld samples\n", round + 1, decode.Wall,
                sync.Wall, ffmpegWall.back(), (long long)samples);
  }
  std::printf("decoding the sound alone (reference): %.2f s wall, %.2f s CPU\n", Median(decodeWall),
              Median(decodeCpu));
  std::printf("ffmpeg decoding the same sound:       %.2f s wall\n", Median(ffmpegWall));
  std::printf("sync (decode, speech, fit):           %.2f s wall, %.2f s CPU (goal: 5 s)\n", Median(syncWall),
              Median(syncCpu));
  std::printf("  of which the fit on speech found:   %.2f s wall\n", Median(fitWall));
  // Prints the fit's summary, or the reason no fit was found, in which case the bench returns 1.
  std::printf("found: %s\n", qPrintable(fit.isFitted() ? FitSummary(fit) : fit.Error));
  if (!fit.isFitted()) return 1;
  const TSrtLists fitted = RetimedEntries(subs, fit);
  std::vector<double> before, after;
  // Each line's start error against the truth, split by whether its true start is before the cut:
  // a start fitted at 12480 ms against a true 12400 ms counts 80 ms.
  for (size_t i = 0; i < fitted.size(); ++i)
    (truth[i].Time0 < uint64_t(CutAtMs) ? before : after)
        .push_back(std::abs(double(fitted[i].Time0) - double(truth[i].Time0)));
  std::printf("median line-start error: %.0f ms before the split, %.0f ms after\n", Median(before), Median(after));
  return 0;
}
