#pragma once
// Frames made ahead of the user: a paused pipeline of its own on the file
// decodes each wanted time on a thread of the lowest priority, and keeps the
// pictures per time within a memory budget. Only the times last asked for
// are made; what was made stays while it fits, so a time asked for again, or
// a wish that moved onto a time made before, finds its picture at once.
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

class TFramesAhead {
 public:
  // Keyframe: the key frame at or before each time, which costs one frame's
  // decoding; Exact: the frame at the time itself, decoded from the key frame
  // before it, as a jump shows it.
  enum class TSeek { Keyframe, Exact };
  struct TStyle {
    int64_t BudgetBytes = 0;  // frames beyond it are not kept
    TSeek Seek = TSeek::Exact;
    // true: each picture is scaled with care to fit the box (small pictures);
    // false: only reduced by a whole factor on the way, as playback shows it.
    bool isScaledToBox = false;
    // TakeArrived lists the times made.
    bool isArrivalListed = false;
  };

  TFramesAhead(const QString& AFile, const TStyle& AStyle);
  virtual ~TFramesAhead();
  // Lets it go without waiting: it stops at once, and its threads, which run
  // at the lowest priority and may take seconds to wind down on a busy
  // machine, are joined on a thread of its own rather than the caller's.
  static void Retire(std::unique_ptr<TFramesAhead> AMaker);
  TFramesAhead(const TFramesAhead&) = delete;
  TFramesAhead& operator=(const TFramesAhead&) = delete;

  // The box (device pixels) each picture is fitted into, aspect ratio kept
  // (empty: full size). Pictures made for another box are made again.
  void SetBox(QSize ABox);
  // The times (100 ns) to have pictures for, the most wanted first; replaces
  // the list before, and what is no longer listed is not made.
  void Want(const std::vector<uint64_t>& ATimes);
  // Drops every picture and wish.
  void Clear();
  // The picture made for exactly ATime, or a null image.
  QImage Picture(uint64_t ATime) const;
  // The times whose pictures arrived since the last call (isArrivalListed).
  std::vector<uint64_t> TakeArrived();

  // Called on the worker thread after a picture arrived, and each time
  // nothing is left to make; nullptr stops them, waiting for a call under
  // way. The callee only wakes its owner.
  void SetArrivedNotify(std::function<void()> ANotify);
  void SetIdleNotify(std::function<void()> ANotify);
  // Nothing new is started while AHeld says true; Resume says it may have
  // changed. nullptr: never held.
  void SetHold(std::function<bool()> AHeld);
  void Resume();
  // Stops the picture being made now, if any (it is made again once the
  // hold lets it); whoever asks for this gets the CPU at once.
  void Interrupt();

  // Nothing is waiting to be made.
  bool IsIdle() const;
  size_t Count() const;
  int64_t Bytes() const;
  // Pictures made since construction and the thread CPU time they took (ns).
  int64_t MadeCount() const;
  int64_t CpuNs() const;

 private:
  void RequestQuit();
  void StopWaiting();  // FLock held
  void Run();
  void Tell(const std::function<void()>& ANotify);
  bool OpenPipeline();
  void ClosePipeline();
  bool Decode(uint64_t ATime, QSize ABox, QImage& APicture);
  bool Keep(uint64_t ATime, const QImage& APicture);  // FLock held
  bool isWished(uint64_t ATime) const;                // FLock held
  bool isHeld() const;                                // FLock held

  const QString FFile;
  const TStyle FStyle;
  mutable std::mutex FLock;
  std::condition_variable FCond;
  std::deque<uint64_t> FWanted;      // still to make, most wanted first
  std::vector<uint64_t> FWantedAll;  // the whole last list
  std::map<uint64_t, QImage> FPictures;
  std::deque<uint64_t> FMadeOrder;   // oldest first, for eviction
  std::vector<uint64_t> FArrived;
  int64_t FBytes = 0;
  QSize FBox;
  QSize FSourceSize;         // of the decoded frames, once known
  uint64_t FGeneration = 0;  // bumped whenever what was made is void
  bool isBusy = false;
  bool isInterrupted = false;  // the picture being made was cut short
  bool isIdleUntold = false;   // the idle notify is owed once nothing is wanted
  bool isQuit = false;
  int64_t FMade = 0;
  int64_t FCpuNs = 0;
  std::function<bool()> FHeld;
  std::mutex FNotifyLock;  // taken without FLock
  std::function<void()> FArrivedNotify;
  std::function<void()> FIdleNotify;
  // GstElement*: made, used and dropped by the worker; the pointers change under FLock.
  void* FPipeline = nullptr;
  void* FSink = nullptr;
  std::unique_ptr<TFrameConverter> FConverter;  // worker thread only
  std::thread FThread;
};
