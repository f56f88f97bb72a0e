// One pipeline per span: filesrc ! decodebin, its first video stream to an
// appsink as I420 (turned upright), its first audio stream to another as
// CutAudioCaps, every other stream to a fakesink. An accurate seek with a
// stop bounds the decoding; the exact cut is ours, on the timestamps, so it
// holds whatever the decoders do at the edges.
#include "export/uCutSpan.h"

#include "export/uCutGst.h"
#include "units/uStreamingHandOver.h"

#include <gst/app/gstappsink.h>

#include <QFile>

#include <algorithm>
#include <mutex>

namespace {

// The decoders run a little before and past the span, so that the frame on
// screen at its start and the one at its end come out whatever they clip.
constexpr int64_t SeekMarginNs = 100 * GST_MSECOND;
// Audio timestamps this close to where the samples already reach are taken
// as contiguous (decoders round them).
constexpr int64_t AudioSlackSamples = 24;

struct TSpanState {
  TCutSpan Span;
  TCutSink* Sink = nullptr;
  GstElement* Pipeline = nullptr;

  std::mutex Mutex;  // the streams found (pad-added runs on a streaming thread)
  bool hasVideo = false;
  bool hasAudio = false;
  bool isAudioRead = false;  // its audio goes to the sink

  std::atomic<bool> isStopped{false};  // the sink said stop

  // Held by each streaming thread for its stream (the calling thread reads
  // them once the pipeline stopped; the threads come from GStreamer's pool).
  std::mutex VideoMutex;
  std::mutex AudioMutex;
  // Video: the frame held until the next one says where it ends.
  GstSample* Held = nullptr;
  int64_t VideoEnd = 0;
  // Audio: samples handed over so far.
  int64_t AudioDone = 0;

  int64_t Length() const { return Span.EndNs - Span.StartNs; }
};

GstFlowReturn Stopped(TSpanState& state) {
  state.isStopped = true;
  return GST_FLOW_FLUSHING;
}

// Hands over the part of the frame [from, to) (source times) inside the span.
bool EmitFrame(TSpanState& state, GstSample* sample, int64_t from, int64_t to) {
  const int64_t start = state.Span.StartNs;
  if (to <= start || from >= state.Span.EndNs) return true;
  const int64_t a = std::max(from, start) - start;
  const int64_t b = std::min(to, state.Span.EndNs) - start;
  GstBuffer* frame = gst_buffer_copy(gst_sample_get_buffer(sample));  // shares the pixels
  GST_BUFFER_PTS(frame) = GstClockTime(a);
  GST_BUFFER_DTS(frame) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(frame) = GstClockTime(b - a);
  const bool isOk = state.Sink->OnVideo(frame, gst_sample_get_caps(sample));
  gst_buffer_unref(frame);
  state.VideoEnd = b;
  return isOk;
}

// Where a buffer lies in the file's own time, the time seeks and the player
// use: a demuxer that applies an edit list (MP4 with B-frames, or audio with
// encoder priming) keeps the stored times and says in the segment where the
// file's time begins.
int64_t StreamTime(GstSample* sample) {
  const GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
  const GstSegment* segment = gst_sample_get_segment(sample);
  if (!segment || segment->format != GST_FORMAT_TIME) return int64_t(pts);
  guint64 time = 0;
  const int sign = gst_segment_to_stream_time_full(segment, GST_FORMAT_TIME, pts, &time);
  return sign < 0 ? -int64_t(time) : int64_t(time);
}

// How long a frame lasts when nothing follows it.
int64_t LastFrameLength(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (GST_BUFFER_DURATION_IS_VALID(buffer)) return int64_t(GST_BUFFER_DURATION(buffer));
  int num = 0, den = 0;
  const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0)
    return int64_t(gst_util_uint64_scale_int(GST_SECOND, den, num));
  return 40 * GST_MSECOND;
}

