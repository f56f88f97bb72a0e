#pragma once
// TMfPlayer plays one video on a GStreamer playbin it alone owns. The bus is
// the source of truth: the streaming threads only queue what they post (and
// the newest frame), and the UI thread reads the queue and tells its owner
// through signals. Times at this interface are 100-ns units (units/uHnsTime.h).
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "units/uHnsTime.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

class TFramePreparer;
class TThumbnailMaker;
class TPlayerStreams;

// Raised by the constructor when GStreamer or the decoders every video needs
// are missing; the program's top-level handler recognises it and shows nothing.
class ESilentAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "media framework unavailable"; }
};

constexpr float MinPlaybackRate = 0.25f;
constexpr float MaxPlaybackRate = 4.0f;

// Closed: nothing open (also after a failed open). OpenPending: prerolling the
// first frame. Paused and Started: what the user asked for last; a seek under
// way keeps the state it will end in.
enum class TPlayerState : int { Closed = 0, OpenPending, Paused, Started };

// Where playback that starts at AFrom must stop on its own (the end of the
// line being heard), or nothing to play on.
using TStopRule = std::function<std::optional<uint64_t>(uint64_t AFrom)>;

class TMfPlayer : public QObject {
  Q_OBJECT

 public:
  explicit TMfPlayer(QObject* AParent = nullptr);
  ~TMfPlayer() override;
  TMfPlayer(const TMfPlayer&) = delete;
  TMfPlayer& operator=(const TMfPlayer&) = delete;

  // Starts opening AFile: false when it cannot even begin (OpenError says
  // why). Otherwise DurationKnown follows once the first frame is there, or
  // OpenFailed with the reason.
  bool OpenURL(const QString& AFile);
  // Why the last open failed, in plain words; empty while none did.
  QString OpenError() const { return FOpenError; }
  QString FileName() const { return FFileName; }
  // Stops and closes the video; the player can be destroyed afterwards.
  bool MediaShutDown();

  void StartPause();
  void Pause();
  // Plays from AVal, whether playing, paused or at the end.
  bool PlayFrom(uint64_t AVal);
  // Goes to AVal and keeps playing or standing. While a seek runs the newest
  // target waits for it; false without an open video.
  bool SetNewPosition(uint64_t AVal);
  // Consulted by every play and seek; RefreshStop re-reads it for the play
  // under way, after the rule has changed.
  void SetStopRule(TStopRule ARule) { FStopRule = std::move(ARule); }
  void RefreshStop();

  void SetVolume(float Value);  // 0 .. 1
  float Volume() const;
  bool HasVideo() const { return FisVideo; }
  // Media time per wall time, MinPlaybackRate to MaxPlaybackRate; the pitch
  // is kept. False out of range or without an open video.
  bool SetRate(float ARate);
  float Rate() const { return FRate; }
  // The sound tracks, named for a menu ("Track 1 (eng)"), the one heard
  // (-1: none), and the choice of another; false for a track there is not.
  QStringList AudioTracks() const;
  int AudioTrack() const;
  bool SetAudioTrack(int ATrack);
  // One frame later (ASteps > 0) or earlier, while paused; false while
  // playing or without a video.
  bool StepFrames(int ASteps);
  // How long one frame of the video stands, from its frame rate.
  uint64_t FrameDuration() const { return FFrameDuration; }
  // The area in device pixels the picture is fitted into (aspect ratio
  // kept): frames at least twice as large arrive reduced by a whole factor.
  void SetDisplaySize(QSize ASize);
  QSize DisplaySize() const { return FDisplaySize; }

  // Frames made ahead on a second pipeline for the jumps the owner expects
  // (most wanted first; replaces the last list). A jump to a time whose frame
  // is ready shows it at once, then seeks as always.
  void PrepareFrames(const std::vector<uint64_t>& ATimes);
  void ClearPreparedFrames();
  QImage PreparedFrame(uint64_t ATime) const;
  const TFramePreparer* FramePreparer() const { return FPreparer.get(); }

  // Small pictures for the rows of the lines panel (TThumbnailMaker), made
  // only while no jump frame waits to be made. ABox: the size each is fitted
  // into; ATimes: the rows shown, replacing the last list.
  void SetThumbnailBox(QSize ABox);
  void WantThumbnails(const std::vector<uint64_t>& ATimes);
  QImage Thumbnail(uint64_t ATime) const;
  // The times whose pictures arrived since the last call (ThumbnailsArrived).
  std::vector<uint64_t> TakeArrivedThumbnails();
  const TThumbnailMaker* ThumbnailMaker() const { return FThumbs.get(); }

