// Each file goes to the reader of its kind: an MP4's timed text to the box
// reader, Matroska and WebM to libavformat, and what neither takes (MP4s with
// fragments or other text formats, other containers) to a pipeline of
// filesrc ! parsebin: demuxers and parsers only. Its text pads end in an
// appsink, every other pad in a fakesink that drops what it gets as fast as
// it comes.
#include "subtitles/uEmbeddedSubs.h"

#include "subtitles/uMkvTextTracks.h"
#include "subtitles/uMp4TextSamples.h"
#include "subtitles/uSubFormats.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// GStreamer starts, feeds and stops its streaming threads under GLib's own
// locks, which the thread sanitizer cannot see. These tell it the order those
// locks give: what the caller wrote before the pipeline ran is seen by the
// callbacks, and what the callbacks did is seen once the pipeline stopped.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
void HandOver(void* owner) { __tsan_release(owner); }
void TakeOver(void* owner) { __tsan_acquire(owner); }
#else
void HandOver(void*) {}
void TakeOver(void*) {}
#endif

// Pango markup and WebVTT cue text are read with the WebVTT cue rules; no
// kind for pads that carry no text.
std::optional<TSampleMarkup> KindOfCaps(GstCaps* caps) {
  if (!caps || gst_caps_is_empty(caps)) return std::nullopt;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const char* name = gst_structure_get_name(s);
  if (g_str_equal(name, "text/x-raw")) {
    const char* format = gst_structure_get_string(s, "format");
    return format && g_str_equal(format, "pango-markup") ? TSampleMarkup::Tags : TSampleMarkup::Plain;
  }
  // WebVTT: this GStreamer hands the cue text on as is.
  if (g_str_equal(name, "application/x-subtitle-unknown") || g_str_equal(name, "application/x-subtitle-vtt") ||
      g_str_equal(name, "text/vtt"))
    return TSampleMarkup::Tags;
  return std::nullopt;
}


// One text pad as the pipeline exposes it; the streaming threads write it,
// the caller reads it only after the pipeline has stopped.
struct TTextPad {
  TSampleMarkup Kind;
  GstPad* Pad;  // a reference of ours
  QString Language, Title, Codec;
  std::vector<TTextSample> Samples;
};

// The track's tags, from the events the pad keeps.
void ReadPadTags(TTextPad& pad) {
  gst_pad_sticky_events_foreach(
      pad.Pad,
      [](GstPad*, GstEvent** event, gpointer data) -> gboolean {
        if (GST_EVENT_TYPE(*event) != GST_EVENT_TAG) return TRUE;
        auto& textPad = *static_cast<TTextPad*>(data);
        GstTagList* tags = nullptr;
        gst_event_parse_tag(*event, &tags);
        auto take = [tags](const char* tag, QString& into) {
          gchar* value = nullptr;
          if (gst_tag_list_get_string(tags, tag, &value) && value && *value) into = QString::fromUtf8(value);
          g_free(value);
        };
        take(GST_TAG_LANGUAGE_CODE, textPad.Language);
        take(GST_TAG_TITLE, textPad.Title);
        take(GST_TAG_SUBTITLE_CODEC, textPad.Codec);
        return TRUE;
      },
      &pad);
}

