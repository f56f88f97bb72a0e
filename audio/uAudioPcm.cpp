#include "audio/uAudioPcm.h"

#include "units/uStreamingHandOver.h"

#include <QFile>
#include <QFileInfo>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// parsebin's answers to autoplug-select (its enum is not in a public header).
constexpr int SelectTry = 0, SelectExpose = 1;

// Pictures and text are left unparsed: they end in fakesinks straight from
// the demuxer. (A film's video decoded would cost many times its sound.)
int OnAutoplugSelect(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
  const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  if (!klass) return SelectTry;
  const QByteArray kinds(klass);
  const bool isCodec = kinds.contains("Decoder") || kinds.contains("Parser") || kinds.contains("Converter");
  const bool isNotSound = kinds.contains("Video") || kinds.contains("Image") || kinds.contains("Subtitle");
  return isCodec && isNotSound && !kinds.contains("Demux") ? SelectExpose : SelectTry;
}

class TPcmPipeline {
public:
  explicit TPcmPipeline(int rate) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    FPipeline = gst_pipeline_new(nullptr);
    // Demuxed by parsebin, and only the sound decoded: uridecodebin's
    // queues for every stream cost more than decoding the sound itself.
    FSource = gst_element_factory_make("filesrc", nullptr);
    FDecode = gst_element_factory_make("parsebin", nullptr);
    FConvert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* mono = gst_element_factory_make("capsfilter", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    FSink = gst_element_factory_make("appsink", nullptr);
    if (!FPipeline || !FSource || !FDecode || !FConvert || !mono || !resample || !FSink) {
      for (GstElement* e : {FSource, FDecode, FConvert, mono, resample, FSink})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      FDecode = FSink = nullptr;
      return;
    }
    // Mixed down before resampling, in floats as decoders give them: the
    // resampler then works on one channel. Its lowest quality is plenty for
    // speech and the cheapest; the last step to 16 bits is ours.
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING,
                                        "interleaved", "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(mono, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(resample, "quality", 0, nullptr);
    caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING,
                               "interleaved", "channels", G_TYPE_INT, 1, "rate", G_TYPE_INT, rate, nullptr);
    // Not in time: as fast as it decodes. Buffers are gathered on the
    // streaming thread into chunks of a quarter second, so the caller's
    // thread wakes a few times a second of sound rather than per buffer.
    g_object_set(FSink, "sync", FALSE, "caps", caps, "emit-signals", FALSE, nullptr);
    gst_caps_unref(caps);
    FChunkSamples = size_t(rate / 4);
    GstAppSinkCallbacks callbacks{};
    callbacks.eos = &TPcmPipeline::OnEos;
    callbacks.new_sample = &TPcmPipeline::OnSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(FSink), &callbacks, this, nullptr);
    gst_bin_add_many(GST_BIN(FPipeline), FSource, FDecode, FConvert, mono, resample, FSink, nullptr);
    gst_element_link(FSource, FDecode);
    gst_element_link_many(FConvert, mono, resample, FSink, nullptr);
    g_signal_connect(FDecode, "autoplug-select", G_CALLBACK(&OnAutoplugSelect), nullptr);
    g_signal_connect(FDecode, "pad-added", G_CALLBACK(&TPcmPipeline::OnPadAdded), this);
    g_signal_connect(FDecode, "drained", G_CALLBACK(&TPcmPipeline::OnDrained), this);
  }
  ~TPcmPipeline() {
    Stop();
    if (FPipeline) {
      gst_element_set_state(FPipeline, GST_STATE_NULL);
      gst_object_unref(FPipeline);
    }
    StreamingHandOver();
  }
  TPcmPipeline(const TPcmPipeline&) = delete;
  TPcmPipeline& operator=(const TPcmPipeline&) = delete;

  QString Run(const QString& file, const std::function<bool(std::span<const int16_t>)>& chunk,
              const std::atomic<bool>* cancel, int64_t* durationMs, int64_t fromMs = 0, int64_t* firstMs = nullptr) {
    if (!FSink) return QStringLiteral("the media framework lacks parsebin, audioconvert or appsink");
    g_object_set(FSource, "location", QFile::encodeName(file).constData(), nullptr);
    StreamingHandOver();
    if (durationMs) *durationMs = -1;
    if (fromMs > 0) {
      const QString error = SeekPaused(fromMs, cancel);
      if (!error.isEmpty() || (cancel && cancel->load())) return error;
    }
    if (gst_element_set_state(FPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return BusError().isEmpty() ? QStringLiteral("the media framework cannot open it") : BusError();
    bool isFirst = true;
    std::vector<int16_t> samples;
    for (;;) {
      bool isEnd = false;
      samples.clear();
      {
        std::unique_lock lock(FMutex);
        FReady.wait_for(lock, std::chrono::milliseconds(50),
                        [&] { return FPending.size() >= FChunkSamples || FIsEos; });
        samples.swap(FPending);
        isEnd = FIsEos;
        if (FIsDrained && !FIsAudioLinked) return QStringLiteral("no audio stream");
      }
      FDrained.notify_all();
      if (cancel && cancel->load()) return {};
      if (!samples.empty()) {
        if (isFirst && durationMs) {
          gint64 duration = -1;
          if (gst_element_query_duration(FPipeline, GST_FORMAT_TIME, &duration) && duration > 0)
            *durationMs = duration / GST_MSECOND;
        }
        if (isFirst && firstMs) {
          std::lock_guard lock(FMutex);
          *firstMs = FFirstPts == GST_CLOCK_TIME_NONE ? fromMs : int64_t(FFirstPts / GST_MSECOND);
        }
        isFirst = false;
        if (!chunk(samples)) return {};
      }
      if (isEnd) {
        std::lock_guard lock(FMutex);
        if (FPending.empty()) return {};
        continue;
      }
      const QString error = BusError();
      if (!error.isEmpty()) return error;
    }
  }

  // Prerolls paused and seeks to fromMs exactly: the decoder then clips its
  // first buffer to it.
  QString SeekPaused(int64_t fromMs, const std::atomic<bool>* cancel) {
    if (gst_element_set_state(FPipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
      return BusError().isEmpty() ? QStringLiteral("the media framework cannot open it") : BusError();
    for (;;) {
      if (cancel && cancel->load()) return {};
      const GstStateChangeReturn state = gst_element_get_state(FPipeline, nullptr, nullptr, 50 * GST_MSECOND);
      if (state == GST_STATE_CHANGE_SUCCESS || state == GST_STATE_CHANGE_NO_PREROLL) break;
      const QString error = BusError();
      if (!error.isEmpty()) return error;
      if (state == GST_STATE_CHANGE_FAILURE) return QStringLiteral("the media framework cannot open it");
    }
    if (!gst_element_seek_simple(FPipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 fromMs * GST_MSECOND))
      return QStringLiteral("cannot seek in it");
    return {};
  }

  // Lets a streaming thread that waits for room go: the caller is done.
  void Stop() {
    {
      std::lock_guard lock(FMutex);
      FIsStopped = true;
    }
    FDrained.notify_all();
  }

private:
  // The first error on the bus, in GStreamer's words, or that the file's
  // streams hold no sound; empty when neither.
  QString BusError() {
    GstBus* bus = gst_element_get_bus(FPipeline);
    QString error;
    while (GstMessage* message =
               gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_STREAM_COLLECTION))) {
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_COLLECTION) {
        // The demuxer's list of streams, known before any is read through.
        GstStreamCollection* streams = nullptr;
        gst_message_parse_stream_collection(message, &streams);
        bool isAudio = false;
        for (guint i = 0; streams && i < gst_stream_collection_get_size(streams); ++i)
          isAudio |= (gst_stream_get_stream_type(gst_stream_collection_get_stream(streams, i)) &
                      GST_STREAM_TYPE_AUDIO) != 0;
        if (streams && !isAudio) FIsWithoutAudio = true;
        if (streams) gst_object_unref(streams);
      } else if (error.isEmpty()) {
        GError* gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        error = QString::fromUtf8(gerror && gerror->message ? gerror->message : "the media framework failed");
        g_clear_error(&gerror);
      }
      gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (FIsWithoutAudio) return QStringLiteral("no audio stream");
    std::lock_guard lock(FMutex);
    // Read through without a sound track (when no list of streams came).
    if (FIsDrained && !FIsAudioLinked) return QStringLiteral("no audio stream");
    return error;
  }

  // A demuxed stream: the first sound track goes to a decoder, every other
  // track into nothing, so the demuxer never waits on it.
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    const TStreamingCall call;
    auto* self = static_cast<TPcmPipeline*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool isAudio = caps && !gst_caps_is_empty(caps) &&
                         g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    if (caps) gst_caps_unref(caps);
    bool isTaken = false;
    {
      std::lock_guard lock(self->FMutex);
      isTaken = isAudio && !self->FIsAudioLinked;
      if (isTaken) self->FIsAudioLinked = true;
    }
    GstElement* next = gst_element_factory_make(isTaken ? "decodebin" : "fakesink", nullptr);
    if (isTaken)
      g_signal_connect(next, "pad-added", G_CALLBACK(&TPcmPipeline::OnDecodedPad), self);
    else
      g_object_set(next, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(self->FPipeline), next);
    gst_element_sync_state_with_parent(next);
    GstPad* sinkPad = gst_element_get_static_pad(next, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
  }

  // The decoded sound: on to the mixdown and the resampler.
  static void OnDecodedPad(GstElement*, GstPad* pad, gpointer data) {
    const TStreamingCall call;
    auto* self = static_cast<TPcmPipeline*>(data);
    GstPad* sinkPad = gst_element_get_static_pad(self->FConvert, "sink");
    if (!gst_pad_is_linked(sinkPad)) gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
  }

  // On the streaming thread: the samples join the pending ones, as 16 bits.
  // Far ahead of the caller, it waits for room.
  static GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
    const TStreamingCall call;
    auto* self = static_cast<TPcmPipeline*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
      std::lock_guard lock(self->FMutex);
      if (self->FFirstPts == GST_CLOCK_TIME_NONE) self->FFirstPts = GST_BUFFER_PTS(buffer);
    }
    bool isStopped = false;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* in = reinterpret_cast<const float*>(map.data);
      const size_t n = map.size / sizeof(float);
      std::unique_lock lock(self->FMutex);
      self->FDrained.wait(lock, [&] { return self->FPending.size() < MaxPendingChunks * self->FChunkSamples || self->FIsStopped; });
      isStopped = self->FIsStopped;
      const size_t at = self->FPending.size();
      self->FPending.resize(at + n);
      int16_t* out = self->FPending.data() + at;
      for (size_t i = 0; i < n; ++i) out[i] = int16_t(std::lrint(std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f)));
      // Told under the lock: the caller may destroy the condition once it holds it.
      if (self->FPending.size() >= self->FChunkSamples) self->FReady.notify_one();
      lock.unlock();
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return isStopped ? GST_FLOW_EOS : GST_FLOW_OK;
  }

  static void OnEos(GstAppSink*, gpointer data) {
    const TStreamingCall call;
    auto* self = static_cast<TPcmPipeline*>(data);
    std::lock_guard lock(self->FMutex);
    self->FIsEos = true;
    self->FReady.notify_one();
  }

  static void OnDrained(GstElement*, gpointer data) {
    const TStreamingCall call;
    auto* self = static_cast<TPcmPipeline*>(data);
    std::lock_guard lock(self->FMutex);
    self->FIsDrained = true;
  }

  GstElement* FPipeline = nullptr;
  GstElement* FSource = nullptr;
  GstElement* FDecode = nullptr;
  GstElement* FConvert = nullptr;
  GstElement* FSink = nullptr;
  // Between the streaming threads and the caller's: the pad flags and the
  // samples handed over.
  std::mutex FMutex;
  std::condition_variable FReady;    // a chunk is pending, or the end
  std::condition_variable FDrained;  // the caller took what was pending, or stopped
  bool FIsAudioLinked = false;
  bool FIsDrained = false;
  bool FIsEos = false;
  bool FIsStopped = false;
  bool FIsWithoutAudio = false;  // the caller's alone
  GstClockTime FFirstPts = GST_CLOCK_TIME_NONE;
  std::vector<int16_t> FPending;
  size_t FChunkSamples = 4000;
  static constexpr size_t MaxPendingChunks = 8;
};

}  // namespace

