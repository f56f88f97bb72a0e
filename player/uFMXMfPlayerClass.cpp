// TMfPlayer: its life, opening a video, and the bus read on the UI thread.
#include "player/uFMXMfPlayerClass.h"

#include <gst/gst.h>
#include <gst/pbutils/missing-plugins.h>

#include <QFileInfo>
#include <QPointer>

#include "player/uFramePlaybin.h"
#include "player/uFramePreparer.h"
#include "player/uThumbnailMaker.h"
#include "player/uMediaDuration.h"
#include "player/uPlayerStreams.h"

namespace {

// GStreamer is started once per process and never deinitialised: it cannot
// start again after that. Without a playbin and the decoders of an ordinary
// MP4 there is nothing this player could show.
bool isGstUsable() {
  static const bool isUsable = [] {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
    auto has = [](const char* AName) {
      GstElementFactory* f = gst_element_factory_find(AName);
      if (f) gst_object_unref(f);
      return f != nullptr;
    };
    return has("playbin") && has("appsink") && (has("avdec_h264") || has("openh264dec")) &&
           (has("avdec_aac") || has("faad") || has("fdkaacdec"));
  }();
  return isUsable;
}

QString ErrorText(GstMessage* AMsg) {
  GError* error = nullptr;
  gst_message_parse_error(AMsg, &error, nullptr);
  const QString text = error ? QString::fromUtf8(error->message) : QString();
  if (error) g_error_free(error);
  return text;
}

}  // namespace

TMfPlayer::TMfPlayer(QObject* AParent) : QObject(AParent) {
  if (!isGstUsable()) throw ESilentAbort();
  FStatusTimer.setInterval(100);
  connect(&FStatusTimer, &QTimer::timeout, this, &TMfPlayer::EmitStatus);
}

TMfPlayer::~TMfPlayer() { MediaShutDown(); }

bool TMfPlayer::MediaShutDown() {
  FStatusTimer.stop();
  RetireMakers();
  ClosePipeline();
  SetState(TPlayerState::Closed);
  return true;
}

void TMfPlayer::ClosePipeline() {
  if (!FPipeline) return;
  // NULL joins the streaming threads: nothing is posted or handed over after it.
  gst_element_set_state(FPipeline, GST_STATE_NULL);
  FStreams->Detach(FPipeline);
  gst_object_unref(FPipeline);
  FPipeline = nullptr;
  FStreams.reset();
  FisVideo = FisAudio = false;
  FisSeeking = FisAtStop = FisEnded = FisPreparedShown = false;
  FPendingSeek.reset();
  FSegmentStop.reset();
  FDuration = FPosition = FSeekTarget = 0;
}

bool TMfPlayer::OpenURL(const QString& AFile) {
  MediaShutDown();
  FFileName = AFile;
  FOpenError.clear();
  FMissing.clear();
  FisWantPlay = false;
  const QFileInfo info(AFile);
  if (!info.exists()) FOpenError = QStringLiteral("There is no such file.");
  else if (!info.isFile()) FOpenError = QStringLiteral("It is not a file but a folder or a device.");
  else if (!info.isReadable()) FOpenError = QStringLiteral("There is no permission to read it.");
  if (!FOpenError.isEmpty()) return false;

  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!playbin || !sink) {
    if (playbin) gst_object_unref(gst_object_ref_sink(playbin));
    if (sink) gst_object_unref(gst_object_ref_sink(sink));
    FOpenError = QStringLiteral("GStreamer cannot make a player: its base plugins are missing.");
    return false;
  }
  FPipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
  // Frames are taken as they come; the end of a stretch is learnt from the
  // EOS, which must not wait for a sample nobody pulls.
  g_object_set(sink, "sync", TRUE, "wait-on-eos", FALSE, "max-buffers", 1u, "drop", TRUE,
               "enable-last-sample", FALSE, nullptr);
  // Speech played faster or slower keeps its pitch.
  if (GstElement* tempo = gst_element_factory_make("scaletempo", nullptr))
    g_object_set(FPipeline, "audio-filter", tempo, nullptr);
  // Text tracks stay unselected: the lines are shown by the window, never burnt in.
  SetUpFramePlaybin(FPipeline, sink, info.absoluteFilePath(), PlayFlagVideo | PlayFlagAudio | PlayFlagSoftVolume);
  g_object_set(FPipeline, "volume", static_cast<double>(FVolume), nullptr);
  FStreams = std::make_unique<TPlayerStreams>(this);
  FStreams->Attach(FPipeline, sink);
  SetState(TPlayerState::OpenPending);
  FisOpening = true;
  if (gst_element_set_state(FPipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    // The error on the bus says why: read now, answered by the return value.
    Drain();
    if (FState == TPlayerState::OpenPending) FailOpen(QStringLiteral("GStreamer could not start reading it."));
  }
  FisOpening = false;
  return FState != TPlayerState::Closed;
}

