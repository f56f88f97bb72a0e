/*
 * Fakes the media framework for player tests. TFakeFramework builds a new TFakeSession from a copy
 * of its script whenever a session is asked for, and the source, clock, display and volume objects
 * are made on demand from that script or that session. Session commands log their names under one
 * mutex and queue the events a real session would answer with. One delivery thread, started in the
 * session's constructor, hands queued events to the player's callback, one per BeginGetEvent.
 * Shutdown stops that thread; after it, pushed events are dropped and BeginGetEvent fails.
 */
#include "tests/player/FakeFramework.h"

#include <algorithm>
#include <chrono>

namespace {

// Copies the script's duration and streams once, when the URL is resolved, so later edits to the
// script do not reach it.
class TFakeSource : public IMFMediaSource {
 public:
  explicit TFakeSource(const TFakeScript& AScript) {
    FDescriptor.Duration = AScript.Duration;
    FDescriptor.Streams = AScript.Streams;
  }
  // Each call hands out a fresh copy, so a caller that edits its descriptor leaves later ones
  // unchanged.
  HRESULT CreatePresentationDescriptor(std::shared_ptr<TPresentationDescriptor>& APD) override {
    APD = std::make_shared<TPresentationDescriptor>(FDescriptor);
    return S_OK;
  }
  HRESULT Shutdown() override { return S_OK; }

 private:
  TPresentationDescriptor FDescriptor;
};

class TFakeClock : public IMFPresentationClock {
 public:
  explicit TFakeClock(std::atomic<uint64_t>& APosition) : FPosition(APosition) {}
  // Reads the session's atomic Position live, so a test that moves Position is seen at once; it
  // holds a reference, so it is valid only while the session lives.
  HRESULT GetTime(uint64_t& ATime) override {
    ATime = FPosition;
    return S_OK;
  }
  HRESULT Start(uint64_t) override { return S_OK; }

 private:
  std::atomic<uint64_t>& FPosition;
};

class TFakeDisplay : public IMFVideoDisplayControl {
 public:
  explicit TFakeDisplay(QRgb AColor) : FColor(AColor) {}
  HRESULT SetVideoWindow(void*) override { return S_OK; }
  // Ignores the requested size: the image is always 32x18, filled with the script's frame colour.
  HRESULT GetCurrentImage(QImage& ABitmap, QSize) override {
    ABitmap = QImage(32, 18, QImage::Format_RGB32);
    ABitmap.fill(FColor);
    return S_OK;
  }
  HRESULT RepaintVideo() override { return S_OK; }

 private:
  QRgb FColor;
};

}  // namespace

// Reads and writes the session's channel levels under the session's own lock, so levels the player
// sets are what Channels() later reports.
class TFakeVolume : public IMFAudioStreamVolume {
 public:
  explicit TFakeVolume(TFakeSession& ASession) : FSession(ASession) {}
  HRESULT GetChannelCount(uint32_t& ACount) override {
    std::lock_guard lock(FSession.FLock);
    ACount = static_cast<uint32_t>(FSession.FChannels.size());
    return S_OK;
  }
  HRESULT SetChannelVolume(uint32_t AIndex, float ALevel) override {
    std::lock_guard lock(FSession.FLock);
    // An index at or past the current count, such as 2 with the default two channels, is refused
    // and nothing changes.
    if (AIndex >= FSession.FChannels.size()) return E_INVALIDARG;
    FSession.FChannels[AIndex] = ALevel;
    return S_OK;
  }
  HRESULT GetChannelVolume(uint32_t AIndex, float& ALevel) override {
    std::lock_guard lock(FSession.FLock);
    if (AIndex >= FSession.FChannels.size()) return E_INVALIDARG;
    ALevel = FSession.FChannels[AIndex];
    return S_OK;
  }
  HRESULT GetAllVolumes(std::vector<float>& ALevels) override {
    // Goes through Channels(), which takes the lock itself; taking it here as well would deadlock
    // on the non-recursive mutex.
    ALevels = FSession.Channels();
    return S_OK;
  }

