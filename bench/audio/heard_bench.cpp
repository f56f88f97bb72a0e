// Heard search: how much faster than real time one keyword is listened for
// in a video, next to decoding its sound alone in the same run, and the
// recall, false alarms and confidence of the fixtures' keywords: apart for
// the clips the spotter was tuned on and for voices.mp4, kept for measuring.
//   heard_bench FIXTURES_DIR
#include "audio/uAudioPcm.h"
#include "audio/uHeardSearch.h"
#include "bench/common/BenchUtil.h"
#include "subtitles/uSubtitleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// Adds user and system CPU time of the whole process, seconds plus microseconds, so the speed
// figures count the work of every thread of the process and not the time other programs take while
// it runs.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One line of ground truth: its start and end in ms and its text.
struct TLine {
  int64_t StartMs, EndMs;
  QString Text;
};

// A fixture clip with its true lines, the keywords it says, the words it never says, and whether
// its figures go to the held-out tally instead of the tuned one.
struct TClip {
  const char* Name;
  std::vector<TLine> Truth;
  QStringList Keywords;
  QStringList NeverSaid;
  bool isHeldOut;
};

// Said counts truth lines holding a keyword, Found those with a matching hit near them;
// KeywordMinutes is clip minutes times words listened for, the base of the false-alarm rate.
struct TTally {
  int Found = 0, Said = 0, FalseAlarms = 0;
  double KeywordMinutes = 0;
  std::vector<double> TrueConfidence, FalseConfidence;
};

// Said is floored at 1 and KeywordMinutes at 1e-9, so an empty tally prints 0 % and 0 rather than
// dividing by zero; 3 false alarms over 60 keyword-minutes print 0.50 per 10 minutes.
void PrintTally(const char* AName, const TTally& ATally) {
  std::printf("%s: recall %d/%d = %.0f %%; %d false alarms = %.2f per keyword and 10 minutes\n", AName, ATally.Found,
              ATally.Said, 100.0 * ATally.Found / std::max(ATally.Said, 1), ATally.FalseAlarms,
              ATally.FalseAlarms / std::max(ATally.KeywordMinutes, 1e-9) * 10);
}

// Lowest, quartiles and highest.
QString Spread(std::vector<double> AValues) {
  // An empty set, such as no false alarms at all, prints as "none".
  if (AValues.empty()) return QStringLiteral("none");
  std::sort(AValues.begin(), AValues.end());
  // Picks by rounding the rank: with 5 values, 0.25 gives 0.25 * 4 + 0.5 = 1.5, index 1; 0.5 gives
  // index 2; 0.75 gives index 3.
  auto at = [&](double q) { return AValues[size_t(q * double(AValues.size() - 1) + 0.5)]; };
  return QString::asprintf("%.2f | %.2f %.2f %.2f | %.2f (%zu)", at(0), at(0.25), at(0.5), at(0.75), at(1), AValues.size());
}

// Takes each subtitle entry's start, end and text as a truth line.
std::vector<TLine> SrtTruth(const QString& AFile) {
  std::vector<TLine> lines;
  for (const TSrtList& e : ReadSubtitleFile(AFile).Entries) lines.push_back({int64_t(e.Time0), int64_t(e.Time1), EntryText(e.SubStr)});
  return lines;
}

// Reads rows of start, end and text split by tabs; a row with any other number of fields, such as
// the empty one after a final newline, is skipped, and a file that will not open gives no truth at
// all.
std::vector<TLine> TsvTruth(const QString& AFile) {
  std::vector<TLine> lines;
  QFile file(AFile);
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& row : file.readAll().split('\n'))
    if (const QList<QByteArray> c = row.split('\t'); c.size() == 3)
      lines.push_back({c[0].toLongLong(), c[1].toLongLong(), QString::fromUtf8(c[2])});
  return lines;
}