GstFlowReturn OnVideoSample(GstAppSink* appsink, gpointer data) {
  const TStreamingCall call;
  auto& state = *static_cast<TSpanState*>(data);
  std::lock_guard lock(state.VideoMutex);
  GstSample* sample = gst_app_sink_pull_sample(appsink);
  if (!sample) return GST_FLOW_FLUSHING;
  if (state.isStopped) {
    gst_sample_unref(sample);
    return GST_FLOW_FLUSHING;
  }
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!GST_BUFFER_PTS_IS_VALID(buffer)) {  // nothing to place it by
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
  const int64_t at = StreamTime(sample);
  if (state.Held) {
    const int64_t heldAt = StreamTime(state.Held);
    const bool isOk = at <= heldAt || EmitFrame(state, state.Held, heldAt, at);
    if (at > heldAt) std::swap(state.Held, sample);
    gst_sample_unref(sample);
    if (!isOk) return Stopped(state);
  } else {
    state.Held = sample;
  }
  return GST_FLOW_OK;
}

void OnVideoEos(GstAppSink*, gpointer data) {
  const TStreamingCall call;
  auto& state = *static_cast<TSpanState*>(data);
  std::lock_guard lock(state.VideoMutex);
  if (!state.Held || state.isStopped) return;
  const int64_t heldAt = StreamTime(state.Held);
  if (!EmitFrame(state, state.Held, heldAt, heldAt + LastFrameLength(state.Held))) state.isStopped = true;
}

GstFlowReturn OnAudioSample(GstAppSink* appsink, gpointer data) {
  const TStreamingCall call;
  auto& state = *static_cast<TSpanState*>(data);
  std::lock_guard lock(state.AudioMutex);
  GstSample* sample = gst_app_sink_pull_sample(appsink);
  if (!sample) return GST_FLOW_FLUSHING;
  if (state.isStopped) {
    gst_sample_unref(sample);
    return GST_FLOW_FLUSHING;
  }
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  const int64_t total = CutSamplesIn(state.Length());
  bool isOk = true;
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const auto* samples = reinterpret_cast<const int16_t*>(map.data);
    const int64_t count = int64_t(map.size) / (2 * CutAudioChannels);
    int64_t skip = 0;
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
      const int64_t at = CutSamplesIn(StreamTime(sample) - state.Span.StartNs);
      if (at > state.AudioDone + AudioSlackSamples) {  // a gap: silence
        const int64_t gap = std::min(at, total) - state.AudioDone;
        if (gap > 0) isOk = state.Sink->OnAudio(nullptr, gap);
        state.AudioDone += std::max<int64_t>(gap, 0);
      } else if (at < state.AudioDone - AudioSlackSamples) {  // before the span, or heard already
        skip = std::min(count, state.AudioDone - at);
      }
    }
    const int64_t take = std::min(count - skip, total - state.AudioDone);
    if (isOk && take > 0) {
      isOk = state.Sink->OnAudio(samples + skip * CutAudioChannels, take);
      state.AudioDone += take;
    }
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return isOk ? GST_FLOW_OK : Stopped(state);
}

void OnAudioEos(GstAppSink*, gpointer data) {
  const TStreamingCall call;
  auto& state = *static_cast<TSpanState*>(data);
  if (!state.isStopped) state.Sink->OnAudioEnd();
}

GstElement* MakeAppSink(const char* caps, bool isVideo, TSpanState& state, QString& error) {
  GstElement* sink = CutMakeElement("appsink", error);
  if (!sink) return nullptr;
  GstCaps* wanted = gst_caps_from_string(caps);
  g_object_set(sink, "sync", FALSE, "caps", wanted, nullptr);
  gst_caps_unref(wanted);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = isVideo ? OnVideoSample : OnAudioSample;
  callbacks.eos = isVideo ? OnVideoEos : OnAudioEos;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &state, nullptr);
  return sink;
}

