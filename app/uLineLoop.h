#pragma once
// Hearing a line again: replay, the loop over one line and the pause at the
// end of every line. The player stops on its own at the end this gives it for
// every play and seek, and says when the line was heard to that end.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>

#include "subtitles/uQuennelUtils.h"

class TMfPlayer;

class TLineLoop : public QObject {
  Q_OBJECT

 public:
  explicit TLineLoop(QObject* AParent = nullptr);

  // The player to act on (null: none) and the lines it plays. The list and
  // the index belong to the owner, who calls SetLines again whenever their
  // content changes.
  void SetPlayer(TMfPlayer* APlayer);
  void SetLines(const TSrtLists* AList, const TSrtIndex* AIndex);

  // The loop: at the end of its line playback goes back to the line's start,
  // after LoopPauseMs of silence. A jump elsewhere takes the loop along.
  bool isLooping() const { return FisLooping; }
  void SetLooping(bool AOn);
  int LoopPauseMs() const { return FLoopPauseMs; }
  void SetLoopPauseMs(int AMs);  // clamped to 0 .. MaxLoopPauseMs
  // Pause at the end of every line.
  bool isAutoPause() const { return FisAutoPause; }
  void SetAutoPause(bool AOn);

  // Plays the line being spoken from its start; in a gap, the line before it.
  void Replay();

  // The loop over any stretch: each call sets A at APosition, then B, then
  // clears both. Between A and B playback turns back at B, with or without
  // lines; it wins over the line loop and the pauses.
  void StepAbLoop(uint64_t APosition);
  std::optional<uint64_t> AbStart() const { return FAbStart; }
  std::optional<uint64_t> AbEnd() const { return FAbEnd; }

  // The line the loop plays, or 0xFFFF.
  uint16_t LoopEntry() const { return FLoopEntry; }
  // The line being spoken at ATime, or in a gap the one heard last; 0xFFFF
  // when none.
  uint16_t LineAt(uint64_t ATime) const;

  static constexpr int MaxLoopPauseMs = 3000;

 signals:
  // Playback reached the end of AEntry at APosition (100 ns) and stands
  // there; the loop turns back right after.
  void LineEnded(uint16_t AEntry, uint64_t APosition);

 private:
  bool HasLines() const;
  std::optional<uint64_t> StopFor(uint64_t AFrom);
  void StopReached(uint64_t APosition);
  void FinishGap();
  void EndGap();
  void PlayOwn(uint64_t ATarget);

  TMfPlayer* FPlayer = nullptr;
  const TSrtLists* FList = nullptr;
  const TSrtIndex* FIndex = nullptr;
  bool FisLooping = false;
  bool FisAutoPause = false;
  int FLoopPauseMs = 500;

  std::optional<uint64_t> FAbStart, FAbEnd;
  uint16_t FLoopEntry = 0xFFFF;
  bool FisGap = false;           // paused between two repeats
  uint16_t FLastEnded = 0xFFFF;  // the line whose end stopped playback last
  uint64_t FLastEndedAt = 0;
  QTimer FGapTimer;
};
