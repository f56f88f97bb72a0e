/*
 * A worker thread, started by the constructor, decodes pictures of one video file at the times
 * asked for and keeps them under a byte budget. Want sets which times to make; SetBox changes the
 * size and bumps a generation, so everything made so far and any decode still in flight for the
 * old size is thrown away. Run takes one time at a time from FWanted and decodes it with FLock
 * released. It keeps the result only if the generation has not changed, then calls the notify
 * callback so the owner can read Picture and TakeArrived. RequestQuit and Interrupt post an
 * application message that ends the pipeline's wait for a preroll, and the destructor joins the
 * worker.
 */
#include "player/uThumbnailMaker.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <utility>

#include "player/uFrameConverter.h"
#include "player/uIdleDecode.h"
#include "units/uHnsTime.h"

TThumbnailMaker::TThumbnailMaker(const QString& AFile, TSeek ASeek)
    : FFile(AFile), FSeek(ASeek), FConverter(std::make_unique<TFrameConverter>()) {
  // Started in the body, so every member, the converter included, is already built before Run can
  // touch it.
  FThread = std::thread([this] { Run(); });
}

TThumbnailMaker::~TThumbnailMaker() {
  RequestQuit();
  // RequestQuit comes first: otherwise a worker waiting with nothing wanted would never wake, and
  // the join would block for good.
  FThread.join();
}

void TThumbnailMaker::Retire(std::unique_ptr<TThumbnailMaker> AMaker) {
  if (!AMaker) return;
  // With notify and hold cleared, the worker no longer calls back into the owner. The destructor,
  // with its join, then runs wherever RetireInBackground runs the lambda, not on this thread.
  AMaker->SetNotify(nullptr);
  AMaker->SetHold(nullptr);
  AMaker->RequestQuit();
  RetireInBackground([maker = std::shared_ptr<TThumbnailMaker>(std::move(AMaker))]() mutable { maker.reset(); });
}

void TThumbnailMaker::RequestQuit() {
  std::lock_guard lock(FLock);
  // A second call does nothing. The notify wakes Run's wait, and StopWaiting ends a preroll wait
  // that is already under way.
  if (isQuit) return;
  isQuit = true;
  FCond.notify_all();
  StopWaiting();
}

void TThumbnailMaker::Interrupt() {
  std::lock_guard lock(FLock);
  // This only acts while a decode is in flight, and repeats do nothing until Run clears the flag
  // after that decode.
  if (!isBusy || isInterrupted) return;
  isInterrupted = true;
  StopWaiting();
}

void TThumbnailMaker::StopWaiting() {
  // The worker's wait for a preroll ends at once; it then closes the
  // pipeline, which stops the decoding.
  if (auto* pipeline = static_cast<GstElement*>(FPipeline))
    gst_element_post_message(
        pipeline, gst_message_new_application(GST_OBJECT(pipeline), gst_structure_new_empty("quennel-stop")));
}

void TThumbnailMaker::SetBox(QSize ABox) {
  std::lock_guard lock(FLock);
  // A changed box bumps the generation, so Run drops a picture that is being decoded at the old
  // size. Every wanted time is queued again.
  if (ABox == FBox) return;
  FBox = ABox;
  ++FGeneration;
  FPictures.clear();
  FMadeOrder.clear();
  FArrived.clear();
  FBytes = 0;
  FWanted.assign(FWantedAll.begin(), FWantedAll.end());
  FCond.notify_all();
}

void TThumbnailMaker::Want(const std::vector<uint64_t>& ATimes) {
  std::lock_guard lock(FLock);
  FWantedAll.clear();
  FWanted.clear();
  // Duplicates are dropped and the first order kept, and times already held are not queued. For
  // example {5, 3, 5} with 3 already held gives FWantedAll {5, 3} and FWanted {5}.
  for (uint64_t t : ATimes) {
    if (std::find(FWantedAll.begin(), FWantedAll.end(), t) != FWantedAll.end()) continue;
    FWantedAll.push_back(t);
    if (!FPictures.count(t)) FWanted.push_back(t);
  }
  FCond.notify_all();
}

