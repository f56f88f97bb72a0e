#pragma once
// A player on the fixtures with everything its signals report recorded.
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include "player/uFMXMfPlayerClass.h"
#include "tests/common/Fixtures.h"
#include "tests/common/Wait.h"

struct TStatusReport {
  uint64_t Time;
  float Volume;
  bool isPlaying;
};

class TRecordingPlayer {
 public:
  TRecordingPlayer();
  ~TRecordingPlayer();

  TMfPlayer& operator*() { return *FPlayer; }
  TMfPlayer* operator->() { return FPlayer.get(); }
  TMfPlayer* get() { return FPlayer.get(); }
  void Reset() { FPlayer.reset(); }

  // Opens a fixture and waits until it stands at its first frame.
  bool OpenAndWait(const QString& AFixture, int ATimeoutMs = 30000);
  // Seeks (paused or playing, as the player stands) and waits until it landed.
  bool SeekAndWait(uint64_t ATarget, int ATimeoutMs = 30000);
  // Waits for the next SeekDone after ASeen of them.
  bool WaitSeekDone(int ASeen, int ATimeoutMs = 30000);

  int FrameCount = 0;
  QImage LastFrame;
  int DurationCount = 0;
  uint64_t LastDuration = 0;
  int SeekDoneCount = 0;
  uint64_t LastSeekDone = 0;
  std::vector<uint64_t> Stops;
  int EndedCount = 0;
  QString OpenFailure;
  QString Error;
  std::vector<TStatusReport> Reports;
  const TStatusReport* LastReport() const { return Reports.empty() ? nullptr : &Reports.back(); }

 private:
  std::unique_ptr<TMfPlayer> FPlayer;
};

// Sanitizer builds run several times slower: timing tolerances widen by this.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int Slack = 4;
constexpr bool isSanitized = true;
#else
constexpr int Slack = 1;
constexpr bool isSanitized = false;
#endif

// Player units from seconds.
constexpr uint64_t Hns(double ASeconds) { return static_cast<uint64_t>(ASeconds * HnsPerSecond); }
// One frame of the 25 fps fixtures.
constexpr uint64_t FrameHns = HnsPerSecond / 25;
