// Player benchmark on the 1080p fixture. Each figure is measured against a
// bare GStreamer reference in the same run:
//  1. CPU seconds per second of playback with frames reaching a callback that
//     keeps them, shown at the default window's image area and at full size,
//     against decode-only playback in real time;
//  2. seek latency, SetNewPosition to the target's frame at the callback,
//     paused and playing, against a flushing accurate seek on a bare playbin;
//  3. OpenURL to the first frame, against a bare playbin prerolling the file;
//  4. jumps through twenty matches while paused, shown at the window's image
//     area, with and without the frames made ahead, against the bare seek;
//     what making a frame ahead costs, and whether it makes a playing
//     pipeline late;
//  5. a line's small picture for the lines panel, exact and keyframe-nearest,
//     CPU per picture against a bare playbin's accurate seek and against
//     ffmpeg decoding the one frame; and jumps while pictures are being
//     made, against the same jumps without.
#include <gst/gst.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <vector>

#include "bench/common/BenchUtil.h"
#include "player/uFMXMfPlayerClass.h"
#include "player/uFramePreparer.h"
#include "player/uThumbnailMaker.h"
#include "tests/common/Fixtures.h"

namespace {

constexpr double PlaySeconds = 10.0;

double CpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

GstElement* BarePlaybin(const QString& AFile) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  const QByteArray uri = QUrl::fromLocalFile(AFile).toEncoded();
  g_object_set(playbin, "uri", uri.constData(), "video-sink", gst_element_factory_make("fakesink", nullptr),
               nullptr);
  return playbin;
}

