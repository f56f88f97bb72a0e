#pragma once
// Hearing a line again: replay, the loop over one line and the pause at the
// end of every line. An end is watched by a timer set for the moment playback
// reaches it at the player's rate, so the turn lands within a few
// milliseconds instead of up to a status interval late.

#include <QObject>
#include <QTimer>

#include <cstdint>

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
  // The player's status report, passed on by the owner.
  void PlayerPos(uint64_t ATime, bool AisPlaying);

  // The line the loop plays, or 0xFFFF.
  uint16_t LoopEntry() const { return FLoopEntry; }
  // The line being spoken at ATime, or in a gap the one heard last; 0xFFFF
  // when none.
  uint16_t LineAt(uint64_t ATime) const;

  static constexpr int MaxLoopPauseMs = 3000;

 signals:
  // Playback reached the end of AEntry at APosition (100 ns) and was turned
  // back (loop) or paused.
  void LineEnded(uint16_t AEntry, uint64_t APosition);

 private:
  bool HasLines() const;
  void Arm(uint64_t APosition);
  void CheckEnd();
  void EndLine(uint64_t APosition);
  void FinishGap();
  void PlayOwn(uint64_t ATarget);
  void Follow(uint64_t ATarget);
  uint64_t NextEnd(uint64_t APosition, uint16_t& AEntry) const;

  TMfPlayer* FPlayer = nullptr;
  const TSrtLists* FList = nullptr;
  const TSrtIndex* FIndex = nullptr;
  bool FisLooping = false;
  bool FisAutoPause = false;
  int FLoopPauseMs = 500;

  uint16_t FLoopEntry = 0xFFFF;
  uint64_t FEnd = 0;             // the end being watched (100 ns), 0: none
  uint16_t FEndEntry = 0xFFFF;   // whose end it is
  uint64_t FEndFrom = 0;         // the position it was looked for from
  uint64_t FLastTarget = 0;      // the player's seek target seen last
  uint64_t FLastPos = 0;         // the position reported last
  uint64_t FOwnTarget = UINT64_MAX;
  bool FisGap = false;           // paused between two repeats
  uint16_t FLastEnded = 0xFFFF;  // the line whose end stopped playback last
  uint64_t FLastEndedAt = 0;
  QTimer FEndTimer;
  QTimer FGapTimer;
};
