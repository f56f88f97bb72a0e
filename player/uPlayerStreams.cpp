#include "player/uPlayerStreams.h"

#include <QMetaObject>

namespace {

// GStreamer hands us to its streaming threads (often pooled ones, made
// before we were) through its own futex locks, which the thread checker
// cannot see. Setup, teardown and every callback, whole, run under this lock,
// which makes that hand-over visible; a callback holds it for an instant.
std::recursive_mutex GStreamingEntry;
using TStreamingEntry = std::lock_guard<std::recursive_mutex>;

// The sink reuses the sample it hands out once nobody else holds it: what is
// kept is a copy of it (the same buffer), and the sink's own is let go.
GstSample* OwnCopy(GstSample* APulled) {
  if (!APulled) return nullptr;
  GstSample* own = gst_sample_copy(APulled);
  gst_sample_unref(APulled);
  return own;
}
}  // namespace

TPlayerStreams::TPlayerStreams(QObject* AReceiver) : FReceiver(AReceiver) {}

TPlayerStreams::~TPlayerStreams() {
  for (GstMessage* msg : FMessages) gst_message_unref(msg);
  if (FSample) gst_sample_unref(FSample);
  if (FShown) gst_sample_unref(FShown);
}

void TPlayerStreams::Attach(GstElement* APipeline, GstElement* ASink) {
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = &TPlayerStreams::OnPreroll;
  callbacks.new_sample = &TPlayerStreams::OnSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(ASink), &callbacks, this, nullptr);
  GstPad* pad = gst_element_get_static_pad(ASink, "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &TPlayerStreams::OnFlush, this, nullptr);
  gst_object_unref(pad);
  GstBus* bus = gst_element_get_bus(APipeline);
  gst_bus_set_sync_handler(bus, &TPlayerStreams::OnBusMessage, this, nullptr);
  gst_object_unref(bus);
  TStreamingEntry entry(GStreamingEntry);
}

void TPlayerStreams::Detach(GstElement* APipeline) {
  TStreamingEntry entry(GStreamingEntry);  // after the last callback, before we go
  GstBus* bus = gst_element_get_bus(APipeline);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  std::lock_guard lock(FLock);
  for (GstMessage* msg : FMessages) gst_message_unref(msg);
  FMessages.clear();
  if (FSample) gst_sample_unref(FSample);
  FSample = nullptr;
}

std::deque<GstMessage*> TPlayerStreams::TakeMessages() {
  std::lock_guard lock(FLock);
  return std::exchange(FMessages, {});
}

bool TPlayerStreams::TakeFrame(QImage& AFrame, QSize ADisplaySize) {
  GstSample* sample = nullptr;
  {
    std::lock_guard lock(FLock);
    sample = std::exchange(FSample, nullptr);
  }
  if (!sample) return false;
  if (FShown) gst_sample_unref(FShown);
  FShown = sample;
  return Convert(sample, AFrame, ADisplaySize);
}

bool TPlayerStreams::RetakeFrame(QImage& AFrame, QSize ADisplaySize) {
  return FShown && Convert(FShown, AFrame, ADisplaySize);
}

bool TPlayerStreams::Convert(GstSample* ASample, QImage& AFrame, QSize ADisplaySize) {
  // The owner keeps the last frame (sharing its pixels), so frames take turns
  // in a few images instead of a fresh allocation per frame.
  QImage* target = nullptr;
  for (QImage& image : FPool)
    if (!target && !image.isNull() && image.isDetached()) target = &image;
  for (QImage& image : FPool)
    if (!target && image.isNull()) target = &image;
  if (!target) target = &FPool[0];
  if (!FConverter.Convert(ASample, *target, ADisplaySize)) return false;
  AFrame = *target;
  return true;
}

// Qt makes the call's event inside itself, where the thread checker does not
// look; what it carries crosses under our own lock.
void TPlayerStreams::Wake() {
  if (!FisWakePosted.exchange(true)) QMetaObject::invokeMethod(FReceiver, "Drain", Qt::QueuedConnection);
}

void TPlayerStreams::PutSample(GstSample* ASample) {
  {
    std::lock_guard lock(FLock);
    if (FSample) gst_sample_unref(FSample);
    FSample = ASample;
  }
  if (ASample) Wake();
}

// On the posting thread (often a streaming thread): only queue.
GstBusSyncReply TPlayerStreams::OnBusMessage(GstBus*, GstMessage* AMsg, gpointer ASelf) {
  TStreamingEntry entry(GStreamingEntry);
  auto* self = static_cast<TPlayerStreams*>(ASelf);
  {
    std::lock_guard lock(self->FLock);
    self->FMessages.push_back(AMsg);  // dropped from the bus, now ours
  }
  self->Wake();
  return GST_BUS_DROP;
}


GstFlowReturn TPlayerStreams::OnPreroll(GstAppSink* ASink, gpointer ASelf) {
  TStreamingEntry entry(GStreamingEntry);
  static_cast<TPlayerStreams*>(ASelf)->PutSample(OwnCopy(gst_app_sink_pull_preroll(ASink)));
  return GST_FLOW_OK;
}

GstFlowReturn TPlayerStreams::OnSample(GstAppSink* ASink, gpointer ASelf) {
  TStreamingEntry entry(GStreamingEntry);
  static_cast<TPlayerStreams*>(ASelf)->PutSample(OwnCopy(gst_app_sink_pull_sample(ASink)));
  return GST_FLOW_OK;
}

// After a flushing seek the frame on hand is from before the target: it is
// dropped, so the next one shown is the seek's.
GstPadProbeReturn TPlayerStreams::OnFlush(GstPad*, GstPadProbeInfo* AInfo, gpointer ASelf) {
  TStreamingEntry entry(GStreamingEntry);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(AInfo);
  if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) static_cast<TPlayerStreams*>(ASelf)->PutSample(nullptr);
  return GST_PAD_PROBE_OK;
}