// Words listened for beside the keywords; since no truth line holds them, every hit on them is a
// false alarm.
const QStringList NeverSaid{"elephant", "computer", "government", "tomorrow", "yesterday",
                            "telephone", "president", "chocolate", "mountain", "doctor"};
const QStringList NeverSaidHeldOut{"elevator", "submarine", "volcano", "pharmacy", "kangaroo",
                                   "blanket", "dinosaur", "magazine", "bicycle", "pencil"};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: heard_bench FIXTURES_DIR\n");
    return 2;
  }
  // Without the speech model there is nothing to measure, so the bench exits with 2, as for a
  // usage error.
  if (!FindPocketModel()) {
    std::fprintf(stderr, "heard_bench: pocketsphinx-en-us is not installed\n");
    return 2;
  }
  const QDir fixtures(QString::fromLocal8Bit(argv[1]));
  // Every word of two syllables or more that the fixtures say (the one word
  // flite says so that nobody would hear it, "bridge", among them).
  const TClip clips[] = {
      {"read-speech.mkv", TsvTruth(fixtures.filePath("read-speech.tsv")),
       {"dashwood", "leisure", "prudently", "consider", "disposed", "young man", "cold hearted", "selfish", "married",
        "amiable", "respectable", "himself"},
       NeverSaid, false},
      {"speech.mp4", SrtTruth(fixtures.filePath("speech.srt")),
       {"morning", "boats", "nobody", "bridge", "closed", "carry", "kitchen", "river", "library",
        "kettle", "garden", "market", "bakery", "winter", "april", "painted", "brother", "thursdays", "clouds",
        "evening", "saturday", "letter", "apple trees", "corner", "longest", "planted", "followed", "arrived"},
       NeverSaid, false},
      {"music.mp4", {}, {}, NeverSaid, false},
      {"voices.mp4", SrtTruth(fixtures.filePath("voices.srt")),
       {"fisherman", "lighthouse", "grandmother", "pumpkin", "museum", "afternoon", "umbrella", "railway station",
        "rabbits", "wooden", "teacher", "difficult", "violin", "hospital", "coffee", "lemon cake", "children", "castle",
        "ladder", "captain", "weather", "photograph", "farmer", "potatoes", "remember", "tomatoes", "engine", "sunset",
        "holiday", "august", "pilot", "yellow", "basket", "orchestra", "symphony", "batteries", "radio", "window",
        "summer", "puppy", "slipper"},
       NeverSaidHeldOut, true},
  };

  std::printf("%-16s %8s %11s %9s %12s %9s\n", "clip", "sound s", "decode CPU", "x real", "heard CPU", "x real");
  TTally tuned, heldOut;
  for (const TClip& clip : clips) {
    const QString file = fixtures.filePath(QLatin1String(clip.Name));
    // Never empty, since each clip has ten never-said words; music.mp4, with no keywords, is timed
    // on the first of them.
    const QStringList listened = clip.Keywords + clip.NeverSaid;
    std::vector<double> decode, heard;
    int64_t samples = 0;
    // Three runs of each, reported by median.
    for (int run = 0; run < 3; ++run) {
      // Reset every run so that the count left afterwards is that of one decode.
      samples = 0;
      double cpu = CpuSeconds();
      DecodePcm(file, [&](std::span<const int16_t> ASamples) {
        samples += int64_t(ASamples.size());
        return true;
      });
      decode.push_back(CpuSeconds() - cpu);
      std::vector<THeardHit> hits;
      cpu = CpuSeconds();
      // The speed figure listens for one word only; any error ends the bench with 1.
      if (const QString error = HeardSearchFile(file, {listened.front()}, hits); !error.isEmpty()) {
        std::fprintf(stderr, "heard_bench: %s: %s\n", clip.Name, qPrintable(error));
        return 1;
      }
      heard.push_back(CpuSeconds() - cpu);
    }
    // Treats the samples as 16000 per second: 480000 samples give 30 s.
    const double seconds = double(samples) / 16000;
    std::printf("%-16s %8.1f %10.2fs %8.0fx %11.2fs %8.0fx\n", clip.Name, seconds, Median(decode),
                seconds / Median(decode), Median(heard), seconds / Median(heard));

    // Recall and false alarms: every keyword, and words nobody says.
    TTally& tally = clip.isHeldOut ? heldOut : tuned;
    // A second, untimed search with every word listened for supplies the recall and false-alarm
    // figures.
    std::vector<THeardHit> hits;
    HeardSearchFile(file, listened, hits);
    for (const QString& keyword : listened) {
      // Padding both sides with spaces matches whole words and phrases only: "married" does not
      // match inside "unmarried", and "young man" needs both words in a row.
      auto holds = [&](const TLine& l) { return (u' ' + HeardPhrase(l.Text) + u' ').contains(u' ' + keyword + u' '); };
      // A hit counts near a line when it starts from 500 ms before the line to 500 ms after its
      // end: for a line at 10000 to 12000 ms, from 9500 to 12500 ms.
      auto near = [](const THeardHit& h, const TLine& l) { return h.StartMs >= l.StartMs - 500 && h.StartMs <= l.EndMs + 500; };
      for (const TLine& line : clip.Truth) {
        if (!holds(line)) continue;
        // Counted once per line, even if the line says the keyword twice.
        ++tally.Said;
        const bool isFound = std::any_of(hits.begin(), hits.end(), [&](const THeardHit& h) { return h.Phrase == keyword && near(h, line); });
        tally.Found += isFound;
        if (!isFound) std::printf("  missed \"%s\" at %.1f s\n", qPrintable(keyword), double(line.StartMs) / 1000);
      }
      for (const THeardHit& h : hits) {
        if (h.Phrase != keyword) continue;
        // A hit is true when it lies near any line holding its word, else it is a false alarm and
        // printed with its confidence.
        if (std::any_of(clip.Truth.begin(), clip.Truth.end(), [&](const TLine& l) { return holds(l) && near(h, l); })) {
          tally.TrueConfidence.push_back(h.Confidence);
        } else {
          ++tally.FalseAlarms;
          tally.FalseConfidence.push_back(h.Confidence);
          std::printf("  false alarm \"%s\" at %.1f s (%.2f)\n", qPrintable(keyword), double(h.StartMs) / 1000, h.Confidence);
        }
      }
    }
    // A 120 s clip listened for 22 words adds 2 * 22 = 44 keyword-minutes.
    tally.KeywordMinutes += seconds / 60 * double(listened.size());
  }
  PrintTally("tuned on (read-speech, speech, music)", tuned);
  PrintTally("held out (voices)", heldOut);
  // Sums the tuned and held-out tallies and joins their confidence lists for the overall figures.
  TTally all = tuned;
  all.Found += heldOut.Found, all.Said += heldOut.Said, all.FalseAlarms += heldOut.FalseAlarms;
  all.KeywordMinutes += heldOut.KeywordMinutes;
  all.TrueConfidence.insert(all.TrueConfidence.end(), heldOut.TrueConfidence.begin(), heldOut.TrueConfidence.end());
  all.FalseConfidence.insert(all.FalseConfidence.end(), heldOut.FalseConfidence.begin(), heldOut.FalseConfidence.end());
  PrintTally("all", all);
  // Prints the spread of confidences of true hits and of false alarms, so a threshold between them
  // can be judged.
  for (const auto& [name, tally] : {std::pair<const char*, const TTally*>{"tuned on", &tuned}, {"held out", &heldOut}, {"all", &all}}) {
    std::printf("confidence, %s: true hits %s\n", name, qPrintable(Spread(tally->TrueConfidence)));
    std::printf("confidence, %s: false alarms %s\n", name, qPrintable(Spread(tally->FalseConfidence)));
  }
  std::printf("goal: at least 40x real time, recall at least 90 %%, at most 1 false alarm per 10 minutes\n");
  return 0;
}
