// appsrc (I420 frames) ! videoconvert ! videoscale ! capsfilter ! x264enc ! mp4mux
// appsrc (CutAudioCaps) ! audioconvert ! AAC encoder ! mp4mux ! filesink
// The frames keep the times the span reader gave them, moved to where their
// span begins; the caps every span's frames come with are given the first
// span's frame rate and scaled to its size, so the encoder never restarts.
#include "export/uClipWriter.h"

#include "export/uCutGst.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The encoders keep a second or so of each stream; the queues in front of
// them hold a little more, so that neither stream waits on the other.
constexpr guint64 QueuedVideoNs = 2 * GST_SECOND;
constexpr guint64 QueuedAudioNs = 2 * GST_SECOND;

// Samples to nanoseconds without overflow, rounded down.
GstClockTime SamplesNs(int64_t samples) {
  return gst_util_uint64_scale(guint64(samples), GST_SECOND, CutAudioRate);
}

}  // namespace

// Only presence is checked: the factory's reference is dropped at once.
const char* ClipAudioEncoder() {
  for (const char* name : {"avenc_aac", "voaacenc"}) {
    if (GstElementFactory* factory = gst_element_factory_find(name)) {
      gst_object_unref(factory);
      return name;
    }
  }
  // Neither is installed, so CutMakeElement reports this name as missing.
  return "avenc_aac";  // missing: the error names it
}

TClipWriter::TClipWriter(const QByteArray& path, const TClipWriterSettings& settings)
    : FPath(path), FSettings(settings) {}

// The pipeline is stopped before the caps are freed, and the video mutex waits out any OnVideo
// still using them.
TClipWriter::~TClipWriter() {
  if (FPipeline) {
    gst_element_set_state(FPipeline, GST_STATE_NULL);
    gst_object_unref(FPipeline);
  }
  std::lock_guard lock(FVideoMutex);
  if (FInputCaps) gst_caps_unref(FInputCaps);
  if (FSourceCaps) gst_caps_unref(FSourceCaps);
}

