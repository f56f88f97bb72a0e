// The audio cut is decoded into memory (a line is short) and encoded in one
// go: appsrc ! lamemp3enc ! xingmux ! filesink. The frame is taken from the
// span of one nanosecond at its time and encoded by appsrc ! videoconvert !
// videoscale ! jpegenc ! filesink.
#include "export/uMediaCut.h"

#include "export/uCutGst.h"
#include "export/uCutSpan.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <vector>

namespace {

// LAME delays what it encodes by 1105 samples (576 of the encoder, 529 of
// the decoder's window), which decoders play as silence. The first samples
// of the cut go in their place, so the sound keeps its timing and the file
// lasts the cut rounded up to a frame, not a frame and a half more.
constexpr int64_t LameDelaySamples = 1105;

// Gathers a span's audio.
class TAudioMemory : public TCutSink {
public:
  std::vector<int16_t> Samples;
  bool OnVideo(GstBuffer*, GstCaps*) override { return true; }
  bool OnAudio(const int16_t* samples, int64_t frames) override {
    const size_t count = size_t(frames) * CutAudioChannels;
    if (samples)
      Samples.insert(Samples.end(), samples, samples + count);
    else
      Samples.resize(Samples.size() + count, 0);
    return true;
  }
};

// Keeps the first frame of a span.
class TFirstFrame : public TCutSink {
public:
  ~TFirstFrame() override {
    if (Frame) gst_buffer_unref(Frame);
    if (Caps) gst_caps_unref(Caps);
  }
  GstBuffer* Frame = nullptr;
  GstCaps* Caps = nullptr;
  bool OnVideo(GstBuffer* frame, GstCaps* caps) override {
    if (!Frame) {
      Frame = gst_buffer_ref(frame);
      Caps = gst_caps_ref(caps);
    }
    return true;
  }
  bool OnAudio(const int16_t*, int64_t) override { return true; }
};

// Builds "appsrc ! ELEMENTS... ! filesink location=OUT", pushes BUFFER with
// CAPS, and runs it to the end.
QString Encode(std::initializer_list<const char*> elements, GstCaps* caps, GstBuffer* buffer, const QByteArray& out,
               const std::atomic<bool>* cancel, const std::function<void(GstElement*, int)>& configure = {}) {
  QString error;
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = CutMakeElement("appsrc", error);
  std::vector<GstElement*> chain{source};
  for (const char* name : elements) chain.push_back(CutMakeElement(name, error));
  chain.push_back(CutMakeElement("filesink", error));
  if (!error.isEmpty()) {
    for (GstElement* element : chain)
      if (element) gst_object_unref(element);
    gst_object_unref(pipeline);
    gst_buffer_unref(buffer);
    return error;
  }
  for (size_t i = 0; i < chain.size(); ++i) {
    gst_bin_add(GST_BIN(pipeline), chain[i]);
    if (i > 0 && !gst_element_link(chain[i - 1], chain[i]) && error.isEmpty())
      error = QStringLiteral("cannot link %1").arg(QString::fromUtf8(GST_OBJECT_NAME(chain[i])));
    if (configure && i > 0 && i + 1 < chain.size()) configure(chain[i], int(i - 1));
  }
  g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
  g_object_set(chain.back(), "location", out.constData(), nullptr);
  if (error.isEmpty() && gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    CutWaitBus(pipeline, 0, false, error);
  if (error.isEmpty()) {
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    buffer = nullptr;
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    error = CutRunToEos(pipeline, [cancel] { return !isCutCancelled(cancel); });
  }
  if (buffer) gst_buffer_unref(buffer);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return error;
}

// The output's width and height: the display aspect of the frame, at most
// maxWidth wide, even sizes for the encoders.
std::pair<int, int> ShownSize(const GstVideoInfo& info, int maxWidth) {
  const double shownWidth = double(info.width) * std::max(1, info.par_n) / std::max(1, info.par_d);
  const int width = int(std::min<double>(maxWidth, shownWidth) + 0.5);
  const int height = int(info.height * (width / shownWidth) + 0.5);
  return {std::max(2, width & ~1), std::max(2, height & ~1)};
}

}  // namespace

QString CutLineAudio(const QString& video, int64_t startMs, int64_t endMs, int64_t padMs, const QString& outMp3,
                     const std::atomic<bool>* cancel) {
  if (endMs <= startMs) return QStringLiteral("%1: the line to cut is empty").arg(video);
  TAudioMemory audio;
  const TCutSpan span{video, CutNs(std::max<int64_t>(0, startMs - padMs)), CutNs(endMs + padMs), false, true};
  const TCutSpanResult read = ReadCutSpan(span, audio, [cancel] { return !isCutCancelled(cancel); });
  if (!read.Error.isEmpty()) return read.Error;
  const size_t skipped = std::min(audio.Samples.size(), size_t(LameDelaySamples) * CutAudioChannels);
  const size_t count = audio.Samples.size() - skipped;
  if (count == 0) return QStringLiteral("%1: no sound between %2 and %3 ms").arg(video).arg(startMs).arg(endMs);

  GstBuffer* buffer = gst_buffer_new_memdup(audio.Samples.data() + skipped, count * sizeof(int16_t));
  GST_BUFFER_PTS(buffer) = 0;
  GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(count / CutAudioChannels, GST_SECOND, CutAudioRate);
  GstCaps* caps = gst_caps_from_string(CutAudioCaps);
  TCutOutputFile file(outMp3);
  QString error = Encode({"lamemp3enc", "xingmux"}, caps, buffer, file.TempPath(), cancel);
  gst_caps_unref(caps);
  if (error.isEmpty()) error = file.Commit();
  return error.isEmpty() || error == QLatin1String("cancelled") ? error : QStringLiteral("%1: %2").arg(outMp3, error);
}

QString GrabFrameJpeg(const QString& video, int64_t atMs, const QString& outJpeg, const std::atomic<bool>* cancel,
                      int maxWidth) {
  TFirstFrame first;
  const TCutSpan span{video, CutNs(std::max<int64_t>(0, atMs)), CutNs(std::max<int64_t>(0, atMs)) + 1, true, false};
  const TCutSpanResult read = ReadCutSpan(span, first, [cancel] { return !isCutCancelled(cancel); });
  if (!read.Error.isEmpty()) return read.Error;
  if (!first.Frame) return QStringLiteral("%1: no picture at %2 ms").arg(video).arg(atMs);

  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, first.Caps)) return QStringLiteral("%1: the picture cannot be read").arg(video);
  const auto [width, height] = ShownSize(info, std::max(2, maxWidth));
  GstCaps* scaled = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  TCutOutputFile file(outJpeg);
  GstBuffer* frame = gst_buffer_copy(first.Frame);  // its own timestamps, the same pixels
  GST_BUFFER_PTS(frame) = 0;
  QString error = Encode({"videoconvert", "videoscale", "capsfilter", "jpegenc"}, first.Caps, frame, file.TempPath(),
                         cancel, [scaled](GstElement* element, int index) {
                           if (index == 2) g_object_set(element, "caps", scaled, nullptr);
                           if (index == 3) g_object_set(element, "quality", 90, nullptr);
                         });
  gst_caps_unref(scaled);
  if (error.isEmpty()) error = file.Commit();
  return error.isEmpty() || error == QLatin1String("cancelled") ? error : QStringLiteral("%1: %2").arg(outJpeg, error);
}