bool WaitAsyncDone(GstElement* APipeline) {
  GstBus* bus = gst_element_get_bus(APipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
  const bool isOk = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  return isOk;
}

// A player whose frame callback keeps the frame, as the window does.
struct TBenchPlayer {
  TBenchPlayer() {
    QObject::connect(&Player, &TMfPlayer::FrameReady, [this](const QImage& ABitmap) {
      Kept = ABitmap;
      ++Frames;
      LastFramePosition = Player.Position();
      FrameTime = Clock.nsecsElapsed();
    });
    QObject::connect(&Player, &TMfPlayer::DurationKnown, [this] { isDurationKnown = true; });
    Clock.start();
  }
  TMfPlayer Player;
  QElapsedTimer Clock;
  QImage Kept;
  int Frames = 0;
  uint64_t LastFramePosition = 0;
  qint64 FrameTime = 0;
  bool isDurationKnown = false;
};

// CPU seconds per second of wall time while the player plays AFile, its
// frames shown at ADisplaySize (empty: full size).
double PlayerCpu(const QString& AFile, QSize ADisplaySize, int& AFrames, QSize& AFrameSize) {
  TBenchPlayer p;
  p.Player.SetDisplaySize(ADisplaySize);
  p.Player.OpenURL(AFile);
  Pump([&] { return p.isDurationKnown; }, 10000);
  const int frames0 = p.Frames;
  const double cpu0 = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  p.Player.StartPause();
  // A real event loop, as in the program: a polling one would add its own CPU.
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(PlaySeconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  const double cpu = (CpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
  AFrames = p.Frames - frames0;
  AFrameSize = p.Kept.size();
  p.Player.MediaShutDown();
  return cpu;
}

void CpuFigure(const QString& AFile) {
  // Reference: decode only, in real time.
  const QByteArray description = "filesrc location=\"" + AFile.toUtf8() +
                                 "\" ! qtdemux ! h264parse ! avdec_h264 ! fakesink sync=true";
  GstElement* pipeline = gst_parse_launch(description.constData(), nullptr);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  WaitAsyncDone(pipeline);
  const double cpu0 = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  QThread::msleep(static_cast<unsigned long>(PlaySeconds * 1000));
  const double reference = (CpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);

  // The image area of the main window at its default size, then full size.
  for (QSize display : {QSize(640, 400), QSize()}) {
    int frames = 0;
    QSize frameSize;
    const double ours = PlayerCpu(AFile, display, frames, frameSize);
    const QString shown = display.isEmpty() ? QStringLiteral("at full size")
                                            : QStringLiteral("shown at %1x%2").arg(display.width()).arg(display.height());
    std::printf("1. CPU per second of playback, frames %s: player %.3f s/s (%d frames of %dx%d to the callback), "
                "decode-only reference %.3f s/s, ratio %.2fx (goal <= 1.3x)\n",
                qPrintable(shown), ours, frames, frameSize.width(), frameSize.height(), reference,
                ours / reference);
    std::fflush(stdout);
  }
}

std::vector<uint64_t> SeekTargets() {
  // Twenty targets through the 2 s GOPs of 30 fps: on a keyframe and 15, 30,
  // 45 and 57 frames after one, in GOPs spread over the file.
  const int offsets[] = {0, 15, 30, 45, 57};
  std::vector<uint64_t> targets;
  for (int i = 0; i < 20; ++i) {
    const int gop = (i * 7 + 3) % 28;  // keeps consecutive targets far apart
    targets.push_back(static_cast<uint64_t>(gop) * 2 * HnsPerSecond +
                      static_cast<uint64_t>(offsets[i % 5]) * HnsPerSecond / 30);
  }
  return targets;
}

std::vector<double> ReferenceSeeks(const QString& AFile, const std::vector<uint64_t>& ATargets, bool AisPlaying) {
  GstElement* playbin = BarePlaybin(AFile);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  WaitAsyncDone(playbin);
  if (AisPlaying) {
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    gst_element_get_state(playbin, nullptr, nullptr, 5 * GST_SECOND);
  }
  std::vector<double> ms;
  for (uint64_t t : ATargets) {
    QThread::msleep(150);
    QElapsedTimer clock;
    clock.start();
    gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            static_cast<gint64>(t * 100));
    WaitAsyncDone(playbin);
    ms.push_back(clock.nsecsElapsed() / 1e6);
  }
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return ms;
}

std::vector<double> PlayerSeeks(const QString& AFile, const std::vector<uint64_t>& ATargets, bool AisPlaying) {
  TBenchPlayer p;
  p.Player.OpenURL(AFile);
  Pump([&] { return p.isDurationKnown; }, 10000);
  if (AisPlaying) {
    p.Player.StartPause();
    Pump([&] { return !p.Player.IsSeeking(); }, 5000);
  }
  std::vector<double> ms;
  for (uint64_t t : ATargets) {
    Pump([] { return false; }, 150);
    const qint64 start = p.Clock.nsecsElapsed();
    const int frames = p.Frames;
    p.Player.SetNewPosition(t);
    // The first frame that reaches the callback from the target on.
    Pump([&] {
      return p.Frames > frames && p.LastFramePosition + HnsPerSecond / 30 >= t &&
             p.LastFramePosition < t + HnsPerSecond / 3;
    }, 5000);
    ms.push_back((p.FrameTime - start) / 1e6);
    Pump([&] { return !p.Player.IsSeeking(); }, 5000);
  }
  p.Player.MediaShutDown();
  return ms;
}

void SeekFigure(const QString& AFile) {
  const std::vector<uint64_t> targets = SeekTargets();
  for (bool playing : {false, true}) {
    const std::vector<double> reference = ReferenceSeeks(AFile, targets, playing);
    const std::vector<double> ours = PlayerSeeks(AFile, targets, playing);
    std::vector<double> ratios, keyframe;
    for (size_t i = 0; i < targets.size(); ++i) {
      ratios.push_back(ours[i] / reference[i]);
      if (i % 5 == 0) keyframe.push_back(ours[i]);
    }
    std::printf("2. Seek latency %s: player median %.1f ms, reference median %.1f ms, median ratio %.2f "
                "(goal <= 1.2); at a keyframe player median %.1f ms, max %.1f ms (goal <= 50 ms)\n",
                playing ? "playing" : "paused ", Median(ours), Median(reference), Median(ratios),
                Median(keyframe), *std::max_element(keyframe.begin(), keyframe.end()));
  }
}

void OpenFigure(const QString& AFile) {
  std::vector<double> reference, ours;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer clock;
    clock.start();
    GstElement* playbin = BarePlaybin(AFile);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    WaitAsyncDone(playbin);
    reference.push_back(clock.nsecsElapsed() / 1e6);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);

    TBenchPlayer p;
    const qint64 start = p.Clock.nsecsElapsed();
    p.Player.OpenURL(AFile);
    Pump([&] { return p.Frames > 0; }, 10000);
    ours.push_back((p.FrameTime - start) / 1e6);
    Pump([&] { return p.isDurationKnown; }, 10000);
    p.Player.MediaShutDown();
  }
  std::printf("3. OpenURL to the first frame: player median %.1f ms, bare preroll median %.1f ms, ratio "
              "%.2fx (goal <= 1.5x)\n",
              Median(ours), Median(reference), Median(ours) / Median(reference));
}


