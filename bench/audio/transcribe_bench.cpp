// Transcription's CPU time against the length of the speech, next to
// decoding the same sound alone in the same run (the floor under it).
//   transcribe_bench FIXTURES_DIR
// On the read speech of pocketsphinx-testdata (read-speech.mkv) and on
// synthetic speech over room noise (speech.mp4); the median of three runs.
#include "audio/uAudioPcm.h"
#include "audio/uTranscriber.h"
#include "bench/common/BenchUtil.h"

#include <QCoreApplication>
#include <QDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: transcribe_bench FIXTURES_DIR\n");
    return 2;
  }
  if (!FindPocketModel()) {
    std::fprintf(stderr, "transcribe_bench: pocketsphinx-en-us is not installed\n");
    return 2;
  }
  const QDir fixtures(QString::fromLocal8Bit(argv[1]));
  std::printf("%-18s %9s %12s %12s %10s\n", "clip", "speech s", "decode CPU", "transcr. CPU", "x real");
  for (const char* name : {"read-speech.mkv", "speech.mp4"}) {
    const QString file = fixtures.filePath(QLatin1String(name));
    std::vector<double> decode, transcribe;
    int64_t samples = 0;
    for (int run = 0; run < 3; ++run) {
      samples = 0;
      double cpu = CpuSeconds();
      const QString error = DecodePcm(file, [&](std::span<const int16_t> ASamples) {
        samples += int64_t(ASamples.size());
        return true;
      });
      if (!error.isEmpty()) {
        std::fprintf(stderr, "transcribe_bench: %s: %s\n", name, qPrintable(error));
        return 1;
      }
      decode.push_back(CpuSeconds() - cpu);
      std::vector<TTranscriptLine> lines;
      cpu = CpuSeconds();
      if (const QString failed = TranscribeFile(file, lines); !failed.isEmpty()) {
        std::fprintf(stderr, "transcribe_bench: %s: %s\n", name, qPrintable(failed));
        return 1;
      }
      transcribe.push_back(CpuSeconds() - cpu);
    }
    const double seconds = double(samples) / 16000;
    std::printf("%-18s %9.1f %11.2fs %11.2fs %9.3fx\n", name, seconds, Median(decode), Median(transcribe),
                Median(transcribe) / seconds);
  }
  std::printf("goal: transcription CPU at most 0.25x the length of the speech\n");
  return 0;
}
