// TMfPlayer: play and pause, seeks (one owner: the newest target waits for
// the one under way), the stop at a line's end, rate, volume and the status.
#include <gst/gst.h>

#include <algorithm>

#include "player/uFMXMfPlayerClass.h"

uint64_t TMfPlayer::QueryPosition() const {
  gint64 pos = 0;
  if (FPipeline && gst_element_query_position(FPipeline, GST_FORMAT_TIME, &pos) && pos >= 0) {
    FPosition = NsToHns(static_cast<uint64_t>(pos));
    if (FDuration > 0) FPosition = std::min(FPosition, FDuration);
  }
  return FPosition;
}

uint64_t TMfPlayer::Position() const {
  if (!FPipeline || FState == TPlayerState::OpenPending) return FPosition;
  if (FisSeeking || FPendingSeek) return FSeekTarget;
  if (FisAtStop || FisEnded || FState != TPlayerState::Started) return FPosition;
  return QueryPosition();
}

std::optional<uint64_t> TMfPlayer::StopFor(uint64_t AFrom) const {
  if (!FStopRule) return std::nullopt;
  const std::optional<uint64_t> stop = FStopRule(AFrom);
  if (stop && *stop > AFrom && (FDuration == 0 || *stop < FDuration)) return stop;
  return std::nullopt;
}

void TMfPlayer::SetState(TPlayerState AState) {
  // Reports go on while paused too: the owner's clock, bars and caption
  // follow them, and they cost next to nothing then.
  if (AState == TPlayerState::Started || AState == TPlayerState::Paused) {
    if (!FStatusTimer.isActive()) FStatusTimer.start();
  } else {
    FStatusTimer.stop();
  }
  if (FState == AState) return;
  FState = AState;
  emit StateChanged(AState);
}

