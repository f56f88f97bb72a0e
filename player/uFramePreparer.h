#pragma once
// Frames made ahead for the jumps the user is likely to make next (the starts
// of search matches and of the lines around the position): a second pipeline
// on the same file decodes each wanted time on a thread of the lowest
// priority, and keeps the pictures at the size they are shown, within a
// fixed memory budget. A jump whose frame is ready can show it at once.
#include <QImage>
#include <QSize>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TFrameConverter;

class TFramePreparer {
 public:
  // Frames beyond this many bytes are not kept.
  static constexpr int64_t BudgetBytes = 48 * 1024 * 1024;

  explicit TFramePreparer(const QString& AFile);
  ~TFramePreparer();
  // Lets a preparer go without waiting: it stops at once, and its threads,
  // which run at the lowest priority and may take seconds to wind down on a
  // busy machine, are joined on a thread of its own rather than the caller's.
  static void Retire(std::unique_ptr<TFramePreparer> APreparer);
  TFramePreparer(const TFramePreparer&) = delete;
  TFramePreparer& operator=(const TFramePreparer&) = delete;

  // Called on the preparer's thread each time nothing is left to make;
  // nullptr stops it, waiting for a call under way.
  void SetIdleNotify(std::function<void()> ANotify);

  // The area the picture is fitted into (empty: full size). Frames made for
  // another size are made again.
  void SetDisplaySize(QSize ASize);
  // The times (100 ns) to have frames for, the most wanted first; replaces
  // the list given before. Frames already made are kept while they fit.
  void Prepare(const std::vector<uint64_t>& ATimes);
  // Drops every frame and wish (the lines they belonged to are gone).
  void Clear();

  // The frame made for exactly ATime, or a null image.
  QImage Frame(uint64_t ATime) const;
  // Nothing is waiting to be made.
  bool IsIdle() const;
  size_t Count() const;
  // Frames made since construction and the thread CPU time they took (ns).
  int64_t MadeCount() const;
  int64_t CpuNs() const;

 private:
  void RequestQuit();
  void Run();
  bool OpenPipeline();
  void ClosePipeline();
  bool Decode(uint64_t ATime, QSize ADisplaySize, QImage& AFrame);
  void Keep(uint64_t ATime, const QImage& AFrame);  // FLock held

  const QString FFile;
  mutable std::mutex FLock;
  std::condition_variable FCond;
  std::deque<uint64_t> FWanted;          // still to make, most wanted first
  std::vector<uint64_t> FWantedAll;      // the whole last wish list
  std::map<uint64_t, QImage> FFrames;
  std::deque<uint64_t> FMadeOrder;       // oldest first, for eviction
  int64_t FBytes = 0;
  QSize FDisplaySize;
  QSize FSourceSize;                     // of the decoded frames, once known
  uint64_t FGeneration = 0;              // bumped whenever what was made is void
  bool isBusy = false;
  bool isIdleUntold = false;             // the idle notify is owed once nothing is wanted
  bool isQuit = false;
  int64_t FMade = 0;
  int64_t FCpuNs = 0;
  // GstElement*: made, used and dropped by the worker; the pointers change under FLock.
  void* FPipeline = nullptr;
  void* FSink = nullptr;
  std::mutex FNotifyLock;  // taken without FLock
  std::function<void()> FIdleNotify;
  std::unique_ptr<TFrameConverter> FConverter;  // worker thread only
  std::thread FThread;
};
