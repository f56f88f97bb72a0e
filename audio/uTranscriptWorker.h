#pragma once
// Runs long work on the speech (a transcription, a heard search) on a thread
// of its own, one job at a time, so the window never waits for it. A newer
// job supersedes the one under way, which is cancelled and never reported.
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class TTranscriptWorker : public QObject {
  Q_OBJECT
 public:
  // A job's progress: milliseconds of sound done and the length (-1 unknown).
  using TProgress = std::function<void(int64_t ADoneMs, int64_t ALengthMs)>;
  // Runs on the worker's thread; returns an empty string or what went
  // wrong. It stops soon once ACancel is set. What it makes it keeps in
  // its own captures: the owner reads them after Done, which orders them.
  using TJob = std::function<QString(const std::atomic<bool>& ACancel, const TProgress& AProgress)>;

  explicit TTranscriptWorker(QObject* AParent = nullptr);
  // Cancels the job under way and waits for the thread.
  ~TTranscriptWorker() override;

  void Start(TJob AJob);
  // The job under way stops and is never reported.
  void Cancel();
  // A job is under way or its end has not been reported yet (owner's thread).
  bool isBusy() const { return FisBusy; }
  // The newest progress, in percent; -1 while the length is unknown.
  int Percent() const { return FPercent; }

 signals:
  // On the owner's thread.
  void Progress();
  void Done(const QString& AError);

 private:
  Q_INVOKABLE void TakeReport();
  void Run();
  void Post();  // under FLock

  std::mutex FLock;
  std::condition_variable FWake;
  std::optional<TJob> FJob;       // waiting for the thread
  uint64_t FJobTicket = 0;        // under FLock: the ticket of FJob
  std::optional<std::pair<uint64_t, QString>> FDone;  // under FLock
  std::optional<std::pair<uint64_t, int>> FProgress;  // under FLock
  bool isPosted = false;          // under FLock: a report is on its way
  bool isStopping = false;        // under FLock
  std::atomic<bool> FCancel{false};
  uint64_t FTicket = 0;           // owner's thread: the newest job
  bool FisBusy = false;           // owner's thread
  int FPercent = -1;              // owner's thread
  std::thread FThread;
};