void TMfPlayer::FailOpen(const QString& AReason) {
  FOpenError = AReason;
  ClosePipeline();
  SetState(TPlayerState::Closed);
  if (!FisOpening) emit OpenFailed(AReason);
}

void TMfPlayer::OnOpened() {
  gint nVideo = 0, nAudio = 0;
  g_object_get(FPipeline, "n-video", &nVideo, "n-audio", &nAudio, nullptr);
  if (nVideo == 0 && nAudio == 0) {
    FailOpen(QStringLiteral("It holds neither video nor audio."));
    return;
  }
  FisVideo = nVideo > 0;
  FisAudio = nAudio > 0;
  FFrameDuration = VideoFrameDuration(FPipeline).value_or(FFrameDuration);
  gint64 duration = 0;
  if (gst_element_query_duration(FPipeline, GST_FORMAT_TIME, &duration) && duration > 0)
    FDuration = NsToHns(static_cast<uint64_t>(duration));
  // The samples' own end wins over a header that guessed (fragmented files).
  if (const std::optional<uint64_t> samples = MediaDuration(FFileName)) FDuration = *samples;
  FPosition = 0;
  SetState(TPlayerState::Paused);
  // A rate chosen before the open plays from the start.
  if (FRate != 1.0f) IssueSeek(0);
  emit DurationKnown(FDuration);
  EmitStatus();
}

void TMfPlayer::Drain() {
  if (!FStreams) return;
  FStreams->Rearm();
  // The frame first: a seek's preroll came before its message, and the
  // picture is to be there when the owner hears that the seek has landed.
  ShowFrame();
  // What a signal's receiver does may close the pipeline (a failed open) or
  // even destroy this player: the rest of the messages are then void.
  const QPointer<TMfPlayer> self(this);
  for (GstMessage* msg : FStreams->TakeMessages()) {
    if (self && FPipeline) HandleMessage(msg);
    gst_message_unref(msg);
  }
}

void TMfPlayer::HandleMessage(GstMessage* AMsg) {
  switch (GST_MESSAGE_TYPE(AMsg)) {
    case GST_MESSAGE_ASYNC_DONE:
      OnAsyncDone();
      break;
    case GST_MESSAGE_EOS:
      OnEos();
      break;
    case GST_MESSAGE_ERROR: {
      const QString text = ErrorText(AMsg);
      if (FState != TPlayerState::OpenPending) {
        // A seek the error cut short never lands: the next one must not wait for it.
        FisSeeking = false;
        ThumbnailsGiveWay(false);
        FPendingSeek.reset();
        emit ErrorOccurred(text);
        break;
      }
      gint nVideo = 0, nAudio = 0, nText = 0;
      g_object_get(FPipeline, "n-video", &nVideo, "n-audio", &nAudio, "n-text", &nText, nullptr);
      if (!FMissing.isEmpty())
        FailOpen(QStringLiteral("No decoder is installed for its format: %1.").arg(FMissing.join(QStringLiteral(", "))));
      else if (nVideo == 0 && nAudio == 0 && nText > 0)
        FailOpen(QStringLiteral("It holds neither video nor audio."));
      else
        FailOpen(QStringLiteral("It is not a video or sound file that can be played. GStreamer says: %1").arg(text));
      break;
    }
    case GST_MESSAGE_ELEMENT:
      if (gst_is_missing_plugin_message(AMsg)) {
        // Names the codec: "H.265 (Main Profile) decoder".
        gchar* description = gst_missing_plugin_message_get_description(AMsg);
        const QString missing = QString::fromUtf8(description ? description : "");
        if (!missing.isEmpty() && !FMissing.contains(missing)) FMissing << missing;
        g_free(description);
      }
      break;
    default:
      break;
  }
}
