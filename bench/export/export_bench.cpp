// Cutting, timed against references measured in the same run:
//  - a supercut of 20 lines against its own duration (the goal: no longer to
//    make than to watch), on hd.mp4 (1080p) and demo.mp4 (360p);
//  - a line's sound as MP3 against ffmpeg cutting the same span to MP3;
//  - a clip against ffmpeg re-encoding the same span to H.264 and AAC.
//   export_bench FIXTURES_DIR [ROUNDS]
#include "export/uClip.h"
#include "export/uClipWriter.h"
#include "export/uCutGst.h"
#include "export/uMediaCut.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// CPU seconds used so far by this process (all its threads) and by the
// programs it ran and waited for.
double CpuSeconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

struct TTime {
  double WallMs;  // median
  double CpuMs;   // median
};

// The median wall and CPU time of ROUNDS runs of RUN; a failed run stops the
// benchmark. The machine may be shared: the CPU time is what the run itself
// cost, whatever else ran beside it.
TTime TimeMs(int rounds, const std::function<QString()>& run) {
  std::vector<double> walls, cpus;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuSeconds();
    if (const QString error = run(); !error.isEmpty()) {
      std::fprintf(stderr, "export_bench: %s\n", qPrintable(error));
      std::exit(1);
    }
    walls.push_back(double(clock.nsecsElapsed()) / 1e6);
    cpus.push_back((CpuSeconds() - cpu) * 1000);
  }
  return {Median(walls), Median(cpus)};
}

QString Ffmpeg(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
  if (!process.waitForFinished(600000) || process.exitCode() != 0)
    return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(process.readAllStandardError());
  return {};
}

QString Seconds(int64_t ms) { return QString::number(double(ms) / 1000.0, 'f', 3); }

void Supercut(const QString& video, int64_t videoMs, int rounds, const QString& out) {
  // Twenty lines of 1.5 s spread over the video, in order, padded by 0.25 s.
  std::vector<TClipLine> lines;
  const int64_t step = (videoMs - 2'500) / 20;
  for (int i = 0; i < 20; ++i) lines.push_back({video, 500 + i * step, 500 + i * step + 1'500});
  const double lengthMs = 20 * 2'000.0;
  for (const int64_t fade : {int64_t(0), ClipDefaultFadeMs}) {
    const TTime time = TimeMs(rounds, [&] { return MakeSupercut(lines, out, {CutDefaultPadMs, fade}); });
    std::printf("  supercut of 20 lines from %s, fade %lld ms: %.0f ms long; made in %.0f ms wall (%.2fx its "
                "duration), %.0f ms CPU (%.2fx its duration on 2 cores)\n",
                qPrintable(QFileInfo(video).fileName()), static_cast<long long>(fade), lengthMs, time.WallMs,
                time.WallMs / lengthMs, time.CpuMs, time.CpuMs / 2 / lengthMs);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: export_bench FIXTURES_DIR [ROUNDS]\n");
    return 2;
  }
  const QDir fixtures(QString::fromLocal8Bit(argv[1]));
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const QString hd = fixtures.filePath(QStringLiteral("hd.mp4"));
  const QString demo = fixtures.filePath(QStringLiteral("demo.mp4"));
  CutGstReady();
  QTemporaryDir scratch;
  const QString mp3 = scratch.filePath(QStringLiteral("line.mp3"));
  const QString mp4 = scratch.filePath(QStringLiteral("clip.mp4"));
  std::printf("export benchmark, medians of %d runs, audio encoder %s\n", rounds, ClipAudioEncoder());

  // One line of 3 s from the middle of a key-frame interval, padded by 0.25 s.
  const int64_t start = 31'300, end = 34'300, pad = CutDefaultPadMs;
  const QStringList span{"-ss", Seconds(start - pad), "-to", Seconds(end + pad)};
  TimeMs(1, [&] { return CutLineAudio(hd, start, end, pad, mp3); });  // the file in the cache
  const TTime audio = TimeMs(rounds, [&] { return CutLineAudio(hd, start, end, pad, mp3); });
  const TTime audioRef = TimeMs(rounds, [&] {
    return Ffmpeg(span + QStringList{"-i", hd, "-vn", "-c:a", "libmp3lame", "-q:a", "4", mp3});
  });
  const auto say = [](const char* what, const TTime& ours, const char* reference, const TTime& theirs) {
    std::printf("  %s: %.0f ms wall, %.0f ms CPU; %s: %.0f ms wall, %.0f ms CPU\n", what, ours.WallMs, ours.CpuMs,
                reference, theirs.WallMs, theirs.CpuMs);
    std::fflush(stdout);
  };
  say("line's sound as MP3 (3.5 s of hd.mp4)", audio, "ffmpeg -ss -to -i -c:a libmp3lame", audioRef);
  const TTime frame = TimeMs(rounds, [&] { return GrabFrameJpeg(hd, start, scratch.filePath("frame.jpg")); });
  const TTime frameRef = TimeMs(rounds, [&] {
    return Ffmpeg({"-ss", Seconds(start), "-i", hd, "-frames:v", "1", "-vf", "scale=640:-2",
                   scratch.filePath("frame-ref.jpg")});
  });
  say("frame as JPEG 640 px wide (hd.mp4)", frame, "ffmpeg -ss -i -frames:v 1 -vf scale", frameRef);
  const TTime clip = TimeMs(rounds, [&] { return CutClip(hd, start, end, pad, mp4); });
  const TTime clipRef = TimeMs(rounds, [&] {
    return Ffmpeg(span + QStringList{"-i", hd, "-c:v", "libx264", "-preset", "veryfast", "-crf", "21", "-bf", "0",
                                     "-c:a", "aac", "-b:a", "128k", mp4});
  });
  say("clip as MP4 (3.5 s of hd.mp4, 1080p)", clip, "ffmpeg -ss -to -i libx264 veryfast + aac", clipRef);

  Supercut(demo, 38'000, std::max(1, rounds / 2), mp4);
  Supercut(hd, 60'000, std::max(1, rounds / 2), mp4);
  return 0;
}
