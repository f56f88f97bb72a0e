#include "player/uFramesAhead.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <utility>

#include "player/uFrameConverter.h"
#include "player/uFrameReduce.h"
#include "player/uIdleDecode.h"
#include "units/uHnsTime.h"

TFramesAhead::TFramesAhead(const QString& AFile, const TStyle& AStyle)
    : FFile(AFile), FStyle(AStyle), FConverter(std::make_unique<TFrameConverter>()) {
  FThread = std::thread([this] { Run(); });
}

TFramesAhead::~TFramesAhead() {
  RequestQuit();
  FThread.join();
}

void TFramesAhead::Retire(std::unique_ptr<TFramesAhead> AMaker) {
  if (!AMaker) return;
  AMaker->SetArrivedNotify(nullptr);
  AMaker->SetIdleNotify(nullptr);
  AMaker->SetHold(nullptr);
  AMaker->RequestQuit();
  RetireInBackground([maker = std::shared_ptr<TFramesAhead>(std::move(AMaker))]() mutable { maker.reset(); });
}

void TFramesAhead::RequestQuit() {
  std::lock_guard lock(FLock);
  if (isQuit) return;
  isQuit = true;
  FCond.notify_all();
  StopWaiting();
}

void TFramesAhead::Interrupt() {
  std::lock_guard lock(FLock);
  if (!isBusy || isInterrupted) return;
  isInterrupted = true;
  StopWaiting();
}

void TFramesAhead::StopWaiting() {
  // A picture being made at the lowest priority may take long on a busy
  // machine: the worker's wait for the preroll ends at once, and it then
  // closes the pipeline, which stops the decoding.
  if (auto* pipeline = static_cast<GstElement*>(FPipeline))
    gst_element_post_message(
        pipeline, gst_message_new_application(GST_OBJECT(pipeline), gst_structure_new_empty("quennel-stop")));
}

void TFramesAhead::SetBox(QSize ABox) {
  if (ABox.isEmpty()) ABox = QSize();
  std::lock_guard lock(FLock);
  if (ABox == FBox) return;
  // Frames only reduced by whole factors: a box that gives the same factor
  // gives the same frames.
  const bool isSame = !FStyle.isScaledToBox && !FSourceSize.isEmpty() &&
                      ReductionFactor(FSourceSize, ABox) == ReductionFactor(FSourceSize, FBox);
  FBox = ABox;
  if (isSame) return;
  ++FGeneration;
  FPictures.clear();
  FMadeOrder.clear();
  FArrived.clear();
  FBytes = 0;
  FWanted.assign(FWantedAll.begin(), FWantedAll.end());
  FCond.notify_all();
}

void TFramesAhead::Want(const std::vector<uint64_t>& ATimes) {
  std::lock_guard lock(FLock);
  FWantedAll.clear();
  FWanted.clear();
  // Pictures of one box are all the same size: wish only for as many as the
  // budget holds, most wanted first, so none is made only to be refused.
  const int64_t pictureBytes = FPictures.empty() ? 0 : FPictures.begin()->second.sizeInBytes();
  for (uint64_t t : ATimes) {
    if (isWished(t)) continue;
    if (pictureBytes > 0 && int64_t(FWantedAll.size() + 1) * pictureBytes > FStyle.BudgetBytes) break;
    FWantedAll.push_back(t);
    if (!FPictures.count(t)) FWanted.push_back(t);
  }
  isIdleUntold = true;
  FCond.notify_all();
}

void TFramesAhead::Clear() {
  std::lock_guard lock(FLock);
  ++FGeneration;
  FWanted.clear();
  FWantedAll.clear();
  FPictures.clear();
  FMadeOrder.clear();
  FArrived.clear();
  FBytes = 0;
  isIdleUntold = true;
  FCond.notify_all();
}

QImage TFramesAhead::Picture(uint64_t ATime) const {
  std::lock_guard lock(FLock);
  const auto it = FPictures.find(ATime);
  return it == FPictures.end() ? QImage() : it->second;
}

std::vector<uint64_t> TFramesAhead::TakeArrived() {
  std::lock_guard lock(FLock);
  return std::exchange(FArrived, {});
}

void TFramesAhead::SetArrivedNotify(std::function<void()> ANotify) {
  std::lock_guard lock(FNotifyLock);
  FArrivedNotify = std::move(ANotify);
}

void TFramesAhead::SetIdleNotify(std::function<void()> ANotify) {
  std::lock_guard lock(FNotifyLock);
  FIdleNotify = std::move(ANotify);
}

void TFramesAhead::SetHold(std::function<bool()> AHeld) {
  std::lock_guard lock(FLock);
  FHeld = std::move(AHeld);
  FCond.notify_all();
}

void TFramesAhead::Resume() {
  std::lock_guard lock(FLock);
  FCond.notify_all();
}

bool TFramesAhead::isWished(uint64_t ATime) const {
  return std::find(FWantedAll.begin(), FWantedAll.end(), ATime) != FWantedAll.end();
}

bool TFramesAhead::isHeld() const { return FHeld && FHeld(); }

bool TFramesAhead::IsIdle() const {
  std::lock_guard lock(FLock);
  return FWanted.empty() && !isBusy;
}

size_t TFramesAhead::Count() const {
  std::lock_guard lock(FLock);
  return FPictures.size();
}

int64_t TFramesAhead::Bytes() const {
  std::lock_guard lock(FLock);
  return FBytes;
}

int64_t TFramesAhead::MadeCount() const {
  std::lock_guard lock(FLock);
  return FMade;
}

