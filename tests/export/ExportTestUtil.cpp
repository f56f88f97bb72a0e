/*
 * Decodes a video or sound file with GStreamer for the tests, and offers scratch folders and
 * printing of QString values for GoogleTest. DecodeMedia builds filesrc ! decodebin, and OnPad
 * attaches a grayscale video branch and a 16-bit audio branch to the first stream of each kind.
 * OnFrame reads each frame's counter with CounterIn, and OnSamples counts audio samples. The
 * callbacks share one TDecodeState on DecodeMedia's stack, which stays valid because the pipeline
 * is stopped before DecodeMedia returns.
 */
#include "tests/export/ExportTestUtil.h"

#include "units/uStreamingHandOver.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

QString CounterVideo() { return QStringLiteral(QUENNEL_EXPORT_FIXTURES_DIR "/counter.mp4"); }

// Samples ten points along the middle row, at the centres of ten equal cells across the width (x =
// 32 and x = 608 on a 640-wide image). A gray level of 160 or more sets that point's bit, giving 0
// to 1023, and a level strictly between 90 and 160 gives -1.
int CounterIn(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_Grayscale8);
  int value = 0;
  for (int bit = 0; bit < 10; ++bit) {
    const int x = (bit * 32 + 16) * image.width() / 320;
    const int level = qGray(image.pixel(x, image.height() / 2));
    if (level > 90 && level < 160) return -1;  // a blend: not one frame
    if (level >= 160) value |= 1 << bit;
  }
  return value;
}

namespace {

// A buffer's time in the file's own timeline (after the edit list).
int64_t StreamTime(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  // Without a timestamp the time is -1; otherwise the segment maps it to stream time, and a
  // negative sign from the conversion becomes a negative result.
  if (!GST_BUFFER_PTS_IS_VALID(buffer)) return -1;
  guint64 time = 0;
  const int sign = gst_segment_to_stream_time_full(gst_sample_get_segment(sample), GST_FORMAT_TIME,
                                                   GST_BUFFER_PTS(buffer), &time);
  return sign < 0 ? -int64_t(time) : int64_t(time);
}

struct TDecodeState {
  TDecoded* Out;
  GstElement* Pipeline;
  bool hasVideo = false;
  bool hasAudio = false;
};

GstFlowReturn OnFrame(GstAppSink* sink, gpointer data) {
  const TStreamingCall call;
  auto& out = *static_cast<TDecodeState*>(data)->Out;
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_FLUSHING;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  int width = 0, height = 0;
  gst_structure_get_int(s, "width", &width);
  gst_structure_get_int(s, "height", &height);
  out.Width = width, out.Height = height;
  TDecodedFrame frame;
  frame.PtsNs = StreamTime(sample);
  frame.DurationNs = GST_BUFFER_DURATION_IS_VALID(buffer) ? int64_t(GST_BUFFER_DURATION(buffer)) : 0;
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // GStreamer lays out GRAY8 rows padded to a multiple of four bytes, so the stride rounds the
    // width up, e.g. 250 gives 252.
    const QImage image(map.data, width, height, (width + 3) & ~3, QImage::Format_Grayscale8);
    frame.Counter = CounterIn(image);
    gst_buffer_unmap(buffer, &map);
  }
  out.Frames.push_back(frame);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

GstFlowReturn OnSamples(GstAppSink* sink, gpointer data) {
  const TStreamingCall call;
  auto& out = *static_cast<TDecodeState*>(data)->Out;
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_FLUSHING;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  int channels = 1;
  gst_structure_get_int(s, "rate", &out.AudioRate);
  gst_structure_get_int(s, "channels", &channels);
  // Only the first buffer, while no samples have been counted yet, sets the audio start time.
  if (out.AudioSamples == 0) out.AudioStartNs = StreamTime(sample);
  // S16LE takes two bytes per sample per channel, so 4096 bytes of stereo add 1024 samples.
  out.AudioSamples += int64_t(gst_buffer_get_size(buffer)) / (2 * channels);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// The first video and the first audio stream each get a branch to an appsink.
void OnPad(GstElement*, GstPad* pad, gpointer data) {
  const TStreamingCall call;
  auto& state = *static_cast<TDecodeState*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  const char* name = caps ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
  const bool isVideo = g_str_has_prefix(name, "video/");
  const bool isAudio = g_str_has_prefix(name, "audio/");
  if (caps) gst_caps_unref(caps);
  bool& isTaken = isVideo ? state.hasVideo : state.hasAudio;
  // Streams that are neither video nor audio, and any later stream of a kind already taken, stay
  // unlinked.
  if ((!isVideo && !isAudio) || isTaken) return;
  isTaken = true;
  GError* error = nullptr;
  // TRUE ghosts the bin's unlinked pads, giving it the "sink" pad linked below; sync=false lets
  // the sinks take buffers as fast as decoding runs.
  GstElement* branch = gst_parse_bin_from_description(
      isVideo ? "videoconvert ! video/x-raw,format=GRAY8 ! appsink name=sink sync=false"
              : "audioconvert ! audio/x-raw,format=S16LE ! appsink name=sink sync=false",
      TRUE, &error);
  g_clear_error(&error);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(branch), "sink");
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = isVideo ? OnFrame : OnSamples;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &state, nullptr);
  gst_object_unref(sink);
  gst_bin_add(GST_BIN(state.Pipeline), branch);
  GstPad* sinkPad = gst_element_get_static_pad(branch, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
  // The branch is added while the pipeline is already starting, so its state must be raised to the
  // parent's.
  gst_element_sync_state_with_parent(branch);
}

}  // namespace

TDecoded DecodeMedia(const QString& file) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  TDecoded out;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch("filesrc name=src ! decodebin name=dec", &error);
  if (!pipeline) {
    out.Error = QString::fromUtf8(error->message);
    g_clear_error(&error);
    return out;
  }
  TDecodeState state{&out, pipeline};
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  g_object_set(src, "location", QFile::encodeName(file).constData(), nullptr);
  gst_object_unref(src);
  GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
  g_signal_connect(dec, "pad-added", G_CALLBACK(OnPad), &state);
  gst_object_unref(dec);
  StreamingHandOver();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Waits up to two minutes for either end of stream or an error; reaching the end leaves Error
  // empty.
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                   GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (!message) {
    out.Error = QStringLiteral("no end in two minutes");
  } else {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      gst_message_parse_error(message, &error, nullptr);
      out.Error = QString::fromUtf8(error->message);
      g_clear_error(&error);
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  // Setting NULL stops the streaming threads, so no callback touches state once DecodeMedia has
  // returned.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  StreamingHandOver();
  return out;
}

TScratchDir::TScratchDir() {
  QTemporaryDir dir;
  // Auto-remove is off so the folder outlives this QTemporaryDir leaving scope; the destructor
  // deletes it recursively instead.
  dir.setAutoRemove(false);
  FPath = dir.path();
}

TScratchDir::~TScratchDir() { QDir(FPath).removeRecursively(); }

QString TScratchDir::Path(const QString& name) const { return FPath + u'/' + name; }

QStringList TScratchDir::Files() const {
  // Lists plain file names only, hidden ones included, sorted by name.
  return QDir(FPath).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// GoogleTest picks up this PrintTo overload and shows QString values in quotes in its failure
// messages.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