class TDemuxPipeline {
public:
  // Collects the samples of text track number when run to the end.
  TDemuxPipeline(const QString& videoFile, int number) : FNumber(number) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    FPipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    FParse = gst_element_factory_make("parsebin", nullptr);
    if (!FPipeline || !src || !FParse) throw std::runtime_error("the media framework lacks filesrc or parsebin");
    g_object_set(src, "location", QFile::encodeName(videoFile).constData(), nullptr);
    gst_bin_add_many(GST_BIN(FPipeline), src, FParse, nullptr);
    gst_element_link(src, FParse);
    g_signal_connect(FParse, "pad-added", G_CALLBACK(&TDemuxPipeline::OnPadAdded), this);
    g_signal_connect(FParse, "no-more-pads", G_CALLBACK(&TDemuxPipeline::OnNoMorePads), this);
  }
  ~TDemuxPipeline() {
    gst_element_set_state(FPipeline, GST_STATE_NULL);
    for (TTextPad& pad : FTextPads) gst_object_unref(pad.Pad);
    gst_object_unref(FPipeline);
  }
  TDemuxPipeline(const TDemuxPipeline&) = delete;
  TDemuxPipeline& operator=(const TDemuxPipeline&) = delete;

  // Runs until the end (reading) or until every pad is there (listing).
  // Returns the error text, empty when all went well.
  QString Run(bool isToEnd, const TCancelCheck& isCancelled) {
    isListing = !isToEnd;
    HandOver(this);
    if (gst_element_set_state(FPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return QStringLiteral("the media framework cannot open it");
    GstBus* bus = gst_element_get_bus(FPipeline);
    QString error;
    // Generous: only there to end a hang, never to judge speed. The bus is
    // looked at in short waits so that a cancel ends the read promptly.
    constexpr GstClockTime Deadline = 120 * GST_SECOND, Step = 50 * GST_MSECOND;
    for (GstClockTime waited = 0;;) {
      if (isCancelled && isCancelled()) {
        error = QStringLiteral("reading it was cancelled");
        break;
      }
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, Step, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION));
      if (!message) {
        waited += Step;
        if (waited < Deadline) continue;
        error = QStringLiteral("reading it did not finish");
        break;
      }
      const GstMessageType type = GST_MESSAGE_TYPE(message);
      if (type == GST_MESSAGE_ERROR) {
        GError* gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        error = QString::fromUtf8(gerror ? gerror->message : "unknown error");
        g_clear_error(&gerror);
      }
      gst_message_unref(message);
      if (type != GST_MESSAGE_APPLICATION || isListing) break;
    }
    gst_object_unref(bus);
    {
      std::lock_guard lock(FMutex);
      for (TTextPad& pad : FTextPads) ReadPadTags(pad);
    }
    // Stops the streaming threads: the pads are ours alone from here on.
    gst_element_set_state(FPipeline, GST_STATE_NULL);
    TakeOver(this);
    return error;
  }

  std::vector<TTextPad>& TextPads() { return FTextPads; }

private:
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* self = static_cast<TDemuxPipeline*>(data);
    TakeOver(self);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const std::optional<TSampleMarkup> kind = KindOfCaps(caps);
    if (caps) gst_caps_unref(caps);

    bool isWanted = false;
    int number = -1;
    if (kind) {
      std::lock_guard lock(self->FMutex);
      number = int(self->FTextPads.size());
      self->FTextPads.push_back({*kind, GST_PAD(gst_object_ref(pad)), {}, {}, {}, {}});
      isWanted = !self->isListing && self->FNumber == number;
    }
    GstElement* sink = gst_element_factory_make(isWanted ? "appsink" : "fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    if (isWanted) {
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = &TDemuxPipeline::OnSample;
      auto* sampleData = new std::pair<TDemuxPipeline*, int>(self, number);
      gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, sampleData,
                                 [](gpointer p) { delete static_cast<std::pair<TDemuxPipeline*, int>*>(p); });
    }
    gst_bin_add(GST_BIN(self->FPipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    HandOver(self);
  }

  static void OnNoMorePads(GstElement*, gpointer data) {
    auto* self = static_cast<TDemuxPipeline*>(data);
    TakeOver(self);
    // The listing waits for this: by now every pad has its caps and tags.
    gst_element_post_message(self->FPipeline,
                             gst_message_new_application(GST_OBJECT(self->FPipeline),
                                                         gst_structure_new_empty("quennel-pads")));
  }

  static GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
    const auto [self, number] = *static_cast<std::pair<TDemuxPipeline*, int>*>(data);
    TakeOver(self);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const uint64_t start = GST_BUFFER_PTS(buffer) / GST_MSECOND;
      const uint64_t end =
          GST_BUFFER_DURATION_IS_VALID(buffer) ? (GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)) / GST_MSECOND
                                               : start;
      // Samples may end in a NUL; text stops there.
      const char* bytes = reinterpret_cast<const char*>(map.data);
      const qsizetype size = qsizetype(strnlen(bytes, map.size));
      QString text = QString::fromUtf8(bytes, size);
      gst_buffer_unmap(buffer, &map);
      std::lock_guard lock(self->FMutex);
      self->FTextPads[size_t(number)].Samples.push_back({start, end, std::move(text)});
    }
    gst_sample_unref(sample);
    HandOver(self);
    return GST_FLOW_OK;
  }

  const int FNumber;
  bool isListing = false;  // set before the pipeline runs
  GstElement* FPipeline = nullptr;
  GstElement* FParse = nullptr;
  std::mutex FMutex;
  std::vector<TTextPad> FTextPads;
};

