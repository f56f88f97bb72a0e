// An export on a thread of its own, for the window: its progress and result
// read under the job's lock, and the window woken by a queued call to a slot
// without payload (the data never crosses threads inside Qt's queue).
#pragma once

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

template <class TResult>
class TExportJob {
 public:
  // Called with the cancel flag and what to call as lines get done.
  using TWork = std::function<TResult(const std::atomic<bool>& cancel, const std::function<void(int done)>& onDone)>;

  TExportJob(int total, TWork work, QObject* notify, const char* slot) : FNotify(notify), FSlot(slot) {
    FState.Total = total;
    FThread = std::thread([this, work = std::move(work)] {
      TResult result = work(FCancel, [this](int done) {
        {
          std::lock_guard guard(FLock);
          FState.Done = std::max(FState.Done, done);
        }
        Notify();
      });
      {
        std::lock_guard guard(FLock);
        FState.Result = std::move(result);
        FState.isFinished = true;
      }
      Notify();
    });
  }
  // Cancels and waits: the work checks the flag between lines and inside
  // each cut.
  ~TExportJob() {
    FCancel = true;
    FThread.join();
  }
  TExportJob(const TExportJob&) = delete;
  TExportJob& operator=(const TExportJob&) = delete;

  void Cancel() { FCancel = true; }
  bool isCancelled() const { return FCancel; }
  struct TState {
    int Done = 0;
    int Total = 0;
    bool isFinished = false;
    TResult Result{};  // once finished
  };
  TState State() const {
    std::lock_guard guard(FLock);
    return FState;
  }

 private:
  void Notify() { QMetaObject::invokeMethod(FNotify, FSlot, Qt::QueuedConnection); }

  std::atomic<bool> FCancel = false;
  mutable std::mutex FLock;
  TState FState;
  QObject* FNotify;
  const char* FSlot;
  std::thread FThread;  // last: started once the rest is made
};