void TMfPlayer::SetPipelineState(bool AisPlaying) {
  if (FPipeline) gst_element_set_state(FPipeline, AisPlaying ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

void TMfPlayer::EmitStatus() {
  if (FState == TPlayerState::Paused || FState == TPlayerState::Started)
    emit StatusChanged(Position(), Volume(), FState == TPlayerState::Started);
}

void TMfPlayer::Seek(uint64_t ATarget) {
  if (FDuration > 0) ATarget = std::min(ATarget, FDuration);
  FSeekTarget = ATarget;
  if (FisSeeking || FState == TPlayerState::OpenPending) {
    FPendingSeek = ATarget;
    return;
  }
  IssueSeek(ATarget);
}

void TMfPlayer::IssueSeek(uint64_t ATarget) {
  FisAtStop = FisEnded = FisPreparedShown = false;
  FPendingSeek.reset();
  FSeekTarget = ATarget;
  const std::optional<uint64_t> stop = StopFor(ATarget);
  // Paused first, so that nothing plays between here and the target.
  if (!FisWantPlay) SetPipelineState(false);
  // Flushing and accurate: the frame the seek prerolls is the target's. The
  // stop is where the sinks post their EOS once they have played up to it;
  // every seek carries the rate, or it would fall back to 1.
  GstEvent* seek = gst_event_new_seek(FRate, GST_FORMAT_TIME,
                                      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      GST_SEEK_TYPE_SET, static_cast<gint64>(HnsToNs(ATarget)), GST_SEEK_TYPE_SET,
                                      stop ? static_cast<gint64>(HnsToNs(*stop)) : gint64(-1));
  FSegmentStop = stop;
  FisSeeking = gst_element_send_event(FPipeline, seek);
  ThumbnailsGiveWay(FisSeeking);
  FPosition = ATarget;
  if (FisWantPlay) SetPipelineState(true);
  if (!FisSeeking) {
    // Refused at once: nothing moved, and no answer will come.
    FSegmentStop.reset();
    QueryPosition();
    EmitStatus();
  }
}

void TMfPlayer::OnAsyncDone() {
  if (FState == TPlayerState::OpenPending) {
    OnOpened();
    if (FState == TPlayerState::Closed) return;
    if (FPendingSeek) IssueSeek(*FPendingSeek);
    if (FisWantPlay) Play();
    return;
  }
  // Also done when a pause has prerolled; only a seek's is awaited here.
  if (!FisSeeking) return;
  FisSeeking = false;
  ThumbnailsGiveWay(false);
  if (FPendingSeek) {
    IssueSeek(*FPendingSeek);
    return;
  }
  const uint64_t at = FState == TPlayerState::Started ? QueryPosition() : FSeekTarget;
  FPosition = at;
  emit SeekDone(at);
  EmitStatus();
}

void TMfPlayer::OnEos() {
  // From before the seek under way: that seek flushed it.
  if (FisSeeking || FPendingSeek) return;
  FisWantPlay = false;
  SetPipelineState(false);
  if (FSegmentStop) {
    FisAtStop = true;
    FPosition = *FSegmentStop;
    SetState(TPlayerState::Paused);
    emit StopReached(FPosition);
  } else {
    FisEnded = true;
    FPosition = FDuration;
    SetState(TPlayerState::Paused);
    emit Ended();
  }
  EmitStatus();
}

void TMfPlayer::Play() {
  FisWantPlay = true;
  if (!FPipeline || FState == TPlayerState::OpenPending) return;
  SetState(TPlayerState::Started);
  // From the end of the video, play starts over.
  if (FisEnded) {
    Seek(0);
    return;
  }
  // Stood at a stop, or the rule now stops elsewhere: a seek sets the new stop.
  const uint64_t from = Position();
  if (FisAtStop || StopFor(from) != FSegmentStop) {
    Seek(from);
    return;
  }
  SetPipelineState(true);
}

void TMfPlayer::Pause() {
  FisWantPlay = false;
  if (!FPipeline || FState != TPlayerState::Started) return;
  SetPipelineState(false);
  QueryPosition();
  SetState(TPlayerState::Paused);
  EmitStatus();
}

void TMfPlayer::StartPause() {
  if (FState == TPlayerState::Started)
    Pause();
  else if (FState == TPlayerState::Paused)
    Play();
}

bool TMfPlayer::PlayFrom(uint64_t AVal) {
  if (!FPipeline) return false;
  FisWantPlay = true;
  if (FState == TPlayerState::Paused) SetState(TPlayerState::Started);
  Seek(AVal);
  return true;
}

bool TMfPlayer::SetNewPosition(uint64_t AVal) {
  if (!FPipeline) return false;
  ShowPreparedFrame(AVal);
  Seek(AVal);
  return true;
}

void TMfPlayer::RefreshStop() {
  if (!FPipeline || FState != TPlayerState::Started || FisAtStop || FisEnded) return;
  if (FisSeeking || FPendingSeek) {
    // The seek under way took the stop of the old rule: its target goes again.
    Seek(FSeekTarget);
    return;
  }
  const uint64_t from = Position();
  if (StopFor(from) != FSegmentStop) Seek(from);
}

bool TMfPlayer::SetRate(float ARate) {
  if (!(ARate >= MinPlaybackRate && ARate <= MaxPlaybackRate) || !FPipeline) return false;
  if (FRate == ARate) return true;
  FRate = ARate;
  // Before the open is done, the first seek takes it along.
  if (FState == TPlayerState::Paused || FState == TPlayerState::Started) Seek(Position());
  return true;
}

void TMfPlayer::SetVolume(float Value) {
  FVolume = std::clamp(Value, 0.0f, 1.0f);
  if (FPipeline) g_object_set(FPipeline, "volume", static_cast<double>(FVolume), nullptr);
}

float TMfPlayer::Volume() const {
  // A video without sound has no volume to show.
  if (FPipeline && FState != TPlayerState::OpenPending && !FisAudio) return 0.0f;
  return FVolume;
}

void TMfPlayer::SetStatusTimerInterval(int AMs) { FStatusTimer.setInterval(std::max(1, AMs)); }
