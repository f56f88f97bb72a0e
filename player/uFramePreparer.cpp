/*
 * A worker thread decodes wanted frames one at a time, at the lowest priority. It works through
 * its own paused playbin: it seeks to each time, then takes the prerolled frame, and keeps the
 * frames under a byte budget. Prepare and Clear replace the wish list and Frame reads the results,
 * with all shared state guarded by FLock. A generation counter discards frames made for a size or
 * list that has since changed. When the list runs dry, the worker calls the idle notify once,
 * outside FLock, under FNotifyLock.
 */
#include "player/uFramePreparer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>

#include "player/uFrameConverter.h"
#include "player/uIdleDecode.h"
#include "units/uHnsTime.h"


TFramePreparer::TFramePreparer(const QString& AFile)
    : FFile(AFile), FConverter(std::make_unique<TFrameConverter>()) {
  // Started in the body, after every member is initialised, since Run uses them at once.
  FThread = std::thread([this] { Run(); });
}

TFramePreparer::~TFramePreparer() {
  RequestQuit();
  FThread.join();
}

void TFramePreparer::RequestQuit() {
  GstElement* pipeline = nullptr;
  {
    std::lock_guard lock(FLock);
    // A second call, such as the destructor's after Retire, does nothing.
    if (isQuit) return;
    isQuit = true;
    FCond.notify_all();
    // The reference is taken under the lock, so ClosePipeline on the worker cannot free the
    // pipeline before the message is posted.
    if (FPipeline) pipeline = GST_ELEMENT(gst_object_ref(static_cast<GstElement*>(FPipeline)));
  }
  // A frame being made at the lowest priority may take long on a busy
  // machine: the worker stops waiting for it at once.
  if (pipeline) {
    gst_element_post_message(
        pipeline, gst_message_new_application(GST_OBJECT(pipeline), gst_structure_new_empty("quennel-quit")));
    gst_object_unref(pipeline);
  }
}


void TFramePreparer::Retire(std::unique_ptr<TFramePreparer> APreparer) {
  if (!APreparer) return;
  APreparer->SetIdleNotify(nullptr);
  APreparer->RequestQuit();
  // The shared pointer's reset runs the destructor, and with it the join, wherever
  // RetireInBackground calls it, not on the caller's thread.
  RetireInBackground([preparer = std::shared_ptr<TFramePreparer>(std::move(APreparer))]() mutable { preparer.reset(); });
}

void TFramePreparer::SetIdleNotify(std::function<void()> ANotify) {
  std::lock_guard lock(FNotifyLock);
  FIdleNotify = std::move(ANotify);
}

void TFramePreparer::SetDisplaySize(QSize ASize) {
  // Every empty size becomes the null size, so two empty sizes compare equal.
  if (ASize.isEmpty()) ASize = QSize();
  std::lock_guard lock(FLock);
  if (ASize == FDisplaySize) return;
  // Frames come reduced by whole factors: a size that gives the same factor
  // gives the same frames.
  const bool isSame = !FSourceSize.isEmpty() && ReductionFactor(FSourceSize, ASize) == ReductionFactor(FSourceSize, FDisplaySize);
  FDisplaySize = ASize;
  if (isSame) return;
  // The bump makes the worker drop the frame it is making now; every wanted time is then asked for
  // again.
  ++FGeneration;
  FFrames.clear();
  FMadeOrder.clear();
  FBytes = 0;
  FWanted.assign(FWantedAll.begin(), FWantedAll.end());
  FCond.notify_all();
}

void TFramePreparer::Prepare(const std::vector<uint64_t>& ATimes) {
  std::lock_guard lock(FLock);
  FWantedAll.clear();
  FWanted.clear();
  // Frames of one display size are all the same size: wish only for as many
  // as the budget holds, most wanted first, so none is made only to be refused.
  const int64_t frameBytes = FFrames.empty() ? 0 : FFrames.begin()->second.sizeInBytes();
  for (uint64_t t : ATimes) {
    if (std::find(FWantedAll.begin(), FWantedAll.end(), t) != FWantedAll.end()) continue;
    if (frameBytes > 0 && int64_t(FWantedAll.size() + 1) * frameBytes > BudgetBytes) break;
    FWantedAll.push_back(t);
    // Times already kept stay in FWantedAll, so Keep spares them, but they are not made again.
    if (!FFrames.count(t)) FWanted.push_back(t);
  }
  // The worker then reports idle once this list is done, even when nothing needed making.
  isIdleUntold = true;
  FCond.notify_all();
}

void TFramePreparer::Clear() {
  std::lock_guard lock(FLock);
  ++FGeneration;
  FWanted.clear();
  FWantedAll.clear();
  FFrames.clear();
  FMadeOrder.clear();
  FBytes = 0;
  isIdleUntold = true;
  FCond.notify_all();
}

QImage TFramePreparer::Frame(uint64_t ATime) const {
  std::lock_guard lock(FLock);
  const auto it = FFrames.find(ATime);
  // QImage shares its pixels, so the caller keeps the frame even after Keep drops it.
  return it == FFrames.end() ? QImage() : it->second;
}

bool TFramePreparer::IsIdle() const {
  std::lock_guard lock(FLock);
  // isBusy covers the frame being made after it has left FWanted.
  return FWanted.empty() && !isBusy;
}