  // Where playback stands: the target of a seek under way, the stop it
  // reached, or the pipeline's position.
  uint64_t Position() const;
  uint64_t Duration() const { return FDuration; }
  TPlayerState State() const { return FState; }
  bool IsPlaying() const { return FState == TPlayerState::Started; }
  bool IsPresentationEnded() const { return FisEnded; }
  bool IsSeeking() const { return FisSeeking; }
  // The last place a seek was asked to go.
  uint64_t SeekTarget() const { return FSeekTarget; }
  // Where the play under way stops on its own, if anywhere.
  std::optional<uint64_t> StopPosition() const { return FSegmentStop; }

  // How often StatusChanged is sent while a video is open, in ms; also at
  // every change of state and when a seek lands.
  int StatusTimerInterval() const { return FStatusTimer.interval(); }
  void SetStatusTimerInterval(int AMs);

  // The pipeline, for tests that post on its bus what real media cannot
  // produce; null while nothing is open.
  GstElement* Pipeline() const { return FPipeline; }

 signals:
  void FrameReady(const QImage& AFrame);
  // The video is open, its first frame shown, standing paused at the start.
  void DurationKnown(uint64_t ADuration);
  void OpenFailed(const QString& AReason);
  // Playback failed after the open (a damaged stream); the video stays open.
  void ErrorOccurred(const QString& AReason);
  void StatusChanged(uint64_t APosition, float AVolume, bool AisPlaying);
  void StateChanged(TPlayerState AState);
  // A seek has landed: picture and position are the target's.
  void SeekDone(uint64_t APosition);
  // Playback was heard to the stop the rule gave, and stands paused there.
  void StopReached(uint64_t APosition);
  // Playback reached the end of the video.
  void Ended();
  // Pictures of TakeArrivedThumbnails are there.
  void ThumbnailsArrived();

 private:
  // Reads what the streaming threads queued; they ask for it to be called.
  Q_INVOKABLE void Drain();
  // The thumbnail maker's thread asks for this; it sends ThumbnailsArrived.
  Q_INVOKABLE void ThumbnailsWake();
  // The thumbnail maker waits for the preparer; both exist when called.
  void LinkMakers();
  void RetireMakers();
  // While a seek runs the pictures wait, and the one being made stops.
  void ThumbnailsGiveWay(bool AisHeld);

  void ClosePipeline();
  void HandleMessage(GstMessage* AMsg);
  void OnAsyncDone();
  void OnOpened();
  void OnEos();
  void FailOpen(const QString& AReason);
  void Seek(uint64_t ATarget);
  void IssueSeek(uint64_t ATarget);
  void Play();
  void SetPipelineState(bool AisPlaying);
  void SetState(TPlayerState AState);
  void EmitStatus();
  void ShowFrame();
  void ShowPreparedFrame(uint64_t AVal);
  std::optional<uint64_t> StopFor(uint64_t AFrom) const;
  uint64_t QueryPosition() const;

  GstElement* FPipeline = nullptr;
  std::unique_ptr<TPlayerStreams> FStreams;  // what the streaming threads hand over
  QString FFileName;
  QString FOpenError;
  QStringList FMissing;  // decoders GStreamer said it lacks, while opening
  TPlayerState FState = TPlayerState::Closed;
  bool FisVideo = false;
  bool FisAudio = false;
  bool FisOpening = false;  // within OpenURL: a failure is its answer, not a signal
  bool FisWantPlay = false;  // the state every seek ends in
  bool FisSeeking = false;   // a seek sent, its preroll not yet done
  std::optional<uint64_t> FPendingSeek;  // the newest target asked for meanwhile
  bool FisAtStop = false;
  bool FisEnded = false;
  bool FisPreparedShown = false;  // a prepared frame stands for a seek not yet sent
  std::optional<uint64_t> FSegmentStop;
  uint64_t FSeekTarget = 0;
  uint64_t FDuration = 0;
  uint64_t FFrameDuration = 400000;  // 25 fps until the video says otherwise
  mutable uint64_t FPosition = 0;
  float FRate = 1.0f;
  float FVolume = 1.0f;
  QSize FDisplaySize;
  TStopRule FStopRule;
  QTimer FStatusTimer;
  std::unique_ptr<TFramePreparer> FPreparer;
  std::unique_ptr<TThumbnailMaker> FThumbs;
  std::atomic<bool> FisThumbsHeld = false;  // read by the thumbnail maker's thread
  QSize FThumbBox;
};