// Adds a chain of elements to the pipeline, linked after PAD.
void LinkChain(TSpanState& state, GstPad* pad, std::initializer_list<GstElement*> chain) {
  GstElement* previous = nullptr;
  for (GstElement* element : chain) {
    gst_bin_add(GST_BIN(state.Pipeline), element);
    if (previous) gst_element_link(previous, element);
    previous = element;
  }
  GstPad* sinkPad = gst_element_get_static_pad(*chain.begin(), "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
  for (GstElement* element : chain) gst_element_sync_state_with_parent(element);
}

// Elements made for a chain that cannot be whole.
void Drop(std::initializer_list<GstElement*> elements) {
  for (GstElement* element : elements)
    if (element) gst_object_unref(gst_object_ref_sink(element));
}

GstElement* Discarding() {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  return sink;
}

const char* StreamKind(GstCaps* caps) {
  if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return "";
  return gst_structure_get_name(gst_caps_get_structure(caps, 0));
}

// A stream not wanted is not decoded: it goes to a fakesink as it comes
// from the demuxer. The container itself (typefind's pad) is always opened.
gboolean OnAutoplugContinue(GstElement*, GstPad* pad, GstCaps* caps, gpointer data) {
  const TStreamingCall call;
  auto& state = *static_cast<TSpanState*>(data);
  // decodebin asks with a pad of its own that stands for the element's.
  GstPad* real = GST_IS_GHOST_PAD(pad) ? gst_ghost_pad_get_target(GST_GHOST_PAD(pad)) : GST_PAD(gst_object_ref(pad));
  GstElement* owner = real ? gst_pad_get_parent_element(real) : nullptr;
  GstElementFactory* factory = owner ? gst_element_get_factory(owner) : nullptr;
  const bool isContainer = factory && g_str_equal(GST_OBJECT_NAME(factory), "typefind");
  if (owner) gst_object_unref(owner);
  if (real) gst_object_unref(real);
  if (isContainer) return TRUE;
  const char* kind = StreamKind(caps);
  if (g_str_has_prefix(kind, "video/")) return state.Span.isVideoWanted;
  if (g_str_has_prefix(kind, "audio/")) return state.Span.isAudioWanted;
  return TRUE;
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
  const TStreamingCall call;
  auto& state = *static_cast<TSpanState*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const char* kind = StreamKind(caps);
  QString error;
  std::lock_guard lock(state.Mutex);
  if (g_str_has_prefix(kind, "video/") && !state.hasVideo) {
    state.hasVideo = true;
    if (state.Span.isVideoWanted && g_str_equal(kind, "video/x-raw")) {
      GstElement* flip = CutMakeElement("videoflip", error);
      if (flip) gst_util_set_object_arg(G_OBJECT(flip), "method", "automatic");
      GstElement* convert = CutMakeElement("videoconvert", error);
      GstElement* sink = MakeAppSink("video/x-raw,format=I420", true, state, error);
      if (flip && convert && sink) {
        LinkChain(state, pad, {convert, flip, sink});
      } else {
        Drop({flip, convert, sink});
        LinkChain(state, pad, {Discarding()});
      }
    } else {
      LinkChain(state, pad, {Discarding()});
    }
  } else if (g_str_has_prefix(kind, "audio/") && !state.hasAudio) {
    state.hasAudio = true;
    if (state.Span.isAudioWanted && g_str_equal(kind, "audio/x-raw")) {
      GstElement* convert = CutMakeElement("audioconvert", error);
      GstElement* resample = CutMakeElement("audioresample", error);
      GstElement* sink = MakeAppSink(CutAudioCaps, false, state, error);
      state.isAudioRead = convert && resample && sink;
      if (state.isAudioRead) {
        LinkChain(state, pad, {convert, resample, sink});
      } else {
        Drop({convert, resample, sink});
        LinkChain(state, pad, {Discarding()});
      }
    } else {
      LinkChain(state, pad, {Discarding()});
    }
  } else {
    LinkChain(state, pad, {Discarding()});
  }
  if (caps) gst_caps_unref(caps);
  if (!error.isEmpty())
    GST_ELEMENT_ERROR(state.Pipeline, CORE, MISSING_PLUGIN, ("%s", error.toUtf8().constData()), (nullptr));
}

// Waits for the pipeline to preroll; an error text, "cancelled", or empty.
QString Preroll(TSpanState& state, const std::function<bool()>& isToGoOn) {
  for (;;) {
    if (!isToGoOn()) return QStringLiteral("cancelled");
    QString error;
    switch (CutWaitBus(state.Pipeline, 50, true, error)) {
      case TCutBusEvent::AsyncDone: return {};
      case TCutBusEvent::Eos: return {};
      case TCutBusEvent::Error: return error;
      case TCutBusEvent::None: break;
    }
  }
}

// The first thing that went wrong, with the file's name where it helps.
QString Failed(const QString& file, const QString& error) {
  return error == QLatin1String("cancelled") ? error : QStringLiteral("%1: %2").arg(file, error);
}

}  // namespace