QImage TThumbnailMaker::Picture(uint64_t ATime) const {
  std::lock_guard lock(FLock);
  const auto it = FPictures.find(ATime);
  return it == FPictures.end() ? QImage() : it->second;
}

// Keep can evict a picture after its time was listed here, so Picture may then return an empty
// image for it.
std::vector<uint64_t> TThumbnailMaker::TakeArrived() {
  std::lock_guard lock(FLock);
  return std::exchange(FArrived, {});
}

void TThumbnailMaker::SetNotify(std::function<void()> ANotify) {
  std::lock_guard lock(FNotifyLock);
  FNotify = std::move(ANotify);
}

// The notify lets Run check the new predicate at once. Resume does the same when only the
// predicate's answer has changed.
void TThumbnailMaker::SetHold(std::function<bool()> AHeld) {
  std::lock_guard lock(FLock);
  FHeld = std::move(AHeld);
  FCond.notify_all();
}

void TThumbnailMaker::Resume() {
  std::lock_guard lock(FLock);
  FCond.notify_all();
}

// Run calls this inside its wait with FLock held, so the predicate runs under that lock.
bool TThumbnailMaker::isHeld() const { return FHeld && FHeld(); }

bool TThumbnailMaker::IsIdle() const {
  std::lock_guard lock(FLock);
  return FWanted.empty() && !isBusy;
}

size_t TThumbnailMaker::Count() const {
  std::lock_guard lock(FLock);
  return FPictures.size();
}

int64_t TThumbnailMaker::Bytes() const {
  std::lock_guard lock(FLock);
  return FBytes;
}

int64_t TThumbnailMaker::MadeCount() const {
  std::lock_guard lock(FLock);
  return FMade;
}

int64_t TThumbnailMaker::CpuNs() const {
  std::lock_guard lock(FLock);
  return FCpuNs;
}

// Run calls this with FLock held. Pictures go oldest-made first, until the new one fits, but not
// those whose times are in FWantedAll. If the new picture still does not fit, it is neither stored
// nor listed as arrived.
void TThumbnailMaker::Keep(uint64_t ATime, const QImage& APicture) {
  const int64_t size = APicture.sizeInBytes();
  // Oldest first, but never one of the rows asked for last.
  for (auto it = FMadeOrder.begin(); FBytes + size > BudgetBytes && it != FMadeOrder.end();) {
    if (std::find(FWantedAll.begin(), FWantedAll.end(), *it) == FWantedAll.end()) {
      FBytes -= FPictures[*it].sizeInBytes();
      FPictures.erase(*it);
      it = FMadeOrder.erase(it);
    } else {
      ++it;
    }
  }
  if (FBytes + size > BudgetBytes) return;
  FPictures[ATime] = APicture;
  FMadeOrder.push_back(ATime);
  FBytes += size;
  FArrived.push_back(ATime);
}

