/*
 * Wraps a player and records what each of its signals carries in public fields, so tests can wait
 * on the counters and check the last frame, duration, seek target and reports; the helpers below
 * wait until those fields change.
 */
#include "tests/player/PlayerTestUtil.h"

TRecordingPlayer::TRecordingPlayer() : FPlayer(std::make_unique<TMfPlayer>()) {
  TMfPlayer* p = FPlayer.get();
  QObject::connect(p, &TMfPlayer::FrameReady, [this](const QImage& AFrame) {
    ++FrameCount;
    // Keeps a copy of its own, so the stored frame does not share data with the image the player
    // emitted.
    LastFrame = AFrame.copy();
  });
  QObject::connect(p, &TMfPlayer::DurationKnown, [this](uint64_t ATime) {
    ++DurationCount;
    LastDuration = ATime;
  });
  QObject::connect(p, &TMfPlayer::StatusChanged, [this](uint64_t ATime, float AVolume, bool AisPlaying) {
    Reports.push_back({ATime, AVolume, AisPlaying});
  });
  QObject::connect(p, &TMfPlayer::SeekDone, [this](uint64_t ATime) {
    ++SeekDoneCount;
    LastSeekDone = ATime;
  });
  QObject::connect(p, &TMfPlayer::StopReached, [this](uint64_t ATime) { Stops.push_back(ATime); });
  QObject::connect(p, &TMfPlayer::Ended, [this] { ++EndedCount; });
  QObject::connect(p, &TMfPlayer::OpenFailed, [this](const QString& AReason) { OpenFailure = AReason; });
  QObject::connect(p, &TMfPlayer::ErrorOccurred, [this](const QString& AReason) { Error = AReason; });
}

TRecordingPlayer::~TRecordingPlayer() {
  // After Reset the pointer is null, so an already destroyed player is not shut down again.
  if (FPlayer) FPlayer->MediaShutDown();
}

bool TRecordingPlayer::OpenAndWait(const QString& AFixture, int ATimeoutMs) {
  // Cleared so a failure left from an earlier open cannot end this wait at once.
  OpenFailure.clear();
  if (!FPlayer->OpenURL(FixturePath(AFixture))) return false;
  // Either news ends the wait, but only a known duration counts: a failure or a timeout answers
  // false.
  return WaitUntil([this] { return DurationCount > 0 || !OpenFailure.isEmpty(); }, ATimeoutMs) && DurationCount > 0;
}

bool TRecordingPlayer::WaitSeekDone(int ASeen, int ATimeoutMs) {
  return WaitUntil([&] { return SeekDoneCount > ASeen; }, ATimeoutMs);
}

bool TRecordingPlayer::SeekAndWait(uint64_t ATarget, int ATimeoutMs) {
  // Counted before the request, so even a SeekDone that comes at once is seen; a refused request
  // skips the wait.
  const int seen = SeekDoneCount;
  return FPlayer->SetNewPosition(ATarget) && WaitSeekDone(seen, ATimeoutMs);
}
