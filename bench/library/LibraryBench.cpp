// The library at scale: a generated collection of SRT files beside tiny
// videos; the time and memory to index it, the size of the database, the
// time to query it (in this process, and as the command line's whole
// process), to update it when nothing or a few files changed, each next to
// its goal and to ripgrep over the same files in the same run.
//
//   library_bench DIR [VIDEOS [ENTRIES]]   (default 2000 videos of 1500 entries)
//   library_bench --again DIR              the same, on the files an earlier run made
//   library_bench --queries DIR            queries only, on the library of an earlier run
//   library_bench --repeat DIR TEXT [re]   one query again and again, for a profiler
#include "bench/common/BenchUtil.h"
#include "library/uLibraryDb.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibraryQueryThread.h"
#include "library/uLibrarySearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Words people say, a few of them rare, some with accents.
const char* const Words[] = {
    "the", "of", "and", "to", "a", "in", "is", "you", "that", "it", "he", "was", "for", "on", "are", "as",
    "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had", "by", "word", "but", "not",
    "what", "all", "were", "we", "when", "your", "can", "said", "there", "use", "an", "each", "which", "she",
    "do", "how", "their", "if", "will", "up", "other", "about", "out", "many", "then", "them", "these", "so",
    "some", "her", "would", "make", "like", "him", "into", "time", "has", "look", "two", "more", "write", "go",
    "see", "number", "no", "way", "could", "people", "my", "than", "first", "water", "been", "call", "who",
    "now", "find", "long", "down", "day", "did", "get", "come", "made", "may", "part", "old", "man", "night",
    "house", "morning", "light", "keeper", "ship", "storm", "harbour", "letter", "mother", "father", "river",
    "café", "naïve", "façade", "señor", "déjà", "über", "straße", "garçon", "rôle", "crème"};
const char* const RareWords[] = {"lighthouse", "zephyrine", "quokka", "marmalade", "xylophone"};

QString Sentence(std::mt19937& random) {
  const int count = 3 + int(random() % 9);
  QString text;
  for (int i = 0; i < count; ++i) {
    if (i) text += u' ';
    const bool isRare = random() % 4000 == 0;
    text += QString::fromUtf8(isRare ? RareWords[random() % std::size(RareWords)]
                                     : Words[random() % std::size(Words)]);
  }
  text[0] = text[0].toUpper();
  return text + (random() % 3 ? u'.' : u'?');
}

QString SrtTime(int64_t ms) {
  return QStringLiteral("%1:%2:%3,%4")
      .arg(ms / 3600000, 2, 10, QChar(u'0'))
      .arg(ms / 60000 % 60, 2, 10, QChar(u'0'))
      .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
      .arg(ms % 1000, 3, 10, QChar(u'0'));
}

// One SRT file in UTF-8, one in ten in UTF-16 (with its byte-order mark) and
// one in ten in Windows-1252.
QByteArray SrtFile(std::mt19937& random, int entries, int kind) {
  QString text;
  int64_t at = 1000;
  for (int n = 1; n <= entries; ++n) {
    const int64_t length = 1000 + random() % 3000;
    text += QStringLiteral("%1\r\n%2 --> %3\r\n").arg(n).arg(SrtTime(at), SrtTime(at + length));
    text += Sentence(random);
    if (random() % 3 == 0) text += QStringLiteral("\r\n") + Sentence(random);
    text += QStringLiteral("\r\n\r\n");
    at += length + 200 + random() % 800;
  }
  if (kind == 1) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder(text);
  }
  if (kind == 2) return text.toLatin1();  // the words are all in Latin-1, a subset of Windows-1252
  return text.toUtf8();
}

qint64 MakeLibrary(const QString& root, int videos, int entries) {
  std::mt19937 random(20261212);
  qint64 bytes = 0;
  for (int v = 0; v < videos; ++v) {
    const QString folder = QStringLiteral("%1/season-%2").arg(root).arg(v / 50, 2, 10, QChar(u'0'));
    QDir().mkpath(folder);
    const QString base = QStringLiteral("%1/episode-%2").arg(folder).arg(v, 4, 10, QChar(u'0'));
    QFile video(base + QStringLiteral(".mp4"));
    video.open(QIODevice::WriteOnly);
    video.write("tiny");
    const QByteArray srt = SrtFile(random, entries, v % 10 == 3 ? 1 : v % 10 == 7 ? 2 : 0);
    QFile file(base + QStringLiteral(".srt"));
    file.open(QIODevice::WriteOnly);
    file.write(srt);
    bytes += srt.size();
  }
  return bytes;
}