void TThumbnailMaker::Run() {
  LowestPriority();
  std::unique_lock lock(FLock);
  for (;;) {
    // The hold is checked again only when the thread wakes, so a hold that lifts needs SetHold or
    // Resume to restart the work.
    FCond.wait(lock, [this] { return isQuit || (!FWanted.empty() && !isHeld()); });
    if (isQuit) break;
    const uint64_t time = FWanted.front();
    FWanted.pop_front();
    if (FPictures.count(time)) continue;
    // These are taken under the lock because Decode runs without it.
    const uint64_t generation = FGeneration;
    const QSize box = FBox;
    isBusy = true;
    lock.unlock();
    // Only the decoding thread's own CPU time is added to FCpuNs.
    const int64_t cpu0 = ThreadCpuNs();
    QImage picture;
    const bool isMade = Decode(time, box, picture);
    const int64_t cpu = ThreadCpuNs() - cpu0;
    lock.lock();
    isBusy = false;
    FCpuNs += cpu;
    // The interrupt flag is cleared whatever the outcome. A picture that was made anyway is still
    // kept, and a failed time goes back only if it is still wanted.
    if (std::exchange(isInterrupted, false) && !isMade &&
        std::find(FWantedAll.begin(), FWantedAll.end(), time) != FWantedAll.end())
      FWanted.push_front(time);  // after the hold
    // A failed decode, or one whose box changed meanwhile, is dropped.
    if (!isMade || generation != FGeneration) continue;
    ++FMade;
    Keep(time, picture);
    // The callback runs without FLock, so it may call Picture or TakeArrived. It does run under
    // FNotifyLock, so once SetNotify returns, no old callback is running or will start.
    lock.unlock();
    {
      std::lock_guard notify(FNotifyLock);
      if (FNotify) FNotify();
    }
    lock.lock();
  }
  lock.unlock();
  // The pipeline is closed here, on the worker thread, once the loop ends.
  ClosePipeline();
}

// The pipeline is opened on first use and reused for later times. It is published only after
// isQuit is checked under FLock: a quit asked for while the playbin was being built could not have
// reached a pipeline nobody could see.
bool TThumbnailMaker::OpenPipeline() {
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
    // On failure the pipeline is closed and FPipeline is cleared, so the next Decode tries to open
    // it again.
    ClosePipeline();
    return false;
  }
  return true;
}

void TThumbnailMaker::ClosePipeline() {
  TIdlePlaybin playbin;
  {
    std::lock_guard lock(FLock);
    // The pointers are taken and cleared under the lock and freed outside it, so StopWaiting finds
    // null instead of a pipeline that is being freed.
    playbin = {static_cast<GstElement*>(FPipeline), static_cast<GstElement*>(FSink)};
    FPipeline = nullptr;
    FSink = nullptr;
  }
  FreeIdlePlaybin(playbin);
}

bool TThumbnailMaker::Decode(uint64_t ATime, QSize ABox, QImage& APicture) {
  if (!OpenPipeline()) return false;
  GstElement* pipeline = static_cast<GstElement*>(FPipeline);
  // A stop asked for after the last wait ended would cut this one short.
  if (GstBus* bus = gst_element_get_bus(pipeline)) {
    while (GstMessage* stale = gst_bus_pop_filtered(bus, GST_MESSAGE_APPLICATION)) gst_message_unref(stale);
    gst_object_unref(bus);
  }
  {
    std::lock_guard lock(FLock);
    // This is checked after the stale messages are cleared, so a stop that came before this point
    // is still honoured.
    if (isQuit || isInterrupted) return false;
  }
  // Exact asks for the precise frame; otherwise the seek snaps to the key unit at or before the
  // time.
  const auto flags = static_cast<GstSeekFlags>(
      GST_SEEK_FLAG_FLUSH |
      (FSeek == TSeek::Exact ? GST_SEEK_FLAG_ACCURATE : GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE));
  if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, static_cast<gint64>(HnsToNs(ATime))) ||
      !WaitPrerolled(pipeline)) {
    ClosePipeline();  // made again for the next time
    return false;
  }
  // A timeout of zero is enough because the preroll has already been waited for.
  GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(static_cast<GstElement*>(FSink)), 0);
  if (!sample) return false;
  QImage frame;
  // Reduced by a whole factor on the way, then scaled the rest with care:
  // the picture is small, the frame may be large.
  const bool isOk = FConverter->Convert(sample, frame, ABox);
  gst_sample_unref(sample);
  if (!isOk || frame.isNull()) return false;
  // With a non-empty box the frame is fitted inside it with the aspect ratio kept: a 320×180 frame
  // in a 160×160 box becomes 160×90.
  APicture = ABox.isEmpty() ? frame : frame.scaled(ABox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return !APicture.isNull();
}
