#pragma once
// TMfPlayer plays one medium and reports to its owner through three
// callbacks, always on the thread of the QCoreApplication: the newest frame,
// the duration (once per open) and a status every 100 ms.
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "player/UniThreadTimer.h"
#include "player/uMfFramework.h"
#include "player/uMfTypes.h"
#include "player/uAutoResetEvent.h"
#include "player/uUiHandOver.h"

class TFramePreparer;

// Raised by the constructor when the media framework cannot start; the
// program's top-level handler recognises it and shows nothing.
// What an open that failed with AResult means to the user; ADetail is what
// the media framework said, if anything.
QString OpenFailureText(HRESULT AResult, const QString& ADetail);

class ESilentAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "media framework unavailable"; }
};

constexpr float MinPlaybackRate = 0.25f;
constexpr float MaxPlaybackRate = 4.0f;

enum class TPlayerState : int {
  Closed = 0, Ready, OpenPending, Starting, Started, Pausing, Paused, Stopping, Stopped, Closing, Seeking
};
enum class TRequest : int { reqNone = 0, reqStop, reqStart, reqPause, reqSeek, reqClose };

using TBitmapMethod = std::function<void(const QImage& ABitmap)>;
using TStatusIMethod = std::function<void(uint64_t ATime)>;
using TStatusPMethod = std::function<void(uint64_t ATime, float AVolume, bool AisPlaying)>;

// Times are 100-ns units; every field is read and written from several threads.
struct TController {
  std::atomic<TRequest> Request{TRequest::reqNone};
  std::atomic<TPlayerState> State{TPlayerState::Closed};
  std::atomic<uint64_t> StartPosition{0};
  std::atomic<uint64_t> CurrentPosition{0};
  std::atomic<uint64_t> uiDuration{0};
  std::atomic<float> Volume{1.0f};
  std::atomic<float> fRate{1.0f};  // a new session starts at normal speed
};

class TMfPlayer : public IMFAsyncCallback {
 public:
  TMfPlayer(TBitmapMethod ABitmapMethod, TStatusIMethod AMaxMethod, TStatusPMethod APosMethod);
  // The same on another media framework (tests drive a scripted one).
  TMfPlayer(std::shared_ptr<IMFMediaFramework> AFramework, TBitmapMethod ABitmapMethod,
            TStatusIMethod AMaxMethod, TStatusPMethod APosMethod);
  ~TMfPlayer() override;
  TMfPlayer(const TMfPlayer&) = delete;
  TMfPlayer& operator=(const TMfPlayer&) = delete;

  // Owner's operations (UI thread).
  HRESULT OpenURL(const QString& sURL);
  // Why the last OpenURL failed, as a sentence for the user; empty after a
  // successful one.
  QString OpenError() const { return FOpenError; }
  bool MediaShutDown();
  HRESULT ShutDown();
  void StartPause();
  // Plays from AVal, whether playing, paused or at the end.
  bool PlayFrom(uint64_t AVal);
  // A request made while a seek runs waits for it; only the newest waiting one
  // runs. Answers false when the player is shutting down and seeks no more.
  bool SetNewPosition(uint64_t AVal);
  void SetVolume(float Value);
  float GetVolume();
  bool HasVideo();
  // Media time per wall time, MinPlaybackRate to MaxPlaybackRate; the pitch
  // is kept. Fails without an open session or out of range.
  HRESULT SetRate(float ARate);
  float Rate() const { return mfpControl.fRate; }
  // The area in device pixels the owner fits the picture into (aspect ratio
  // kept): frames at least twice the fitted picture arrive reduced by a whole
  // factor, never below it. Empty (the default): full frames.
  void SetDisplaySize(QSize ASize);
  QSize DisplaySize() const { return FDisplaySize; }

  // Frames made ahead, on a second pipeline of the lowest priority, for the
  // jumps the owner expects (100-ns times, most wanted first; replaces the
  // list given before). A seek to a time whose frame is ready shows that
  // frame at once, then seeks as always.
  void PrepareFrames(const std::vector<uint64_t>& ATimes);
  // Drops every prepared frame (the lines they belonged to are gone).
  void ClearPreparedFrames();
  // The frame prepared for exactly ATime, or a null image.
  QImage PreparedFrame(uint64_t ATime) const;
  // Null until the first PrepareFrames.
  const TFramePreparer* FramePreparer() const { return FPreparer.get(); }

  // Transport and request logic.
  HRESULT Start();
  HRESULT Pause();
  HRESULT Stop();
  void SendPlayerRequest(TRequest req);
  HRESULT SetPosition(uint64_t hnsPosition);
  HRESULT GetPosition(uint64_t& hnsPosition);
  HRESULT GetInitialDuration(uint64_t& dur);

