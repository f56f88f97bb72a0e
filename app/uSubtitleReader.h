// Reads the window's subtitles on a thread of its own: a large file, an odd
// encoding or a video's inner tracks never freeze the window. One request
// at a time; a newer one supersedes the one under way, whose result is
// dropped.
#pragma once

#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSubtitleCandidates.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// How a choice of subtitles is remembered: the file's path, or the video's
// path, '#' and the track's number.
QString SubtitleChoiceName(const TSubtitleCandidate& ACandidate);

// What one request brought back.
struct TSubtitleReading {
  bool isVideo = false;  // the candidates of a video were listed first
  std::vector<TSubtitleCandidate> Candidates;
  TSubtitleCandidate Candidate;  // what was read (none for a video without subtitles)
  QByteArray Encoding;
  TSubtitleText Text;
  TSrtIndex Index;
  QString Error;  // set when the candidate could not be read
};

class TSubtitleReader : public QObject {
  Q_OBJECT
 public:
  explicit TSubtitleReader(QObject* AParent = nullptr);
  // Stops the read under way and waits for the thread.
  ~TSubtitleReader() override;

  // Lists what goes with AVideo and reads the best of it, or APreferred
  // (a file's path, or "video#track") when that is among the candidates or
  // a file that is there.
  void ReadVideo(const QString& AVideo, const QString& APreferred = {});
  // Reads one candidate; AEncoding overrides the detected encoding of a file.
  void ReadCandidate(const TSubtitleCandidate& ACandidate, const QByteArray& AEncoding = {});
  // Forgets the request under way: its result never arrives.
  void Cancel();
  // A request is under way or its result has not been handed over yet.
  bool isBusy() const { return FBusy; }

 signals:
  // On the owner's thread, for the newest request only; the receiver may
  // take the reading's parts.
  void Done(TSubtitleReading& AReading);

 private:
  struct TJob {
    uint64_t Ticket = 0;
    bool isVideo = false;
    QString Video;
    QString Preferred;
    TSubtitleCandidate Candidate;
    QByteArray Encoding;
  };
  // On the owner's thread: the reading the thread left, if still wanted.
  Q_INVOKABLE void TakeDone();
  void Submit(TJob AJob);
  void Run();
  TSubtitleReading Work(const TJob& AJob);
  void Deliver(uint64_t ATicket, TSubtitleReading AReading);

  std::mutex FLock;
  std::condition_variable FWake;
  std::optional<TJob> FJob;  // waiting for the thread
  // Read, waiting for the owner's thread; handed over under FLock, not in
  // the queued call, so the hand-over is ours to see.
  std::optional<std::pair<uint64_t, TSubtitleReading>> FDone;
  bool FisStopping = false;
  std::atomic<uint64_t> FTicket{0};  // the newest request; older ones are stale
  bool FBusy = false;                // owner's thread only
  std::thread FThread;
};