QString TClipWriter::Start() {
  // Errors are kept in FError so that isRunning and Finish return them later.
  if (!CutGstReady()) return FError = QStringLiteral("GStreamer cannot start");
  QString error;
  const char* const videoChain[] = {"appsrc", "videoconvert", "videoscale", "capsfilter", "x264enc"};
  const char* const audioChain[] = {"appsrc", "audioconvert", ClipAudioEncoder()};
  std::vector<GstElement*> video, audio;
  for (const char* name : videoChain) video.push_back(CutMakeElement(name, error));
  for (const char* name : audioChain) audio.push_back(CutMakeElement(name, error));
  GstElement* mux = CutMakeElement("mp4mux", error);
  GstElement* sink = CutMakeElement("filesink", error);
  FPipeline = gst_pipeline_new(nullptr);
  for (auto* list : {&video, &audio})
    for (GstElement* element : *list)
      if (element) gst_bin_add(GST_BIN(FPipeline), element);
  for (GstElement* element : {mux, sink})
    if (element) gst_bin_add(GST_BIN(FPipeline), element);
  // Every element made was added first, so the pipeline owns and frees them, even on failure.
  if (!error.isEmpty()) return FError = error;

  // Each chain is linked in order and its encoder to the muxer; the indexes below follow
  // videoChain and audioChain.
  for (auto* list : {&video, &audio}) {
    for (size_t i = 1; i < list->size(); ++i) gst_element_link((*list)[i - 1], (*list)[i]);
    gst_element_link(list->back(), mux);
  }
  gst_element_link(mux, sink);
  FVideoSrc = video[0];
  FAudioSrc = audio[0];
  FScaleCaps = video[3];
  // With block set, a push waits once 2 s are queued; max-bytes 0 leaves time as the only limit.
  g_object_set(FVideoSrc, "format", GST_FORMAT_TIME, "block", TRUE, "max-bytes", guint64(0), "max-time",
               QueuedVideoNs, nullptr);
  GstCaps* audioCaps = gst_caps_from_string(CutAudioCaps);
  g_object_set(FAudioSrc, "format", GST_FORMAT_TIME, "block", TRUE, "max-bytes", guint64(0), "max-time",
               QueuedAudioNs, "caps", audioCaps, nullptr);
  gst_caps_unref(audioCaps);
  // "qual" with quantizer 21 is constant-quality encoding rather than a target bitrate.
  gst_util_set_object_arg(G_OBJECT(video[4]), "speed-preset", "veryfast");
  gst_util_set_object_arg(G_OBJECT(video[4]), "pass", "qual");
  // No B-frames: mp4mux ends a track where its decoding times end, which with
  // reordered frames cuts off the last frame when that one was cut short.
  g_object_set(video[4], "quantizer", 21u, "bframes", 0u, nullptr);
  g_object_set(audio[2], "bitrate", 128000, nullptr);
  g_object_set(sink, "location", FPath.constData(), nullptr);
  // The bus is polled without waiting for the failure's own text.
  if (gst_element_set_state(FPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    CutWaitBus(FPipeline, 0, false, FError);
    if (FError.isEmpty()) FError = QStringLiteral("cannot write the file");
  }
  return FError;
}

void TClipWriter::BeginSpan(int64_t lengthNs) {
  {
    // What the last span lacked in sound is silence.
    std::lock_guard lock(FAudioMutex);
    // If the last span's sound ended before its video, silence fills the gap. For example, with
    // FOffset at 10 s and sound pushed up to 9.5 s, half a second of silence is pushed.
    const int64_t start = CutSamplesIn(FOffset);
    if (FAudioDone < start) PushSilence(start - FAudioDone);
    FSpanAudio = 0;
  }
  std::lock_guard lock(FMutex);
  FSpan = {FOffset, lengthNs};
}

void TClipWriter::EndSpan(const TCutSpanResult& read) {
  // The next span starts after the longer of the two streams: video to 4.00 s and sound to 4.02 s
  // gives 4.02 s.
  const int64_t heard = int64_t(SamplesNs(read.AudioFrames));
  FOffset += std::max(read.VideoEndNs, heard);
}

// Copied under FMutex because BeginSpan rewrites FSpan while the streaming threads read it.
TClipWriter::TSpanPlace TClipWriter::Place() {
  std::lock_guard lock(FMutex);
  return FSpan;
}

// 1 inside the span; from 0 to 1 over the fade at its start, and back at its end.
double TClipWriter::Gain(int64_t at, int64_t length) const {
  if (FSettings.FadeNs <= 0) return 1.0;
  // The fade is at most half the span, so the fades in and out meet in the middle. With FadeNs 500
  // ms and a 4 s span, 250 ms in gives 0.5. A 600 ms span fades over 300 ms, and a span under 2 ns
  // gets no fade at all.
  const double fade = double(std::min(FSettings.FadeNs, length / 2));
  if (fade <= 0) return 1.0;
  return std::clamp(std::min(double(at) / fade, double(length - at) / fade), 0.0, 1.0);
}

void TClipWriter::Fade(GstBuffer* frame, GstCaps* caps, double gain) {
  GstVideoInfo info;
  GstVideoFrame video;
  // A frame that cannot be mapped is left as it was.
  if (!gst_video_info_from_caps(&info, caps) || !gst_video_frame_map(&video, &info, frame, GST_MAP_READWRITE)) return;
  // Y toward 16 (black), U and V toward 128 (grey).
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&video); ++plane) {
    const int black = plane == 0 ? 16 : 128;
    auto* data = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&video, plane));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, plane);
    const int width = GST_VIDEO_FRAME_COMP_WIDTH(&video, plane);
    const int height = GST_VIDEO_FRAME_COMP_HEIGHT(&video, plane);
    // A fixed-point gain: 0.5 gives 128, so a Y of 216 becomes 16 + (200 × 128 >> 8) = 116.
    const int scale = int(gain * 256);
    for (int y = 0; y < height; ++y) {
      guint8* row = data + y * stride;
      for (int x = 0; x < width; ++x) row[x] = guint8(black + (((row[x] - black) * scale) >> 8));
    }
  }
  gst_video_frame_unmap(&video);
}

bool TClipWriter::OnVideo(GstBuffer* frame, GstCaps* caps) {
  const TSpanPlace span = Place();
  std::lock_guard lock(FVideoMutex);
  // Caps are worked out again only when a span's frames come with caps other than the last ones.
  if (!FSourceCaps || !gst_caps_is_equal(caps, FSourceCaps)) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) return false;
    if (!FInputCaps) {
      // The first span decides the output: its frame rate and shown size.
      FRateN = info.fps_n > 0 ? info.fps_n : 25;
      // A source with no frame rate (fps_n 0) makes the output 25/1.
      FRateD = info.fps_n > 0 ? info.fps_d : 1;
      // The shown width follows the pixel aspect ratio; max(1, …) guards a zero ratio.
      const double shown = double(info.width) * std::max(1, info.par_n) / std::max(1, info.par_d);
      // Sizes are made even for I420's half-size chroma. For example, 3840×2160 with square pixels
      // becomes 1920×1080, and 720×576 with a 16/15 ratio becomes 768×576.
      const int width = int(std::min<double>(FSettings.MaxWidth, shown) + 0.5) & ~1;
      const int height = int(info.height * (width / shown) + 0.5) & ~1;
      GstCaps* out = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
                                         std::max(2, width), "height", G_TYPE_INT, std::max(2, height),
                                         "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
      // The capsfilter is set only once, so the frames of later spans are scaled by videoscale to
      // this first size.
      g_object_set(FScaleCaps, "caps", out, nullptr);
      gst_caps_unref(out);
    }
    gst_caps_replace(&FSourceCaps, caps);
    GstCaps* input = gst_caps_copy(caps);
    // Only the frame rate is overridden; format and size stay the source's.
    gst_caps_set_simple(input, "framerate", GST_TYPE_FRACTION, FRateN, FRateD, nullptr);
    gst_caps_take(&FInputCaps, input);
    gst_app_src_set_caps(GST_APP_SRC(FVideoSrc), FInputCaps);
  }
  const int64_t at = int64_t(GST_BUFFER_PTS(frame));
  const int64_t length = int64_t(GST_BUFFER_DURATION(frame));
  // Gain is measured at the frame's midpoint: a 40 ms frame at 0 is measured at 20 ms.
  const double gain = Gain(at + length / 2, span.Length);
  // A deep copy is made only when Fade will write the pixels; otherwise the copy shares them.
  GstBuffer* out = gain < 1.0 ? gst_buffer_copy_deep(frame) : gst_buffer_copy(frame);
  if (gain < 1.0) Fade(out, FSourceCaps, gain);
  // The span's offset moves the frame's time onto the output's timeline; its duration is kept.
  GST_BUFFER_PTS(out) = GstClockTime(span.Offset + at);
  return gst_app_src_push_buffer(GST_APP_SRC(FVideoSrc), out) == GST_FLOW_OK;
}