size_t TFramePreparer::Count() const {
  std::lock_guard lock(FLock);
  return FFrames.size();
}

int64_t TFramePreparer::MadeCount() const {
  std::lock_guard lock(FLock);
  return FMade;
}

int64_t TFramePreparer::CpuNs() const {
  std::lock_guard lock(FLock);
  return FCpuNs;
}

// Runs on the worker with FLock held.
void TFramePreparer::Keep(uint64_t ATime, const QImage& AFrame) {
  const int64_t size = AFrame.sizeInBytes();
  // Make room by dropping frames no longer wished for, oldest first; frames
  // that are all still wanted stay, and this one is then not kept.
  for (auto it = FMadeOrder.begin(); FBytes + size > BudgetBytes && it != FMadeOrder.end();) {
    if (std::find(FWantedAll.begin(), FWantedAll.end(), *it) == FWantedAll.end()) {
      FBytes -= FFrames[*it].sizeInBytes();
      FFrames.erase(*it);
      it = FMadeOrder.erase(it);
    } else {
      ++it;
    }
  }
  if (FBytes + size > BudgetBytes) return;
  FFrames[ATime] = AFrame;
  FMadeOrder.push_back(ATime);
  FBytes += size;
}

void TFramePreparer::Run() {
  LowestPriority();
  std::unique_lock lock(FLock);
  for (;;) {
    // Wakes for quit, for work, or for an idle state not yet reported.
    FCond.wait(lock, [this] { return isQuit || !FWanted.empty() || isIdleUntold; });
    if (isQuit) break;
    if (FWanted.empty()) {
      // Work that waits for the jumps' frames may go on now.
      isIdleUntold = false;
      // FLock is released so the notify may call back into this object, such as IsIdle, without
      // deadlock.
      lock.unlock();
      {
        std::lock_guard notify(FNotifyLock);
        if (FIdleNotify) FIdleNotify();
      }
      lock.lock();
      continue;
    }
    const uint64_t time = FWanted.front();
    FWanted.pop_front();
    // A time kept after it was wished for is skipped.
    if (FFrames.count(time)) continue;
    // The generation and size are taken now, so a change made during the decode is caught
    // afterwards.
    const uint64_t generation = FGeneration;
    const QSize display = FDisplaySize;
    isBusy = true;
    lock.unlock();
    const int64_t cpu0 = ThreadCpuNs();
    QImage frame;
    // Decoding runs without FLock, so Prepare, Frame and the setters never wait for it.
    const bool isMade = Decode(time, display, frame);
    const int64_t cpu = ThreadCpuNs() - cpu0;
    lock.lock();
    isBusy = false;
    FCpuNs += cpu;
    if (isMade) {
      ++FMade;
      // A frame from an older generation is counted in FMade but not kept.
      if (generation == FGeneration) Keep(time, frame);
    }
    isIdleUntold = true;
  }
  lock.unlock();
  ClosePipeline();
}

bool TFramePreparer::OpenPipeline() {
  if (FPipeline) return true;
  // Built outside FLock. If a quit arrived meanwhile, the playbin is freed below, since
  // RequestQuit could not have seen it.
  const TIdlePlaybin playbin = MakeIdlePlaybin(FFile);
  if (!playbin.Pipeline) return false;
  {
    std::lock_guard lock(FLock);
    if (isQuit) {
      FreeIdlePlaybin(playbin);
      return false;
    }
    // Published under the lock so that RequestQuit can find it and post its message.
    FPipeline = playbin.Pipeline;
    FSink = playbin.Sink;
  }
  if (gst_element_set_state(playbin.Pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
      !WaitPrerolled(playbin.Pipeline)) {
    // Closing it on failure makes the next Decode try to open it afresh.
    ClosePipeline();
    return false;
  }
  return true;
}

void TFramePreparer::ClosePipeline() {
  TIdlePlaybin playbin;
  {
    std::lock_guard lock(FLock);
    playbin = {static_cast<GstElement*>(FPipeline), static_cast<GstElement*>(FSink)};
    FPipeline = nullptr;
    FSink = nullptr;
  }
  FreeIdlePlaybin(playbin);
}

bool TFramePreparer::Decode(uint64_t ATime, QSize ADisplaySize, QImage& AFrame) {
  if (!OpenPipeline()) return false;
  GstElement* pipeline = static_cast<GstElement*>(FPipeline);
  // Flushing and accurate, as the player's own seek: the preroll frame is the
  // frame that seek will show.
  if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                               static_cast<gint64>(HnsToNs(ATime))) ||
      !WaitPrerolled(pipeline)) {
    ClosePipeline();  // made again for the next time
    return false;
  }
  // A zero timeout takes the frame prerolled above, or returns null at once.
  GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(static_cast<GstElement*>(FSink)), 0);
  if (!sample) return false;
  if (const GstCaps* caps = gst_sample_get_caps(sample)) {
    gint w = 0, h = 0;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (gst_structure_get_int(structure, "width", &w) && gst_structure_get_int(structure, "height", &h)) {
      std::lock_guard lock(FLock);
      // The source size lets SetDisplaySize tell whether a new display size changes the reduction
      // factor.
      FSourceSize = QSize(w, h);
    }
  }
  const bool isOk = FConverter->Convert(sample, AFrame, ADisplaySize);
  gst_sample_unref(sample);
  return isOk && !AFrame.isNull();
}
