#include "app/uLineLoop.h"

#include "player/uFMXMfPlayerClass.h"
#include "subtitles/uSrtLookup.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint16_t NoEntry = 0xFFFF;
// A seek lands on a line's start give or take a frame: a target this close
// before a start belongs to that line.
constexpr uint64_t StartSlack = MsToHns(50);
// How often the end is looked at while a seek or a start is under way.
constexpr int PollMs = 5;
// A play pressed during the pause between repeats resumes right at the end.
constexpr uint64_t ResumeSlack = MsToHns(250);

bool IsValid(const TSrtList& AEntry) { return AEntry.Time0 < AEntry.Time1; }

}  // namespace

TLineLoop::TLineLoop(QObject* AParent) : QObject(AParent) {
  // Coarse timers may fire a few milliseconds off; the end check needs one.
  FEndTimer.setTimerType(Qt::PreciseTimer);
  FEndTimer.setSingleShot(true);
  connect(&FEndTimer, &QTimer::timeout, this, &TLineLoop::CheckEnd);
  FGapTimer.setTimerType(Qt::PreciseTimer);
  FGapTimer.setSingleShot(true);
  connect(&FGapTimer, &QTimer::timeout, this, &TLineLoop::FinishGap);
}

void TLineLoop::SetPlayer(TMfPlayer* APlayer) {
  FPlayer = APlayer;
  FEndTimer.stop();
  FGapTimer.stop();
  FisGap = false;
  FEnd = 0;
  FOwnTarget = UINT64_MAX;
  FLastTarget = APlayer ? APlayer->mfpControl.StartPosition.load() : 0;
  FLoopEntry = NoEntry;
}

void TLineLoop::SetLines(const TSrtLists* AList, const TSrtIndex* AIndex) {
  FList = AList;
  FIndex = AIndex;
  FEndTimer.stop();
  FEnd = 0;
  // Another list: entry numbers name other lines. The same list shifted in
  // time keeps its numbers, so the loop stays on its line.
  if (!HasLines() || FLoopEntry >= FList->size()) FLoopEntry = NoEntry;
  if (FisLooping && FLoopEntry == NoEntry && FPlayer) FLoopEntry = LineAt(FPlayer->Position() + StartSlack);
}

bool TLineLoop::HasLines() const { return FList && FIndex && !FList->empty(); }

void TLineLoop::SetLooping(bool AOn) {
  FisLooping = AOn;
  FEndTimer.stop();
  FEnd = 0;
  if (FisGap && !AOn) {
    // Leaving the loop in its pause plays on from where it stopped.
    FGapTimer.stop();
    FisGap = false;
  }
  FLoopEntry = AOn && FPlayer && HasLines() ? LineAt(FPlayer->Position() + StartSlack) : NoEntry;
}

void TLineLoop::SetLoopPauseMs(int AMs) { FLoopPauseMs = std::clamp(AMs, 0, MaxLoopPauseMs); }

void TLineLoop::SetAutoPause(bool AOn) {
  FisAutoPause = AOn;
  FEndTimer.stop();
  FEnd = 0;
}

uint16_t TLineLoop::LineAt(uint64_t ATime) const {
  if (!HasLines()) return NoEntry;
  const uint16_t spoken = FindSrtEntry(ATime, *FIndex, *FList);
  if (spoken != NoEntry) return spoken;
  const uint64_t ms = ATime / HnsPerMs;
  uint16_t best = NoEntry;
  for (size_t i = 0; i < FList->size() && i < NoEntry; ++i) {
    const TSrtList& e = (*FList)[i];
    if (IsValid(e) && e.Time0 <= ms && (best == NoEntry || e.Time0 >= (*FList)[best].Time0))
      best = static_cast<uint16_t>(i);
  }
  return best;
}

uint64_t TLineLoop::NextEnd(uint64_t APosition, uint16_t& AEntry) const {
  AEntry = NoEntry;
  if (!HasLines()) return 0;
  if (FisLooping) {
    if (FLoopEntry >= FList->size()) return 0;
    AEntry = FLoopEntry;
    return MsToHns((*FList)[FLoopEntry].Time1);
  }
  // Every line's end is a stop, also of a line that starts and ends between
  // two reports.
  const uint64_t ms = APosition / HnsPerMs;
  uint64_t best = UINT64_MAX;
  for (size_t i = 0; i < FList->size() && i < NoEntry; ++i) {
    const TSrtList& e = (*FList)[i];
    if (IsValid(e) && e.Time1 > ms && e.Time1 < best) best = e.Time1, AEntry = static_cast<uint16_t>(i);
  }
  return best == UINT64_MAX ? 0 : MsToHns(best);
}