QString CodecName(const TTextPad& pad) {
  if (!pad.Codec.isEmpty()) return pad.Codec;
  return pad.Kind == TSampleMarkup::Tags ? QStringLiteral("marked-up text") : QStringLiteral("text");
}

}  // namespace

std::vector<TEmbeddedTrack> ListEmbeddedTracks(const QString& videoFile, const TCancelCheck& isCancelled) {
  // A file that cannot be looked into has no tracks to offer.
  try {
    RequireRegularFile(videoFile);
    if (std::optional<std::vector<TEmbeddedTrack>> mp4 = ListMp4TextTracks(videoFile)) return std::move(*mp4);
    if (isMatroskaFile(videoFile)) return ListMkvTextTracks(videoFile, isCancelled);
    std::vector<TEmbeddedTrack> tracks;
    TDemuxPipeline pipeline(videoFile, -1);
    if (!pipeline.Run(false, isCancelled).isEmpty()) return tracks;
    int number = 0;
    for (const TTextPad& pad : pipeline.TextPads())
      tracks.push_back({number++, pad.Language, pad.Title, CodecName(pad)});
    return tracks;
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

TSubtitleText TrackText(const QString& videoFile, const TEmbeddedTrack& track, TSampleMarkup markup,
                        const std::vector<TTextSample>& samples) {
  TSubtitleText result;
  result.Source = QStringLiteral("%1, track %2").arg(videoFile).arg(track.Number + 1);
  if (!track.Language.isEmpty()) result.Source += QStringLiteral(" (%1)").arg(track.Language);
  result.Format = QStringLiteral("embedded ") + track.Codec;
  result.Encoding = QStringLiteral("UTF-8 (embedded track)");
  TSubTextBuilder text;
  for (const TTextSample& sample : samples) {
    if (markup == TSampleMarkup::AssEvent) {
      // One event, its line breaks codes in the text; a break of the
      // block's own (a muxer's slip) ends a line too.
      ForEachSubLine(AssBlockText(sample.Text), [&](QStringView line) { AddAssEventText(text, line); });
    } else {
      // Line by line: markup never spans a line break here.
      ForEachSubLine(sample.Text, [&](QStringView line) {
        // Converted ASS events keep the space before a line break.
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        if (markup == TSampleMarkup::Tags) AddVttCueLine(text, line);
        else {
          text.Text(line);
          text.EndLine();
        }
      });
    }
    QString plain, rich;
    text.Take(plain, rich);
    // Timed-text tracks fill the gaps between lines with empty samples.
    if (plain.isEmpty()) continue;
    AppendSubEntry(result.Entries, videoFile, sample.Start, sample.End, std::move(plain), std::move(rich));
  }
  return result;
}

}  // namespace

TSubtitleText ReadEmbeddedTrack(const QString& videoFile, int number, const TCancelCheck& isCancelled) {
  const std::string name = QDir::toNativeSeparators(videoFile).toStdString();
  RequireRegularFile(videoFile);  // a FIFO or a device is no video to read
  // An MP4's timed text is read alone, without going through the whole file.
  if (const std::optional<TMp4TextTrack> mp4 = ReadMp4TextTrack(videoFile, number))
    return TrackText(videoFile, mp4->Track, TSampleMarkup::Plain, mp4->Samples);
  if (isMatroskaFile(videoFile)) {
    const TMkvTextTrack mkv = ReadMkvTextTrack(videoFile, number, isCancelled);
    return TrackText(videoFile, mkv.Track, mkv.Markup, mkv.Samples);
  }
  TDemuxPipeline pipeline(videoFile, number);
  const QString error = pipeline.Run(true, isCancelled);
  if (!error.isEmpty())
    throw std::runtime_error("Cannot read the subtitles of \"" + name + "\": " + error.toStdString());
  std::vector<TTextPad>& pads = pipeline.TextPads();
  if (number < 0 || size_t(number) >= pads.size())
    throw std::runtime_error("\"" + name + "\" has no text track " + std::to_string(number + 1));
  const TTextPad& pad = pads[size_t(number)];
  return TrackText(videoFile, {number, pad.Language, pad.Title, CodecName(pad)}, pad.Kind, pad.Samples);
}