  // Frames.
  HRESULT TakeSnapShot(QImage& bit);
  bool BitmapUpdate();
  HRESULT Repaint();

  // Framework events.
  HRESULT Invoke(const TAsyncResult& AResult) override;
  HRESULT GetParameters() { return E_NOTIMPL; }
  HRESULT HandleEvent(const TMediaEvent* AEvent);

  // Properties.
  QString FileName() const;
  void SetFileName(const QString& AValue);
  uint32_t StatusTimerInterval() const { return m_iTimerInterval; }
  void SetStatusTimerInterval(uint32_t AValue);
  float Volume() const { return mfpControl.Volume; }
  uint64_t Duration() const { return mfpControl.uiDuration; }
  uint64_t Position() const { return mfpControl.CurrentPosition; }
  TPlayerState State() const { return mfpControl.State; }
  bool IsPending() const { return m_bPending; }
  bool IsPresentationEnded() const { return isPresentationEnded; }
  // Whether the status and bitmap timers exist (a failed open removes them).
  bool HasTimers() const;

  TController mfpControl;
  std::atomic<bool> CanMfPosThread{true};

 private:
  friend class TMfStartThread;
  friend class TMfPosThread;

  HRESULT ProcessRequest(TRequest cmd);
  HRESULT SeekTo(uint64_t t);
  void PresentationFinished();
  void StatusTick();
  void BitmapTick();
  HRESULT AttachVideoDisplay();
  HRESULT PresentationAdded(const TMediaEvent& AEvent);
  HRESULT ClearPlayer();
  void MakeCloseEvent();
  HRESULT NewSession();
  HRESULT EndSession();
  void ResetController();
  HRESULT CreateTopology(const std::shared_ptr<TPresentationDescriptor>& APD,
                         std::shared_ptr<TTopology>& ATopology);
  bool LaunchSeekWorker(uint64_t AVal, bool AisDeferred);
  void StopWorkers();
  void StartWorker();
  void SeekWorker(uint64_t AVal);
  bool RunSeek(uint64_t AVal, bool AisPauseHeld);
  bool HasNextSeek();
  void ShowPreparedFrame(uint64_t AVal);
  bool DeliverOnUi(const std::function<void()>& AWork);
  bool WaitFor(int AMs, const std::function<bool()>& ADone, bool AisBusy = false);
  std::shared_ptr<IMFVideoDisplayControl> VideoDisplay() const;

  std::atomic<uint32_t> m_iTimerInterval{100};
  std::atomic<bool> m_bPending{false};
  std::atomic<bool> isStartUnanswered{false};  // the session has not yet said it started
  QString FFileName;
  QString FOpenError;
  std::unique_ptr<TUniThreadedTimer> FStatusTimer;
  std::unique_ptr<TUniThreadedTimer> FBitmapTimer;
  std::atomic<bool> isStatusTimer{false};
  std::atomic<bool> isBitmapTimer{false};
  QImage FBitmap;
  std::mutex FBitmapLock;
  std::atomic<QSize> FDisplaySize{QSize()};
  TStatusIMethod FMaxMethod;
  TStatusPMethod FPosMethod;
  TBitmapMethod FBitmapMethod;
  std::atomic<bool> isPresentationEnded{false};
  std::unique_ptr<TAutoResetEvent> FhCloseEvent;

  std::shared_ptr<IMFMediaFramework> FFramework;
  std::shared_ptr<IMFMediaSession> m_pSession;
  std::shared_ptr<IMFMediaSource> m_pSource;
  std::shared_ptr<IMFVideoDisplayControl> m_pVideoDisplay;  // guarded by FDisplayLock
  mutable std::mutex FDisplayLock;
  std::shared_ptr<IMFPresentationClock> m_pClock;

  // One lock serialises the request logic; it is never held while a worker
  // waits for the UI thread.
  std::recursive_mutex FRequestLock;
  std::atomic<bool> isTopologyReady{false};
  std::atomic<bool> isStopping{false};
  std::unique_ptr<TUiHandOver> FHandOver;  // one per open; cancelled at shutdown
  std::thread FStartThread;
  std::thread FPosThread;
  std::atomic<bool> isPosGo{true};
  // The newest seek asked for while one ran; CanMfPosThread changes under this lock.
  std::mutex FSeekLock;
  std::optional<uint64_t> FNextSeek;
  std::unique_ptr<TFramePreparer> FPreparer;  // UI thread only
  // A prepared frame is on screen for this seek target: frames from before
  // the seek are not shown over it until that seek has flushed them.
  std::atomic<bool> isPreparedShown{false};
  std::atomic<uint64_t> FPreparedTarget{0};
};
