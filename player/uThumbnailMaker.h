#pragma once
// Small pictures of a video at given times, for the rows of the lines panel:
// a pipeline of its own decodes them on a thread of the lowest priority that
// also steps aside while the jumps' frames are being made. Only the times
// last asked for are made; the pictures are kept per time within a budget,
// so rows scrolled back, or lines whose times moved onto times made before,
// find theirs at once.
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

class TThumbnailMaker {
 public:
  static constexpr int64_t BudgetBytes = 32 * 1024 * 1024;
  // Keyframe: the key frame at or before each time, which costs one frame's
  // decoding; Exact: the frame at the time itself, decoded from the key frame
  // before it, as a jump shows it.
  enum class TSeek { Keyframe, Exact };

  explicit TThumbnailMaker(const QString& AFile, TSeek ASeek = TSeek::Exact);
  ~TThumbnailMaker();
  // Lets a maker go without waiting for its thread, as the frame preparer does.
  static void Retire(std::unique_ptr<TThumbnailMaker> AMaker);
  TThumbnailMaker(const TThumbnailMaker&) = delete;
  TThumbnailMaker& operator=(const TThumbnailMaker&) = delete;

  // The box each picture is fitted into (device pixels); pictures made for
  // another box are dropped.
  void SetBox(QSize ABox);
  // The times (100 ns) to have pictures for, in order; replaces the list
  // before, and what is no longer listed is not made.
  void Want(const std::vector<uint64_t>& ATimes);
  // The picture made for exactly ATime, or a null image.
  QImage Picture(uint64_t ATime) const;
  // The times whose pictures arrived since the last call.
  std::vector<uint64_t> TakeArrived();

  // Called on the maker's thread after a picture arrived; nullptr stops it,
  // waiting for a call under way. The callee only wakes its owner.
  void SetNotify(std::function<void()> ANotify);
  // Nothing new is started while AHeld says true; Resume says it may have
  // changed. nullptr: never held.
  void SetHold(std::function<bool()> AHeld);
  void Resume();
  // Stops the picture being made now, if any (it is made again once the
  // hold lets it); the jump that asks for this gets the CPU at once.
  void Interrupt();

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
  bool OpenPipeline();
  void ClosePipeline();
  bool Decode(uint64_t ATime, QSize ABox, QImage& APicture);
  void Keep(uint64_t ATime, const QImage& APicture);  // FLock held
  bool isHeld() const;                                // FLock held

  const QString FFile;
  const TSeek FSeek;
  mutable std::mutex FLock;
  std::condition_variable FCond;
  std::deque<uint64_t> FWanted;      // still to make, in the order asked
  std::vector<uint64_t> FWantedAll;  // the whole last list
  std::map<uint64_t, QImage> FPictures;
  std::deque<uint64_t> FMadeOrder;   // oldest first, for eviction
  std::vector<uint64_t> FArrived;
  int64_t FBytes = 0;
  QSize FBox;
  uint64_t FGeneration = 0;  // bumped whenever what was made is void
  bool isBusy = false;
  bool isInterrupted = false;  // the picture being made was cut short
  bool isQuit = false;
  int64_t FMade = 0;
  int64_t FCpuNs = 0;
  std::function<bool()> FHeld;
  std::mutex FNotifyLock;  // taken without FLock
  std::function<void()> FNotify;
  // GstElement*: made, used and dropped by the worker; the pointers change under FLock.
  void* FPipeline = nullptr;
  void* FSink = nullptr;
  std::unique_ptr<TFrameConverter> FConverter;  // worker thread only
  std::thread FThread;
};