bool TClipWriter::OnAudio(const int16_t* samples, int64_t frames) {
  const TSpanPlace span = Place();
  std::lock_guard lock(FAudioMutex);
  // The position within the span, which the fade is measured from.
  const int64_t from = FSpanAudio;
  FSpanAudio += frames;
  // No samples means a gap in the source: it becomes silence of the same length.
  if (!samples) return PushSilence(frames);
  GstBuffer* buffer = gst_buffer_new_memdup(samples, size_t(frames) * CutAudioChannels * sizeof(int16_t));
  const int64_t fade = CutSamplesIn(FSettings.FadeNs);
  // Only buffers that reach into the fade-in or the fade-out are mapped and scaled.
  if (fade > 0 && (from < fade || from + frames > CutSamplesIn(span.Length) - fade)) {
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
      auto* data = reinterpret_cast<int16_t*>(map.data);
      for (int64_t i = 0; i < frames; ++i) {
        const double gain = Gain(int64_t(SamplesNs(from + i)), span.Length);
        for (int c = 0; c < CutAudioChannels; ++c) {
          int16_t& sample = data[i * CutAudioChannels + c];
          sample = int16_t(std::lround(sample * gain));
        }
      }
      gst_buffer_unmap(buffer, &map);
    }
  }
  // Sound is timed by the count of samples pushed, so it stays continuous across spans.
  GST_BUFFER_PTS(buffer) = SamplesNs(FAudioDone);
  // Taken as a difference of rounded times, so that consecutive buffers meet exactly.
  GST_BUFFER_DURATION(buffer) = SamplesNs(FAudioDone + frames) - SamplesNs(FAudioDone);
  FAudioDone += frames;
  return gst_app_src_push_buffer(GST_APP_SRC(FAudioSrc), buffer) == GST_FLOW_OK;
}

bool TClipWriter::PushSilence(int64_t frames) {
  // Pushed in chunks of a tenth of a second, so a long gap is not one huge buffer.
  constexpr int64_t Chunk = CutAudioRate / 10;
  for (int64_t left = frames; left > 0;) {
    const int64_t count = std::min(left, Chunk);
    const size_t bytes = size_t(count) * CutAudioChannels * sizeof(int16_t);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    // Zero bytes are silence for signed 16-bit samples.
    gst_buffer_memset(buffer, 0, 0, bytes);
    GST_BUFFER_PTS(buffer) = SamplesNs(FAudioDone);
    GST_BUFFER_DURATION(buffer) = SamplesNs(FAudioDone + count) - SamplesNs(FAudioDone);
    FAudioDone += count;
    left -= count;
    if (gst_app_src_push_buffer(GST_APP_SRC(FAudioSrc), buffer) != GST_FLOW_OK) return false;
  }
  return true;
}

bool TClipWriter::isRunning() {
  if (!FError.isEmpty()) return false;
  // Only an error stops it; with a timeout of 0 this polls without waiting.
  if (CutWaitBus(FPipeline, 0, false, FError) == TCutBusEvent::Error) return false;
  return true;
}

void TClipWriter::Abort() {
  if (!FPipeline) return;
  isRunning();  // keeps an error the encoder gave before the bus is flushed
  // Frees a streaming thread blocked on a full queue.
  gst_element_set_state(FPipeline, GST_STATE_NULL);
}

QString TClipWriter::Finish(const std::function<bool()>& isToGoOn) {
  // After an earlier failure the streams are not ended: the old error is returned.
  if (!FError.isEmpty()) return FError;
  {
    std::lock_guard lock(FAudioMutex);
    // Trailing silence brings the sound up to the full length.
    const int64_t end = CutSamplesIn(FOffset);
    if (FAudioDone < end) PushSilence(end - FAudioDone);
  }
  // mp4mux completes the file only once both of its inputs have ended.
  gst_app_src_end_of_stream(GST_APP_SRC(FVideoSrc));
  gst_app_src_end_of_stream(GST_APP_SRC(FAudioSrc));
  FError = CutRunToEos(FPipeline, isToGoOn);
  // Stopping after EOS lets filesink close the file.
  gst_element_set_state(FPipeline, GST_STATE_NULL);
  return FError;
}