TCutSpanResult ReadCutSpan(const TCutSpan& span, TCutSink& sink, const std::function<bool()>& isToGoOn) {
  TCutSpanResult result;
  if (!CutGstReady()) {
    result.Error = QStringLiteral("GStreamer cannot start");
    return result;
  }
  if (result.Error = CutCheckInput(span.File); !result.Error.isEmpty()) return result;
  if (span.EndNs <= span.StartNs) {
    result.Error = QStringLiteral("%1: the span to cut is empty").arg(span.File);
    return result;
  }

  TSpanState state;
  state.Span = span;
  state.Sink = &sink;
  state.Pipeline = gst_pipeline_new(nullptr);
  GstElement* source = CutMakeElement("filesrc", result.Error);
  GstElement* decode = CutMakeElement("decodebin", result.Error);
  if (!source || !decode) {
    if (source) gst_object_unref(source);
    if (decode) gst_object_unref(decode);
    gst_object_unref(state.Pipeline);
    return result;
  }
  g_object_set(source, "location", QFile::encodeName(span.File).constData(), nullptr);
  gst_bin_add_many(GST_BIN(state.Pipeline), source, decode, nullptr);
  gst_element_link(source, decode);
  g_signal_connect(decode, "autoplug-continue", G_CALLBACK(OnAutoplugContinue), &state);
  g_signal_connect(decode, "pad-added", G_CALLBACK(OnPadAdded), &state);

  const auto isGoingOn = [&] { return !state.isStopped && isToGoOn(); };
  QString error;
  StreamingHandOver();
  if (gst_element_set_state(state.Pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    CutWaitBus(state.Pipeline, 0, false, error);
    if (error.isEmpty()) error = QStringLiteral("cannot be opened");
  } else {
    error = Preroll(state, isGoingOn);
  }
  if (error.isEmpty()) {
    std::lock_guard lock(state.Mutex);
    result.hasVideo = state.hasVideo;
    result.hasAudio = state.hasAudio;
    // A wanted video is needed; a wanted audio only when it is all there is to cut.
    if (span.isVideoWanted && !state.hasVideo)
      error = QStringLiteral("no video stream");
    else if (span.isAudioWanted && !span.isVideoWanted && !state.hasAudio)
      error = QStringLiteral("no audio stream");
  }
  if (error.isEmpty()) {
    const int64_t from = std::max<int64_t>(0, span.StartNs - SeekMarginNs);
    if (!gst_element_seek(state.Pipeline, 1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          GST_SEEK_TYPE_SET, from, GST_SEEK_TYPE_SET, span.EndNs + SeekMarginNs))
      error = QStringLiteral("cannot seek in the file");
  }
  if (error.isEmpty()) {
    bool isAudioRead = false;
    {
      std::lock_guard lock(state.Mutex);
      isAudioRead = state.isAudioRead;
    }
    if (!isAudioRead) sink.OnAudioEnd();
    gst_element_set_state(state.Pipeline, GST_STATE_PLAYING);
    error = CutRunToEos(state.Pipeline, isGoingOn);
    if (error == QLatin1String("cancelled") && state.isStopped && isToGoOn()) error = QStringLiteral("stopped");
  }
  if (!error.isEmpty()) {
    result.Error = Failed(span.File, error);
    sink.Abort();
  }
  gst_element_set_state(state.Pipeline, GST_STATE_NULL);
  gst_object_unref(state.Pipeline);
  StreamingHandOver();
  {
    std::lock_guard lock(state.VideoMutex);
    if (state.Held) gst_sample_unref(state.Held);
    result.VideoEndNs = state.VideoEnd;
  }
  std::lock_guard lock(state.AudioMutex);
  result.AudioFrames = state.AudioDone;
  return result;
}