 private:
  TFakeSession& FSession;
};

std::vector<float> TFakeSession::Channels() const {
  std::lock_guard lock(FLock);
  return FChannels;
}

void TFakeSession::SetChannels(std::vector<float> AChannels) {
  std::lock_guard lock(FLock);
  FChannels = std::move(AChannels);
}

TFakeSession::TFakeSession(const TFakeScript& AScript) : SeekResult(AScript.SeekResult), FScript(AScript), FChannels(AScript.Channels) {
  // The thread starts in the body, after every member is initialised, because it reads the queue
  // and flags straight away.
  FThread = std::thread([this] { Deliver(); });
}

TFakeSession::~TFakeSession() { Shutdown(); }

HRESULT TFakeSession::Record(const std::string& ACall) {
  std::lock_guard lock(FLock);
  FCalls.push_back(ACall);
  return S_OK;
}

int TFakeSession::Count(const std::string& ACall) const {
  std::lock_guard lock(FLock);
  return static_cast<int>(std::count(FCalls.begin(), FCalls.end(), ACall));
}

std::vector<std::string> TFakeSession::Calls() const {
  std::lock_guard lock(FLock);
  return FCalls;
}

bool TFakeSession::IsArmed() const {
  std::lock_guard lock(FLock);
  return isArmed;
}

bool TFakeSession::Drain(int ATimeoutMs) {
  std::unique_lock lock(FLock);
  // True once the queue is empty and no callback is running, or once the session is shut down;
  // false on timeout. Queued events stay queued until the player arms again.
  return FCond.wait_for(lock, std::chrono::milliseconds(ATimeoutMs),
                        [this] { return isShutDown || (FEvents.empty() && !isInvoking); });
}

void TFakeSession::Push(TMediaEvent AEvent) {
  std::lock_guard lock(FLock);
  if (isShutDown) return;
  FEvents.push_back(std::move(AEvent));
  FCond.notify_all();
}

HRESULT TFakeSession::BeginGetEvent(IMFAsyncCallback* ACallback) {
  std::lock_guard lock(FLock);
  FCalls.push_back("BeginGetEvent");
  if (isShutDown) return MF_E_SHUTDOWN;
  FCallback = ACallback;
  // Arms a single delivery: Deliver clears isArmed for each event, so the player must call again
  // to get the next one.
  isArmed = true;
  FCond.notify_all();
  return S_OK;
}

HRESULT TFakeSession::EndGetEvent(const TAsyncResult& AResult, std::shared_ptr<TMediaEvent>& AEvent) {
  // A failed result passes its status through, and a result without an event gives E_POINTER.
  if (FAILED(AResult.Status)) return AResult.Status;
  AEvent = AResult.Event;
  return AEvent ? S_OK : E_POINTER;
}

HRESULT TFakeSession::SetTopology(const std::shared_ptr<TTopology>& ATopology) {
  Record("SetTopology");
  ++FTopologies;
  bool video = false, audio = false;
  // The renderers found here decide whether GetVideoDisplay and GetStreamVolume later succeed.
  for (const auto& node : ATopology->Nodes) {
    video = video || node.Renderer == TMajorType::Video;
    audio = audio || node.Renderer == TMajorType::Audio;
  }
  isVideo = video;
  isAudio = audio;
  Push({MESessionTopologySet, S_OK, {}, {}});
  Push({MESessionTopologyStatus, S_OK, MF_TOPOSTATUS_READY, {}});
  return S_OK;
}

HRESULT TFakeSession::GetClock(std::shared_ptr<IMFPresentationClock>& AClock) {
  AClock = std::make_shared<TFakeClock>(Position);
  return S_OK;
}