// The box of a row's picture in the lines panel.
constexpr QSize ThumbBox(74, 34);

// Times for pictures that are none of ATargets: a row every 0.7 s.
std::vector<uint64_t> RowTimes(int ACount) {
  std::vector<uint64_t> times;
  for (int i = 0; i < ACount; ++i) times.push_back(static_cast<uint64_t>(i) * 7 * HnsPerSecond / 10 + HnsPerSecond / 7);
  return times;
}

// Jumps while paused, SetNewPosition to the right frame at the callback; with
// AisPrepared the frames of all targets were made ahead first; with
// AisThumbnails the lines' pictures are being made all along.
std::vector<double> PlayerJumps(const QString& AFile, const std::vector<uint64_t>& ATargets, bool AisPrepared,
                                double& ACpuPerFrame, bool AisThumbnails = false) {
  TBenchPlayer p;
  p.Player.SetDisplaySize(QSize(640, 400));
  p.Player.OpenURL(AFile);
  Pump([&] { return p.isDurationKnown; }, 10000);
  Pump([&] { return p.Player.State() == TPlayerState::Paused; }, 5000);
  if (AisThumbnails) {
    p.Player.SetThumbnailBox(ThumbBox);
    p.Player.WantThumbnails(RowTimes(80));
  }
  if (AisPrepared) {
    const double cpu0 = CpuSeconds();
    p.Player.PrepareFrames(ATargets);
    Pump([&] {
      const TFramePreparer* f = p.Player.FramePreparer();
      return f && f->IsIdle();
    }, 120000);
    const TFramePreparer* f = p.Player.FramePreparer();
    ACpuPerFrame = f && f->MadeCount() ? (CpuSeconds() - cpu0) / f->MadeCount() : 0;
  }
  std::vector<double> ms;
  for (uint64_t t : ATargets) {
    Pump([] { return false; }, 150);
    const qint64 start = p.Clock.nsecsElapsed();
    const int frames = p.Frames;
    p.Player.SetNewPosition(t);
    // The first frame handed over that shows the target (a prepared one
    // carries no position: it is the target's by construction).
    const bool isReady = p.Frames > frames;
    if (!isReady)
      Pump([&] {
        return p.Frames > frames && p.LastFramePosition + HnsPerSecond / 30 >= t &&
               p.LastFramePosition < t + HnsPerSecond / 3;
      }, 5000);
    ms.push_back((p.FrameTime - start) / 1e6);
    Pump([&] { return !p.Player.IsSeeking(); }, 5000);
  }
  p.Player.MediaShutDown();
  return ms;
}

// Frames a real-time decode-only pipeline drops as late in ASeconds, with a
// frame preparer at work on ATargets of the same file or without one.
uint64_t LateFrames(const QString& AFile, const std::vector<uint64_t>& ATargets, bool AisPreparing) {
  const QByteArray description = "filesrc location=\"" + AFile.toUtf8() +
                                 "\" ! qtdemux ! h264parse ! avdec_h264 ! fakesink name=sink sync=true qos=true "
                                 "max-lateness=20000000";
  GstElement* pipeline = gst_parse_launch(description.constData(), nullptr);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  WaitAsyncDone(pipeline);
  std::unique_ptr<TFramePreparer> preparer;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  if (AisPreparing) {
    preparer = std::make_unique<TFramePreparer>(AFile);
    preparer->SetBox(QSize(640, 400));
    preparer->Want(ATargets);
  }
  QThread::msleep(static_cast<unsigned long>(PlaySeconds * 1000));
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstStructure* stats = nullptr;
  g_object_get(sink, "stats", &stats, nullptr);
  guint64 dropped = 0;
  if (stats) gst_structure_get_uint64(stats, "dropped", &dropped);
  if (stats) gst_structure_free(stats);
  gst_object_unref(sink);
  const int64_t made = preparer ? preparer->MadeCount() : 0;
  preparer.reset();
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (AisPreparing) std::printf("   (%lld frames made ahead during the playback)\n", static_cast<long long>(made));
  return dropped;
}

