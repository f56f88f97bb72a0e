#include "app/uLineLoop.h"

#include "player/uFMXMfPlayerClass.h"
#include "subtitles/uSrtLookup.h"

#include <algorithm>

namespace {

constexpr uint16_t NoEntry = 0xFFFF;
// A seek lands on a line's start give or take a frame: a target this close
// before a start belongs to that line.
constexpr uint64_t StartSlack = MsToHns(50);

bool IsValid(const TSrtList& AEntry) { return AEntry.Time0 < AEntry.Time1; }

}  // namespace

TLineLoop::TLineLoop(QObject* AParent) : QObject(AParent) {
  FGapTimer.setSingleShot(true);
  connect(&FGapTimer, &QTimer::timeout, this, &TLineLoop::FinishGap);
}

void TLineLoop::SetPlayer(TMfPlayer* APlayer) {
  if (FPlayer) {
    disconnect(FPlayer, nullptr, this, nullptr);
    FPlayer->SetStopRule({});
  }
  FPlayer = APlayer;
  EndGap();
  FLoopEntry = NoEntry;
  // The stretch belonged to the video before.
  FAbStart.reset();
  FAbEnd.reset();
  if (!FPlayer) return;
  FPlayer->SetStopRule([this](uint64_t AFrom) { return StopFor(AFrom); });
  connect(FPlayer, &TMfPlayer::StopReached, this, &TLineLoop::StopReached);
  // Play pressed during the pause between repeats: the next one starts now.
  connect(FPlayer, &TMfPlayer::StateChanged, this, [this](TPlayerState AState) {
    if (AState == TPlayerState::Started && FisGap) FinishGap();
  });
}

void TLineLoop::SetLines(const TSrtLists* AList, const TSrtIndex* AIndex) {
  FList = AList;
  FIndex = AIndex;
  // Another list: entry numbers name other lines. The same list shifted in
  // time keeps its numbers, so the loop stays on its line.
  if (!HasLines() || FLoopEntry >= FList->size()) FLoopEntry = NoEntry;
  if (FPlayer) FPlayer->RefreshStop();
}

bool TLineLoop::HasLines() const { return FList && FIndex && !FList->empty(); }

void TLineLoop::SetLooping(bool AOn) {
  FisLooping = AOn;
  // Leaving the loop in its pause leaves playback standing where it stopped.
  if (!AOn) EndGap();
  FLoopEntry = AOn && FPlayer && HasLines() ? LineAt(FPlayer->Position() + StartSlack) : NoEntry;
  if (FPlayer) FPlayer->RefreshStop();
}

void TLineLoop::SetLoopPauseMs(int AMs) { FLoopPauseMs = std::clamp(AMs, 0, MaxLoopPauseMs); }

void TLineLoop::SetAutoPause(bool AOn) {
  FisAutoPause = AOn;
  if (FPlayer) FPlayer->RefreshStop();
}

uint16_t TLineLoop::LineAt(uint64_t ATime) const {
  if (!HasLines()) return NoEntry;
  const uint16_t spoken = FindSrtEntry(ATime, *FIndex, *FList);
  if (spoken != NoEntry) return spoken;
  const uint64_t ms = HnsToMs(ATime);
  uint16_t best = NoEntry;
  for (size_t i = 0; i < FList->size() && i < NoEntry; ++i) {
    const TSrtList& e = (*FList)[i];
    if (IsValid(e) && e.Time0 <= ms && (best == NoEntry || e.Time0 >= (*FList)[best].Time0))
      best = static_cast<uint16_t>(i);
  }
  return best;
}

void TLineLoop::StepAbLoop(uint64_t APosition) {
  if (!FAbStart) {
    FAbStart = APosition;
  } else if (!FAbEnd && APosition != *FAbStart) {
    FAbEnd = std::max(APosition, *FAbStart);
    FAbStart = std::min(APosition, *FAbStart);
  } else {
    FAbStart.reset();
    FAbEnd.reset();
  }
  if (FPlayer) FPlayer->RefreshStop();
}

// Asked by the player for every play and seek.
std::optional<uint64_t> TLineLoop::StopFor(uint64_t AFrom) {
  // Within the stretch; a jump out of it plays on as if there were none.
  if (FAbEnd && AFrom + StartSlack >= *FAbStart && AFrom < *FAbEnd) return FAbEnd;
  if (!HasLines()) return std::nullopt;
  if (FisLooping) {
    // A jump out of the loop's line takes the loop along.
    const TSrtList* line = FLoopEntry < FList->size() ? &(*FList)[FLoopEntry] : nullptr;
    if (!line || AFrom + StartSlack < MsToHns(line->Time0) || AFrom >= MsToHns(line->Time1)) {
      FLoopEntry = LineAt(AFrom + StartSlack);
      line = FLoopEntry < FList->size() ? &(*FList)[FLoopEntry] : nullptr;
    }
    return line && IsValid(*line) ? std::optional(MsToHns(line->Time1)) : std::nullopt;
  }
  if (!FisAutoPause) return std::nullopt;
  // Every line's end is a stop, also of a short line inside a longer one.
  const uint64_t ms = HnsToMs(AFrom);
  uint64_t best = UINT64_MAX;
  for (const TSrtList& e : *FList)
    if (IsValid(e) && e.Time1 > ms && e.Time1 < best) best = e.Time1;
  return best == UINT64_MAX ? std::nullopt : std::optional(MsToHns(best));
}

void TLineLoop::StopReached(uint64_t APosition) {
  if (FAbEnd && APosition == *FAbEnd) {
    PlayOwn(*FAbStart);
    return;
  }
  if (!HasLines()) return;
  uint16_t entry = FisLooping ? FLoopEntry : NoEntry;
  for (size_t i = 0; entry == NoEntry && i < FList->size() && i < NoEntry; ++i)
    if (MsToHns((*FList)[i].Time1) == APosition) entry = static_cast<uint16_t>(i);
  FLastEnded = entry;
  FLastEndedAt = APosition;
  // Said while playback still stands at the end, before the loop turns.
  emit LineEnded(entry, APosition);
  if (FisLooping && entry < FList->size()) {
    if (FLoopPauseMs > 0) {
      FisGap = true;
      FGapTimer.start(FLoopPauseMs);
    } else {
      PlayOwn(MsToHns((*FList)[entry].Time0));
    }
  }
}

void TLineLoop::EndGap() {
  FGapTimer.stop();
  FisGap = false;
}

void TLineLoop::FinishGap() {
  if (!FisGap) return;
  EndGap();
  if (FPlayer && FLoopEntry < FList->size()) PlayOwn(MsToHns((*FList)[FLoopEntry].Time0));
}

void TLineLoop::PlayOwn(uint64_t ATarget) { FPlayer->PlayFrom(ATarget); }

void TLineLoop::Replay() {
  if (!FPlayer || !HasLines()) return;
  const uint64_t now = FPlayer->Position();
  // Stopped at a line's end, the next line may already begin there: the
  // line to hear again is the one that just ended.
  const bool isAtEnd = FLastEnded < FList->size() && !FPlayer->IsPlaying() && now >= FLastEndedAt &&
                       now <= FLastEndedAt + MsToHns(100);
  const uint16_t line = isAtEnd ? FLastEnded : LineAt(now);
  if (line == NoEntry) return;
  EndGap();
  if (FisLooping) FLoopEntry = line;
  PlayOwn(MsToHns((*FList)[line].Time0));
}