HRESULT TFakeSession::Start(std::optional<uint64_t> APosition) {
  Record(APosition ? "Start@" + std::to_string(*APosition) : "Start");
  if (APosition) {
    if (isSeekHeld) {
      ++HeldSeeks;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // Polls every millisecond; after 5 s the seek goes on even if it is still held.
      while (isSeekHeld && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failing seek returns before Position, the paused flag or any event changes.
    if (FAILED(SeekResult)) return SeekResult;
    Position = *APosition;
  }
  {
    std::lock_guard lock(FLock);
    isPaused = false;
  }
  if (FScript.isEventPerCommand) Push({MESessionStarted, S_OK, {}, {}});
  return S_OK;
}

HRESULT TFakeSession::Pause() {
  Record("Pause");
  // isPaused starts true, so with isPausedAnsweredAgain false, a Pause before any Start, or a
  // second Pause in a row, queues no event.
  bool wasPaused;
  {
    std::lock_guard lock(FLock);
    wasPaused = isPaused;
    isPaused = true;
  }
  if (FScript.isEventPerCommand && (!wasPaused || FScript.isPausedAnsweredAgain))
    Push({MESessionPaused, S_OK, {}, {}});
  return S_OK;
}

HRESULT TFakeSession::Stop() {
  Record("Stop");
  if (FAILED(FScript.StopResult)) return FScript.StopResult;
  if (FScript.isEventPerCommand) Push({MESessionStopped, S_OK, {}, {}});
  return S_OK;
}

HRESULT TFakeSession::Close() {
  Record("Close");
  if (FAILED(FScript.CloseResult)) return FScript.CloseResult;
  // With isCloseConfirmed false no closed event is ever queued.
  if (FScript.isCloseConfirmed) Push({MESessionClosed, S_OK, {}, {}});
  return S_OK;
}

HRESULT TFakeSession::Shutdown() {
  {
    std::lock_guard lock(FLock);
    // Repeated calls, such as the destructor's after an explicit Shutdown, return here.
    if (isShutDown) return S_OK;
    FCalls.push_back("Shutdown");
    isShutDown = true;
    FCond.notify_all();
  }
  // A thread cannot join itself, so when the callback shuts the session down from the delivery
  // thread, the join is skipped.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
  return S_OK;
}

HRESULT TFakeSession::GetVideoDisplay(std::shared_ptr<IMFVideoDisplayControl>& ADisplay) {
  if (!isVideo) return static_cast<HRESULT>(0x80004002);
  ADisplay = std::make_shared<TFakeDisplay>(FScript.FrameColor);
  return S_OK;
}

HRESULT TFakeSession::GetStreamVolume(std::shared_ptr<IMFAudioStreamVolume>& AVolume) {
  if (!isAudio) return static_cast<HRESULT>(0x80004002);
  AVolume = std::make_shared<TFakeVolume>(*this);
  return S_OK;
}

void TFakeSession::Deliver() {
  std::unique_lock lock(FLock);
  for (;;) {
    // Sleeps until shutdown, or until an event is queued and the player has armed a callback.
    FCond.wait(lock, [this] { return isShutDown || (isArmed && !FEvents.empty()); });
    if (isShutDown) return;
    TAsyncResult result{S_OK, std::make_shared<TMediaEvent>(std::move(FEvents.front()))};
    FEvents.pop_front();
    isArmed = false;
    isInvoking = true;
    IMFAsyncCallback* callback = FCallback;
    // The lock is released for the call so the callback can arm again, push or query the session
    // without deadlocking; isInvoking lets Drain wait until the call returns.
    lock.unlock();
    callback->Invoke(result);
    lock.lock();
    isInvoking = false;
    FCond.notify_all();
  }
}

HRESULT TFakeFramework::MFCreateMediaSession(std::shared_ptr<IMFMediaSession>& ASession) {
  // Each call replaces Session with a new session built from Script as it is at that moment.
  Session = std::make_shared<TFakeSession>(Script);
  ASession = Session;
  return S_OK;
}

HRESULT TFakeFramework::CreateObjectFromURL(const QString&, std::shared_ptr<IMFMediaSource>& ASource, QString&) {
  // The URL is ignored; a scripted failure returns before any source is made.
  if (FAILED(Script.ResolveResult)) return Script.ResolveResult;
  ASource = std::make_shared<TFakeSource>(Script);
  return S_OK;
}