void TLineLoop::PlayerPos(uint64_t ATime, bool AisPlaying) {
  if (!FPlayer || !HasLines()) return;
  // A seek nobody here asked for: the user went elsewhere.
  const uint64_t target = FPlayer->mfpControl.StartPosition;
  if (target != FLastTarget) {
    FLastTarget = target;
    FLastPos = target;
    if (target != FOwnTarget) Follow(target);
  }
  // Ends passed since the last report count too: while a seek runs there
  // are no reports, and playback goes on meanwhile.
  const uint64_t from = std::min(FLastPos, ATime);
  FLastPos = ATime;
  if (FisGap) {
    // Play pressed during the pause: the next repeat starts now.
    if (AisPlaying) FinishGap();
    return;
  }
  if (FisLooping && FLoopEntry == NoEntry) FLoopEntry = LineAt(ATime + StartSlack);
  if (!AisPlaying || !(FisLooping || FisAutoPause)) {
    FEndTimer.stop();
    FEnd = 0;
    return;
  }
  // The end found last holds until playback passes it or goes back before
  // where it was looked for; only then is the list searched again.
  if (FEnd == 0 || from < FEndFrom || from >= FEnd) {
    FEnd = NextEnd(from, FEndEntry);
    FEndFrom = from;
  }
  if (FEnd == 0) return;
  if (ATime >= FEnd) EndLine(ATime);
  // A report reaches us some time after it was taken, longer on a busy
  // machine: the timer is set from the player's clock as it reads now.
  else CheckEnd();
}

void TLineLoop::Follow(uint64_t ATarget) {
  if (!FisLooping) return;
  const TSrtList* line = FLoopEntry < FList->size() ? &(*FList)[FLoopEntry] : nullptr;
  const uint64_t start = line ? MsToHns(line->Time0) : 0;
  const uint64_t end = line ? MsToHns(line->Time1) : 0;
  const uint64_t margin = FisGap ? ResumeSlack : 0;
  // Within the line (a pause and play, a seek inside it) the loop stays.
  if (line && ATarget + StartSlack >= start && ATarget < end + margin) return;
  FLoopEntry = LineAt(ATarget + StartSlack);
  FEndTimer.stop();
  FEnd = 0;
  if (FisGap) {
    FGapTimer.stop();
    FisGap = false;
  }
}

void TLineLoop::Arm(uint64_t APosition) {
  const float rate = FPlayer->Rate() > 0 ? FPlayer->Rate() : 1.0f;
  // Rounded up: firing early would only mean asking again.
  const double ms = static_cast<double>(FEnd - APosition) / HnsPerMs / rate;
  FEndTimer.start(static_cast<int>(std::min(std::ceil(ms), 600000.0)));
}

void TLineLoop::CheckEnd() {
  if (!FPlayer || FEnd == 0 || FisGap) return;
  if (FPlayer->IsPresentationEnded() || FPlayer->State() == TPlayerState::Paused) return;
  uint64_t pos = 0;
  if (FPlayer->State() != TPlayerState::Started || !FPlayer->CanMfPosThread || FAILED(FPlayer->GetPosition(pos))) {
    // A seek or a start under way: look again shortly.
    FEndTimer.start(PollMs);
    return;
  }
  if (pos < FEnd) {
    Arm(pos);
    return;
  }
  EndLine(pos);
}

void TLineLoop::EndLine(uint64_t APosition) {
  FEndTimer.stop();
  const uint16_t entry = FEndEntry;
  FEnd = 0;
  if (FisLooping && entry < FList->size()) {
    const uint64_t start = MsToHns((*FList)[entry].Time0);
    if (FLoopPauseMs > 0) {
      FPlayer->SendPlayerRequest(TRequest::reqPause);
      FisGap = true;
      FGapTimer.start(FLoopPauseMs);
    } else {
      PlayOwn(start);
    }
  } else if (FisAutoPause) {
    FPlayer->SendPlayerRequest(TRequest::reqPause);
  }
  FLastEnded = entry;
  FLastEndedAt = APosition;
  emit LineEnded(entry, APosition);
}

void TLineLoop::FinishGap() {
  FGapTimer.stop();
  if (!FisGap) return;
  FisGap = false;
  if (FPlayer && FLoopEntry < FList->size()) PlayOwn(MsToHns((*FList)[FLoopEntry].Time0));
}

void TLineLoop::PlayOwn(uint64_t ATarget) {
  FOwnTarget = ATarget;
  FPlayer->PlayFrom(ATarget);
}

void TLineLoop::Replay() {
  if (!FPlayer || !HasLines()) return;
  const uint64_t now = FPlayer->Position();
  // Stopped at a line's end, the next line may already begin there: the
  // line to hear again is the one that just ended.
  const bool isAtEnd = FLastEnded < FList->size() && FPlayer->State() != TPlayerState::Started &&
                       now >= FLastEndedAt && now <= FLastEndedAt + MsToHns(100);
  const uint16_t line = isAtEnd ? FLastEnded : LineAt(now);
  if (line == NoEntry) return;
  FGapTimer.stop();
  FisGap = false;
  FEndTimer.stop();
  FEnd = 0;
  if (FisLooping) FLoopEntry = line;
  PlayOwn(MsToHns((*FList)[line].Time0));
}