int64_t TFramesAhead::CpuNs() const {
  std::lock_guard lock(FLock);
  return FCpuNs;
}

bool TFramesAhead::Keep(uint64_t ATime, const QImage& APicture) {
  const int64_t size = APicture.sizeInBytes();
  // Make room by dropping pictures no longer wished for, oldest first; those
  // that are all still wanted stay, and this one is then not kept.
  for (auto it = FMadeOrder.begin(); FBytes + size > FStyle.BudgetBytes && it != FMadeOrder.end();) {
    if (!isWished(*it)) {
      FBytes -= FPictures[*it].sizeInBytes();
      FPictures.erase(*it);
      it = FMadeOrder.erase(it);
    } else {
      ++it;
    }
  }
  if (FBytes + size > FStyle.BudgetBytes) return false;
  FPictures[ATime] = APicture;
  FMadeOrder.push_back(ATime);
  FBytes += size;
  if (FStyle.isArrivalListed) FArrived.push_back(ATime);
  return true;
}

void TFramesAhead::Tell(const std::function<void()>& ANotify) {
  std::lock_guard notify(FNotifyLock);
  if (ANotify) ANotify();
}

void TFramesAhead::Run() {
  LowestPriority();
  std::unique_lock lock(FLock);
  for (;;) {
    FCond.wait(lock, [this] { return isQuit || (FWanted.empty() ? isIdleUntold : !isHeld()); });
    if (isQuit) break;
    if (FWanted.empty()) {
      // Work that waits for these pictures may go on now.
      isIdleUntold = false;
      lock.unlock();
      Tell(FIdleNotify);
      lock.lock();
      continue;
    }
    const uint64_t time = FWanted.front();
    FWanted.pop_front();
    if (FPictures.count(time)) continue;
    const uint64_t generation = FGeneration;
    const QSize box = FBox;
    isBusy = true;
    lock.unlock();
    const int64_t cpu0 = ThreadCpuNs();
    QImage picture;
    const bool isMade = Decode(time, box, picture);
    const int64_t cpu = ThreadCpuNs() - cpu0;
    lock.lock();
    isBusy = false;
    FCpuNs += cpu;
    isIdleUntold = true;
    if (std::exchange(isInterrupted, false) && !isMade && isWished(time))
      FWanted.push_front(time);  // after the hold
    if (!isMade) continue;
    ++FMade;
    if (generation != FGeneration || !Keep(time, picture)) continue;
    lock.unlock();
    Tell(FArrivedNotify);
    lock.lock();
  }
  lock.unlock();
  ClosePipeline();
}

bool TFramesAhead::OpenPipeline() {
  if (FPipeline) return true;
  const TIdlePlaybin playbin = MakeIdlePlaybin(FFile);
  if (!playbin.Pipeline) return false;
  {
    std::lock_guard lock(FLock);
    if (isQuit) {
      FreeIdlePlaybin(playbin);
      return false;
    }
    FPipeline = playbin.Pipeline;
    FSink = playbin.Sink;
  }
  if (gst_element_set_state(playbin.Pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
      !WaitPrerolled(playbin.Pipeline)) {
    ClosePipeline();
    return false;
  }
  return true;
}

void TFramesAhead::ClosePipeline() {
  TIdlePlaybin playbin;
  {
    std::lock_guard lock(FLock);
    playbin = {static_cast<GstElement*>(FPipeline), static_cast<GstElement*>(FSink)};
    FPipeline = nullptr;
    FSink = nullptr;
  }
  FreeIdlePlaybin(playbin);
}

bool TFramesAhead::Decode(uint64_t ATime, QSize ABox, QImage& APicture) {
  if (!OpenPipeline()) return false;
  GstElement* pipeline = static_cast<GstElement*>(FPipeline);
  // A stop asked for after the last wait ended would cut this one short.
  if (GstBus* bus = gst_element_get_bus(pipeline)) {
    while (GstMessage* stale = gst_bus_pop_filtered(bus, GST_MESSAGE_APPLICATION)) gst_message_unref(stale);
    gst_object_unref(bus);
  }
  {
    std::lock_guard lock(FLock);
    if (isQuit || isInterrupted) return false;
  }
  // Flushing; accurate as the player's own seek, whose frame the preroll
  // frame then is.
  const auto flags = static_cast<GstSeekFlags>(
      GST_SEEK_FLAG_FLUSH |
      (FStyle.Seek == TSeek::Exact ? GST_SEEK_FLAG_ACCURATE : GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE));
  if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, static_cast<gint64>(HnsToNs(ATime))) ||
      !WaitPrerolled(pipeline)) {
    ClosePipeline();  // made again for the next time
    return false;
  }
  GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(static_cast<GstElement*>(FSink)), 0);
  if (!sample) return false;
  if (const GstCaps* caps = gst_sample_get_caps(sample)) {
    gint w = 0, h = 0;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (gst_structure_get_int(structure, "width", &w) && gst_structure_get_int(structure, "height", &h)) {
      std::lock_guard lock(FLock);
      FSourceSize = QSize(w, h);
    }
  }
  QImage frame;
  // Reduced by a whole factor on the way; a small picture is then scaled the
  // rest with care, the frame may be large.
  const bool isOk = FConverter->Convert(sample, frame, ABox);
  gst_sample_unref(sample);
  if (!isOk || frame.isNull()) return false;
  APicture = FStyle.isScaledToBox && !ABox.isEmpty() ? frame.scaled(ABox, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                                     : frame;
  return !APicture.isNull();
}