double Maximum(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Waits for the maker's word that it is idle and ADone, without an event
// loop (the maker needs none), so that the process's CPU time is the maker's.
class TIdleWait {
 public:
  explicit TIdleWait(TThumbnailMaker& AMaker) : FMaker(AMaker) {
    FMaker.SetIdleNotify([this] {
      std::lock_guard lock(FLock);
      ++FTold;
      FCond.notify_all();
    });
  }
  ~TIdleWait() { FMaker.SetIdleNotify(nullptr); }
  void Wait(const std::function<bool()>& ADone, int ATimeoutMs) {
    std::unique_lock lock(FLock);
    FCond.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [&] { return FTold > 0 && ADone(); });
  }

 private:
  TThumbnailMaker& FMaker;
  std::mutex FLock;
  std::condition_variable FCond;
  int FTold = 0;
};

// Process CPU seconds per picture a thumbnail maker of ASeek takes for ATimes.
double ThumbnailCpu(const QString& AFile, const std::vector<uint64_t>& ATimes, TThumbnailMaker::TSeek ASeek,
                    double& AWallMs) {
  TThumbnailMaker maker(AFile, ASeek);
  TIdleWait idle(maker);
  maker.SetBox(ThumbBox);
  maker.Want({ATimes.front()});  // opens the pipeline, not counted
  idle.Wait([&] { return maker.IsIdle() && maker.Count() == 1; }, 60000);
  const int64_t made0 = maker.MadeCount();
  const double cpu0 = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  maker.Want(std::vector<uint64_t>(ATimes.begin() + 1, ATimes.end()));
  idle.Wait([&] { return maker.IsIdle(); }, 120000);
  const int64_t made = std::max<int64_t>(1, maker.MadeCount() - made0);
  AWallMs = wall.nsecsElapsed() / 1e6 / made;
  return (CpuSeconds() - cpu0) / made;
}

// The same pictures' frames from a bare playbin, accurate flushing seeks to a fakesink.
double BareSeekCpu(const QString& AFile, const std::vector<uint64_t>& ATimes) {
  GstElement* playbin = BarePlaybin(AFile);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  WaitAsyncDone(playbin);
  const double cpu0 = CpuSeconds();
  for (size_t i = 1; i < ATimes.size(); ++i) {
    gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            static_cast<gint64>(ATimes[i] * 100));
    WaitAsyncDone(playbin);
  }
  const double cpu = (CpuSeconds() - cpu0) / double(ATimes.size() - 1);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return cpu;
}

// ffmpeg decoding the one frame at each time, scaled to the box: CPU of the
// child processes per frame, their start-up included.
double FfmpegCpu(const QString& AFile, const std::vector<uint64_t>& ATimes) {
  auto childCpu = [] {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
  };
  const double cpu0 = childCpu();
  for (size_t i = 1; i < ATimes.size(); ++i) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-nostdin", "-ss", QString::number(double(ATimes[i]) / HnsPerSecond, 'f', 3), "-i", AFile,
                  "-frames:v", "1", "-s", QStringLiteral("%1x%2").arg(ThumbBox.width()).arg(ThumbBox.height()), "-f",
                  "rawvideo", "-y", "/dev/null"});
    if (!ffmpeg.waitForFinished(60000)) return -1;
  }
  return (childCpu() - cpu0) / double(ATimes.size() - 1);
}