namespace {

QString CheckedDecode(const QString& AFile, const std::function<bool(std::span<const int16_t>)>& AChunk,
                      const std::atomic<bool>* ACancel, int ARate, int64_t* ADurationMs, int64_t AFromMs,
                      int64_t* AFirstMs) {
  if (ADurationMs) *ADurationMs = -1;
  const QFileInfo info(AFile);
  if (!info.exists()) return QStringLiteral("no such file");
  if (!info.isFile() || !info.isReadable()) return QStringLiteral("the file cannot be read");
  if (ARate < 1000 || ARate > 192000) return QStringLiteral("unsupported sample rate");
  TPcmPipeline pipeline(ARate);
  return pipeline.Run(AFile, AChunk, ACancel, ADurationMs, AFromMs, AFirstMs);
}

}  // namespace

QString DecodePcm(const QString& AFile, const std::function<bool(std::span<const int16_t> ASamples)>& AChunk,
                  const std::atomic<bool>* ACancel, int ARate, int64_t* ADurationMs, int64_t* AFirstMs) {
  if (AFirstMs) *AFirstMs = 0;
  return CheckedDecode(AFile, AChunk, ACancel, ARate, ADurationMs, 0, AFirstMs);
}

QString DecodePcmFrom(const QString& AFile, int64_t AFromMs,
                      const std::function<bool(std::span<const int16_t> ASamples)>& AChunk,
                      const std::atomic<bool>* ACancel, int ARate, int64_t* AFirstMs) {
  if (AFirstMs) *AFirstMs = AFromMs;
  return CheckedDecode(AFile, AChunk, ACancel, ARate, nullptr, AFromMs, AFirstMs);
}