double Ms(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// Processor time of this thread, of this process, and of the finished child
// processes, in ms.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
double UsageMs(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
double ProcessCpuMs() { return UsageMs(RUSAGE_SELF); }
double ChildrenCpuMs() { return UsageMs(RUSAGE_CHILDREN); }
double PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

struct TRun {
  double WallMs = 0, CpuMs = 0;
  int Code = -1;
};

// A program's whole process, its output thrown away; the median of a few
// runs after one that warms the caches.
TRun Measure(const QString& program, const QStringList& args, int rounds = 3) {
  std::vector<double> walls, cpus;
  int code = -1;
  for (int round = 0; round <= rounds; ++round) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const double cpu = ChildrenCpuMs();
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    process.waitForFinished(1800000);
    if (round == 0) continue;
    walls.push_back(Ms(clock));
    cpus.push_back(ChildrenCpuMs() - cpu);
    code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  return {Median(walls), Median(cpus), code};
}

struct TQuery {
  const char* Kind;
  const char* Text;
  bool isRegEx;
};

const TQuery Queries[] = {
    {"word", "morning", false},      {"word", "harbour", false},        {"phrase", "the old man", false},
    {"phrase", "said there", false}, {"rare", "zephyrine", false},      {"rare", "lighthouse keeper", false},
    {"common", "the", false},        {"common", "and", false},          {"accent", "CAFE", false},
    {"short", "e", false},           {"short", "qu", false},            {"regex", "light\\w+ keeper", true},
    {"regex", "^who .* night", true},
};

// The queries in this process: the first 100 hits, the count as the
// window counts, every hit, and ripgrep counting the same.
void QueryTable(TLibraryDb& db, const QString& root, const QString& rg) {
  constexpr int Rounds = 5;
  std::vector<double> firstTimes, countTimes, firstCpu, countCpu, exactTimes, goalTimes;
  constexpr int64_t CountCap = TLibraryQueryThread::MaxCount + 1;
  std::printf("\nqueries in this process: wall clock, and processor time in brackets (the machine is shared),\n"
              "medians of %d runs; count: up to %lld as the window counts; exact: every hit, one run\n",
              Rounds, static_cast<long long>(CountCap - 1));
  std::printf("%-8s %-18s %9s %18s %18s %18s %18s %9s\n", "kind", "query", "hits", "first100 ms", "count ms",
              "exact ms", "rg -c ms", "rg hits");
  for (const TQuery& q : Queries) {
    const TLibraryQuery query{QString::fromUtf8(q.Text), q.isRegEx, {}};
    std::vector<double> first, all, firstC, allC;
    for (int round = 0; round < Rounds; ++round) {
      int delivered = 0;
      double cpu = ThreadCpuMs();
      QElapsedTimer clock;
      clock.start();
      SearchLibrary(db, query, [&](const TLibraryHit&) { return ++delivered < 100; });
      first.push_back(Ms(clock));
      firstC.push_back(ThreadCpuMs() - cpu);
      cpu = ThreadCpuMs();
      clock.start();
      CountLibrary(db, query, CountCap);
      all.push_back(Ms(clock));
      allC.push_back(ThreadCpuMs() - cpu);
    }
    double exactCpu = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    const int64_t hits = CountLibrary(db, query);
    const double exactMs = Ms(clock);
    exactCpu = ThreadCpuMs() - exactCpu;
    exactTimes.push_back(exactMs);
    firstTimes.insert(firstTimes.end(), first.begin(), first.end());
    countTimes.insert(countTimes.end(), all.begin(), all.end());
    firstCpu.insert(firstCpu.end(), firstC.begin(), firstC.end());
    countCpu.insert(countCpu.end(), allC.begin(), allC.end());
    if (query.Text == QStringLiteral("the old man") || query.Text == QStringLiteral("light\\w+ keeper"))
      goalTimes.insert(goalTimes.end(), first.begin(), first.end());
    // ripgrep counts matching lines, not entries; its time is the point.
    double rgMs = -1, rgCpu = -1;
    qint64 rgHits = -1;
    if (!rg.isEmpty()) {
      QStringList rgArgs{"--ignore-case", "--count-matches", "--no-filename", "-g", "*.srt"};
      if (!q.isRegEx) rgArgs << "--fixed-strings";
      rgArgs << "--" << query.Text << root;
      std::vector<double> rgTimes, rgCpus;
      for (int round = 0; round < 3; ++round) {  // the first run warms the cache
        QProcess process;
        const double cpu = ChildrenCpuMs();
        clock.start();
        process.start(rg, rgArgs);
        process.waitForFinished(600000);
        rgTimes.push_back(Ms(clock));
        rgCpus.push_back(ChildrenCpuMs() - cpu);
        rgHits = 0;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) rgHits += line.toLongLong();
      }
      rgTimes.erase(rgTimes.begin());
      rgCpus.erase(rgCpus.begin());
      rgMs = Median(rgTimes);
      rgCpu = Median(rgCpus);
    }
    std::printf("%-8s %-18s %9lld %8.1f [%7.1f] %8.1f [%7.1f] %8.1f [%7.1f] %8.1f [%7.1f] %9lld\n", q.Kind,
                q.Text, static_cast<long long>(hits), Median(first), Median(firstC), Median(all), Median(allC),
                exactMs, exactCpu, rgMs, rgCpu, static_cast<long long>(rgHits));
  }
  std::printf("\"the old man\" and light\\w+ keeper, first 100 hits: median %.1f ms, worst %.1f ms "
              "(goal <= 50 / <= 200)\n",
              Median(goalTimes), *std::max_element(goalTimes.begin(), goalTimes.end()));
  std::printf("all queries, first 100: median %.2f ms, worst %.2f ms\n", Median(firstTimes),
              *std::max_element(firstTimes.begin(), firstTimes.end()));
  std::printf("all queries, count up to %lld: median %.2f ms, worst %.2f ms\n", static_cast<long long>(CountCap - 1),
              Median(countTimes), *std::max_element(countTimes.begin(), countTimes.end()));
  std::printf("all queries, exact count: median %.2f ms, worst %.2f ms\n", Median(exactTimes),
              *std::max_element(exactTimes.begin(), exactTimes.end()));
  std::printf("processor time: first 100 median %.2f ms, worst %.2f ms; count median %.2f ms, worst %.2f ms\n",
              Median(firstCpu), *std::max_element(firstCpu.begin(), firstCpu.end()), Median(countCpu),
              *std::max_element(countCpu.begin(), countCpu.end()));
}

// The program measured: the one built with this benchmark, or another
// (QUENNEL_BENCH_PROGRAM) to compare builds in one run.
QString Program() {
  return qEnvironmentVariable("QUENNEL_BENCH_PROGRAM", QStringLiteral(QUENNEL_BINARY));
}

// The command line's whole process, with the folder (the index brought up
// to date first) and without (the index as it is), next to ripgrep
// printing the matching lines of the same files.
void CommandTable(const QString& root, const QString& dbPath, const QString& rg) {
  std::printf("\nthe whole process, medians of 3 runs after one: wall ms [processor ms], and as a ratio of rg\n"
              "(goal: with the folder <= 1.0, without <= 0.2, in both)\n");
  std::printf("%-18s %20s %20s %13s %20s %13s\n", "query", "rg -i", "quennel FOLDER", "ratio", "quennel", "ratio");
  std::vector<double> withWall, withCpu, withoutWall, withoutCpu;
  for (const TQuery& q : Queries) {
    const QString text = QString::fromUtf8(q.Text);
    QStringList rgArgs{"-i"};
    if (!q.isRegEx) rgArgs << "-F";
    const TRun reference = Measure(rg, rgArgs << "--" << text << root);
    QStringList args{"--search", text, "--db", dbPath};
    if (q.isRegEx) args << "--regex";
    const TRun without = Measure(Program(), args);
    const TRun with = Measure(Program(), QStringList(args) << root);
    withWall.push_back(with.WallMs / reference.WallMs);
    withCpu.push_back(with.CpuMs / reference.CpuMs);
    withoutWall.push_back(without.WallMs / reference.WallMs);
    withoutCpu.push_back(without.CpuMs / reference.CpuMs);
    std::printf("%-18s %9.1f [%8.1f] %9.1f [%8.1f] %5.2f [%5.2f] %9.1f [%8.1f] %5.2f [%5.2f]\n", q.Text,
                reference.WallMs, reference.CpuMs, with.WallMs, with.CpuMs, withWall.back(), withCpu.back(),
                without.WallMs, without.CpuMs, withoutWall.back(), withoutCpu.back());
  }
  std::printf("median ratio: with the folder %.2f [%.2f] (goal <= 1.0), without %.2f [%.2f] (goal <= 0.2)\n",
              Median(withWall), Median(withCpu), Median(withoutWall), Median(withoutCpu));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
  QStringList args = app.arguments();
  const QString mode = args.size() > 1 && args[1].startsWith(QStringLiteral("--")) ? args.takeAt(1) : QString();
  if (mode == QStringLiteral("--repeat") && args.size() > 2) {
    TLibraryDb db(args[1] + QStringLiteral("/library.sqlite"));
    const TLibraryQuery query{args[2], args.size() > 3, {}};
    QElapsedTimer clock;
    clock.start();
    const double cpu = ThreadCpuMs();
    int64_t hits = 0;
    for (int round = 0; round < 20; ++round) {
      int delivered = 0;
      hits = SearchLibrary(db, query, [&](const TLibraryHit&) { return ++delivered < 100; });
    }
    std::printf("%lld hits, %.2f ms a round [%.2f]\n", static_cast<long long>(hits), Ms(clock) / 20,
                (ThreadCpuMs() - cpu) / 20);
    return 0;
  }
  if (args.size() < 2 || !(mode.isEmpty() || mode == QStringLiteral("--again") || mode == QStringLiteral("--queries"))) {
    std::fprintf(stderr, "usage: library_bench [--again|--queries|--repeat] DIR [VIDEOS [ENTRIES]]\n");
    return 2;
  }
  const QString dir = QFileInfo(args[1]).absoluteFilePath();
  const int videos = args.size() > 2 ? args[2].toInt() : 2000;
  const int entries = args.size() > 3 ? args[3].toInt() : 1500;
  const QString root = dir + QStringLiteral("/videos");
  const QString dbPath = dir + QStringLiteral("/library.sqlite");
  const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
  if (rg.isEmpty()) std::printf("(rg is not installed: bench/library/run installs it; no references)\n");

  qint64 bytes = 0;
  int made = videos;
  QElapsedTimer clock;
  if (mode.isEmpty()) {
    QDir(dir).removeRecursively();
    clock.start();
    bytes = MakeLibrary(root, videos, entries);
    std::printf("library: %d videos x %d entries, %.1f MB of SRT files (made in %.1f s)\n", videos, entries,
                bytes / 1e6, Ms(clock) / 1000);
  } else {
    QDirIterator files(root, {QStringLiteral("*.srt")}, QDir::Files, QDirIterator::Subdirectories);
    for (made = 0; files.hasNext(); ++made) bytes += QFileInfo(files.next()).size();
    std::printf("library: %d videos, %.1f MB of SRT files (made by an earlier run)\n", made, bytes / 1e6);
  }

  std::unique_ptr<TLibraryDb> db;
  if (mode == QStringLiteral("--queries")) {
    db = std::make_unique<TLibraryDb>(dbPath);
  } else {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath + QLatin1String(suffix));
    db = std::make_unique<TLibraryDb>(dbPath);
    const double peakBefore = PeakMb();
    clock.start();
    const double cpuStart = ProcessCpuMs();
    const TLibraryUpdate built = UpdateLibrary(*db, {root});
    const double buildMs = Ms(clock);
    // The processor time too: on a shared machine the wall clock also counts
    // the time other programs had the processor.
    const double cpuMs = ProcessCpuMs() - cpuStart;
    std::printf("index from nothing: %.2f s, %.1f MB/s; processor time %.2f s, %.1f MB/s (goal >= 25 MB/s); "
                "%lld videos read\n",
                buildMs / 1000, bytes / 1e6 / (buildMs / 1000), cpuMs / 1000, bytes / 1e6 / (cpuMs / 1000),
                static_cast<long long>(built.Read));
    std::printf("peak memory of the process: %.0f MB (goal <= 500 MB; %.0f MB before indexing)\n", PeakMb(),
                peakBefore);
    db->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::printf("database: %.1f MB, %.2f x the SRT files (goal <= 1.6)\n", QFileInfo(dbPath).size() / 1e6,
                double(QFileInfo(dbPath).size()) / double(bytes));
  }

  QueryTable(*db, root, rg);
  // The command line's goal is set for the library of 2,000 videos; on a
  // larger one its common words would take minutes to print.
  if (!rg.isEmpty() && made <= 2000) CommandTable(root, dbPath, rg);
  if (mode == QStringLiteral("--queries")) return 0;

  // Updates on a connection of their own, as the window's indexing thread
  // and the command line have.
  db.reset();
  db = std::make_unique<TLibraryDb>(dbPath);
  clock.start();
  UpdateLibrary(*db, {root});
  std::printf("\nupdate with nothing changed: %.0f ms (goal <= 1000 ms)\n", Ms(clock));
  if (!rg.isEmpty()) {
    const TRun command = Measure(Program(), {"--search", "zzzzqq", "--db", dbPath, root});
    std::printf("the same as the command line's whole process, with a search that finds nothing: %.0f ms "
                "[processor %.0f ms]\n",
                command.WallMs, command.CpuMs);
  }
  // Ten files change: one more entry each.
  std::mt19937 random(7);
  for (int i = 0; i < 10; ++i) {
    const int v = (i * 197) % std::max(made, 1);
    const QString srt = QStringLiteral("%1/season-%2/episode-%3.srt")
                            .arg(root)
                            .arg(v / 50, 2, 10, QChar(u'0'))
                            .arg(v, 4, 10, QChar(u'0'));
    QFile file(srt);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(SrtFile(random, entries + 1, 0));
  }
  clock.start();
  const TLibraryUpdate changed = UpdateLibrary(*db, {root});
  std::printf("update after 10 files changed: %.0f ms, %lld read again\n", Ms(clock),
              static_cast<long long>(changed.Read));
  return 0;
}