void ThumbnailFigure(const QString& AFile) {
  const std::vector<uint64_t> times = SeekTargets();  // keyframes and 15 to 57 frames past one
  double exactWall = 0, keyWall = 0;
  const double exact = ThumbnailCpu(AFile, times, TThumbnailMaker::TSeek::Exact, exactWall);
  const double key = ThumbnailCpu(AFile, times, TThumbnailMaker::TSeek::Keyframe, keyWall);
  const double bare = BareSeekCpu(AFile, times);
  const double ffmpeg = FfmpegCpu(AFile, times);
  std::printf("5. A line's picture (%dx%d) of the 1080p file, %zu times: exact %.1f ms CPU (%.1f ms wall) per picture, "
              "keyframe-nearest %.1f ms CPU (%.1f ms wall); bare playbin accurate seek %.1f ms CPU per frame; "
              "ffmpeg -ss one frame %.1f ms CPU per frame (process start included)\n",
              ThumbBox.width(), ThumbBox.height(), times.size() - 1, exact * 1000, exactWall, key * 1000, keyWall,
              bare * 1000, ffmpeg * 1000);
  std::fflush(stdout);
  // Taken in turns, twice each, so that a change in the machine's load
  // falls on both.
  double unused = 0;
  std::vector<double> alone, busy;
  for (int round = 0; round < 2; ++round) {
    for (double ms : PlayerJumps(AFile, times, false, unused)) alone.push_back(ms);
    for (double ms : PlayerJumps(AFile, times, false, unused, true)) busy.push_back(ms);
  }
  std::printf("   jumps while paused, %zu targets twice: median %.1f ms, max %.1f ms while pictures are made; "
              "median %.1f ms, max %.1f ms without\n",
              times.size(), Median(busy), Maximum(busy), Median(alone), Maximum(alone));
  std::fflush(stdout);
}

void JumpFigure(const QString& AFile) {
  const std::vector<uint64_t> targets = SeekTargets();
  const std::vector<double> reference = ReferenceSeeks(AFile, targets, false);
  double cpuPerFrame = 0, unused = 0;
  const std::vector<double> prepared = PlayerJumps(AFile, targets, true, cpuPerFrame);
  const std::vector<double> plain = PlayerJumps(AFile, targets, false, unused);
  std::printf("4. Jump latency through %zu matches, paused, shown at 640x400: with frames made ahead median %.2f ms, "
              "max %.2f ms (goal: median <= 20 ms); without median %.1f ms, max %.1f ms (goal <= 1.1x the bare "
              "seek); bare GStreamer accurate seek median %.1f ms, max %.1f ms\n",
              targets.size(), Median(prepared), Maximum(prepared), Median(plain), Maximum(plain), Median(reference),
              Maximum(reference));
  std::printf("   making a frame ahead: %.1f ms CPU per frame (whole process while paused)\n", cpuPerFrame * 1000);
  std::fflush(stdout);
  const uint64_t lateAlone = LateFrames(AFile, targets, false);
  const uint64_t latePreparing = LateFrames(AFile, targets, true);
  std::printf("   late frames dropped by a real-time decode of %.0f s: %llu while frames are made ahead, %llu "
              "without\n",
              PlaySeconds, static_cast<unsigned long long>(latePreparing), static_cast<unsigned long long>(lateAlone));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  if (argc > 1) qputenv("QUENNEL_FIXTURES", argv[1]);
  QGuiApplication app(argc, argv);
  gst_init(nullptr, nullptr);
  const QString file = FixturePath("hd.mp4");
  std::printf("player benchmark on %s\n", qPrintable(file));
  std::fflush(stdout);
  if (qEnvironmentVariableIsSet("QUENNEL_BENCH_THUMBS_ONLY")) {
    ThumbnailFigure(file);
    return 0;
  }
  if (qEnvironmentVariableIsSet("QUENNEL_BENCH_JUMPS_ONLY")) {
    JumpFigure(file);
  } else if (!qEnvironmentVariableIsSet("QUENNEL_BENCH_CPU_ONLY")) {
    OpenFigure(file);  // also warms the file cache for the others
    std::fflush(stdout);
    SeekFigure(file);
    std::fflush(stdout);
    JumpFigure(file);
    ThumbnailFigure(file);
  }
  if (!qEnvironmentVariableIsSet("QUENNEL_BENCH_JUMPS_ONLY")) CpuFigure(file);
  return 0;
}
