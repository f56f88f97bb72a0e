/*
 * One worker thread takes jobs handed over under FLock, and tickets tie each report to the job
 * that made it. Start stores the newest job and sets FCancel to stop the running one. Run takes
 * the job, clears FCancel, runs it and stores its progress or end under the lock. Post queues
 * TakeReport on the owner's thread, which drops any report whose ticket is not FTicket.
 */
#include "audio/uTranscriptWorker.h"

#include <QMetaObject>

#include <algorithm>

TTranscriptWorker::TTranscriptWorker(QObject* AParent) : QObject(AParent) {}

// Set under the lock, then woken: the thread either sees isStopping at its wait or its job sees
// FCancel, and join waits for that job to return.
TTranscriptWorker::~TTranscriptWorker() {
  {
    std::lock_guard lock(FLock);
    isStopping = true;
    FJob.reset();
    FCancel = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TTranscriptWorker::Start(TJob AJob) {
  FisBusy = true;
  FPercent = -1;
  {
    std::lock_guard lock(FLock);
    FJob = std::move(AJob);
    FJobTicket = ++FTicket;
    // Run clears it again when it takes the new job.
    FCancel = true;  // the job under way, if any
    // One thread for the owner's life.
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  }
  FWake.notify_one();
}

void TTranscriptWorker::Cancel() {
  // Bumping the ticket makes any report already queued stale.
  ++FTicket;
  FisBusy = false;
  std::lock_guard lock(FLock);
  FJob.reset();
  FCancel = true;
}

void TTranscriptWorker::Run() {
  for (;;) {
    TJob job;
    uint64_t ticket = 0;
    {
      std::unique_lock lock(FLock);
      FWake.wait(lock, [this] { return isStopping || FJob; });
      if (isStopping) return;
      job = std::move(*FJob);
      FJob.reset();
      ticket = FJobTicket;
      FCancel = false;
    }
    const TProgress progress = [this, ticket](int64_t ADoneMs, int64_t ALengthMs) {
      std::lock_guard lock(FLock);
      // Capped at 99, so 100 % is never shown before Done.
      FProgress = {ticket, ALengthMs > 0 ? int(std::min<int64_t>(99, ADoneMs * 100 / ALengthMs)) : -1};
      Post();
    };
    QString error = job(FCancel, progress);
    std::lock_guard lock(FLock);
    // Start or Cancel came after this job was taken.
    if (FCancel) continue;  // superseded or cancelled: nobody wants it
    FDone = {ticket, std::move(error)};
    Post();
  }
}

void TTranscriptWorker::Post() {
  // Many reports before one TakeReport queue a single call; it reads the latest values.
  if (isPosted) return;
  isPosted = true;
  QMetaObject::invokeMethod(this, "TakeReport", Qt::QueuedConnection);
}

void TTranscriptWorker::TakeReport() {
  std::optional<std::pair<uint64_t, QString>> done;
  std::optional<std::pair<uint64_t, int>> progress;
  {
    std::lock_guard lock(FLock);
    isPosted = false;
    done = std::exchange(FDone, std::nullopt);
    progress = std::exchange(FProgress, std::nullopt);
  }
  // An end outranks progress taken in the same report.
  if (done && done->first == FTicket && FisBusy) {
    FisBusy = false;
    emit Done(done->second);
  } else if (progress && progress->first == FTicket && FisBusy && progress->second != FPercent) {
    FPercent = progress->second;
    emit Progress();
  }
}
