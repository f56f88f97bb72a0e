#include "audio/uAudioPcm.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <mutex>

namespace {

// decodebin's answers to autoplug-select (its enum is not in a public header).
constexpr int SelectTry = 0, SelectExpose = 1;

// Pictures and text are left undecoded, unparsed: decoding a film's video
// would cost many times what its sound does. Their pads end in fakesinks.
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
    FDecode = gst_element_factory_make("uridecodebin", nullptr);
    FConvert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    FSink = gst_element_factory_make("appsink", nullptr);
    if (!FPipeline || !FDecode || !FConvert || !resample || !filter || !FSink) {
      for (GstElement* e : {FDecode, FConvert, resample, filter, FSink})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      FDecode = FSink = nullptr;
      return;
    }
    // Low quality is plenty for speech at 16 kHz and several times faster.
    g_object_set(resample, "quality", 2, nullptr);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                        "interleaved", "channels", G_TYPE_INT, 1, "rate", G_TYPE_INT, rate, nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Not in time: as fast as it decodes. A bounded queue holds the decoder
    // back while the caller is busy with a chunk.
    g_object_set(FSink, "sync", FALSE, "max-buffers", 64, "drop", FALSE, "emit-signals", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(FPipeline), FDecode, FConvert, resample, filter, FSink, nullptr);
    gst_element_link_many(FConvert, resample, filter, FSink, nullptr);
    g_signal_connect(FDecode, "autoplug-select", G_CALLBACK(&OnAutoplugSelect), nullptr);
    g_signal_connect(FDecode, "pad-added", G_CALLBACK(&TPcmPipeline::OnPadAdded), this);
    g_signal_connect(FDecode, "no-more-pads", G_CALLBACK(&TPcmPipeline::OnNoMorePads), this);
  }
  ~TPcmPipeline() {
    if (FPipeline) {
      gst_element_set_state(FPipeline, GST_STATE_NULL);
      gst_object_unref(FPipeline);
    }
  }
  TPcmPipeline(const TPcmPipeline&) = delete;
  TPcmPipeline& operator=(const TPcmPipeline&) = delete;

  QString Run(const QString& file, const std::function<bool(std::span<const int16_t>)>& chunk,
              const std::atomic<bool>* cancel, int64_t* durationMs) {
    if (!FSink) return QStringLiteral("the media framework lacks uridecodebin, audioconvert or appsink");
    g_object_set(FDecode, "uri", QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded().constData(),
                 nullptr);
    if (durationMs) *durationMs = -1;
    if (gst_element_set_state(FPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return BusError().isEmpty() ? QStringLiteral("the media framework cannot open it") : BusError();
    GstAppSink* sink = GST_APP_SINK(FSink);
    bool isFirst = true;
    for (;;) {
      if (cancel && cancel->load()) return {};
      if (GstSample* sample = gst_app_sink_try_pull_sample(sink, 50 * GST_MSECOND)) {
        if (isFirst && durationMs) {
          gint64 duration = -1;
          if (gst_element_query_duration(FPipeline, GST_FORMAT_TIME, &duration) && duration > 0)
            *durationMs = duration / GST_MSECOND;
        }
        isFirst = false;
        bool isMore = true;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
          const std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(map.data),
                                                 map.size / sizeof(int16_t));
          if (!samples.empty()) isMore = chunk(samples);
          gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        if (!isMore) return {};
        continue;
      }
      if (gst_app_sink_is_eos(sink)) return {};
      const QString error = BusError();
      if (!error.isEmpty()) return error;
      std::lock_guard lock(FMutex);
      if (FIsNoMorePads && !FIsAudioLinked) return QStringLiteral("no audio stream");
    }
  }

private:
  // The first error on the bus, in GStreamer's words; empty when none.
  QString BusError() {
    GstBus* bus = gst_element_get_bus(FPipeline);
    QString error;
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      if (error.isEmpty()) {
        GError* gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        error = QString::fromUtf8(gerror && gerror->message ? gerror->message : "the media framework failed");
        g_clear_error(&gerror);
      }
      gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (!error.isEmpty()) {
      std::lock_guard lock(FMutex);
      // A file of pictures only ends in "no decoder" for pads we left alone.
      if (FIsNoMorePads && !FIsAudioLinked) return QStringLiteral("no audio stream");
    }
    return error;
  }

  static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* self = static_cast<TPcmPipeline*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool isRawAudio =
        caps && !gst_caps_is_empty(caps) &&
        g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/x-raw");
    if (caps) gst_caps_unref(caps);
    {
      std::lock_guard lock(self->FMutex);
      if (isRawAudio && !self->FIsAudioLinked) {
        GstPad* sinkPad = gst_element_get_static_pad(self->FConvert, "sink");
        self->FIsAudioLinked = gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK;
        gst_object_unref(sinkPad);
        if (self->FIsAudioLinked) return;
      }
    }
    // Every other track flows into nothing, so the demuxer never waits on it.
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(self->FPipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
  }

  static void OnNoMorePads(GstElement*, gpointer data) {
    auto* self = static_cast<TPcmPipeline*>(data);
    std::lock_guard lock(self->FMutex);
    self->FIsNoMorePads = true;
  }

  GstElement* FPipeline = nullptr;
  GstElement* FDecode = nullptr;
  GstElement* FConvert = nullptr;
  GstElement* FSink = nullptr;
  std::mutex FMutex;  // the pad flags, set on a streaming thread
  bool FIsAudioLinked = false;
  bool FIsNoMorePads = false;
};

}  // namespace

QString DecodePcm(const QString& AFile, const std::function<bool(std::span<const int16_t> ASamples)>& AChunk,
                  const std::atomic<bool>* ACancel, int ARate, int64_t* ADurationMs) {
  if (ADurationMs) *ADurationMs = -1;
  const QFileInfo info(AFile);
  if (!info.exists()) return QStringLiteral("no such file");
  if (!info.isFile() || !info.isReadable()) return QStringLiteral("the file cannot be read");
  if (ARate < 1000 || ARate > 192000) return QStringLiteral("unsupported sample rate");
  TPcmPipeline pipeline(ARate);
  return pipeline.Run(AFile, AChunk, ACancel, ADurationMs);
}
