// Text written out in blocks, and the hand-over of such blocks between a
// thread that writes them out in order and one that helps make them.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Text gathered to be written out: room asked for, then where what was
// written in it ends.
class TLibraryText {
public:
  // Text is handed out once this much is gathered: a common word has a
  // million lines, each written with no more than a few copies.
  static constexpr size_t Block = size_t(1) << 18;
  bool isFull() const { return FUsed >= Block; }

  char* Room(size_t size) {
    if (FUsed + size > FData.size()) FData.resize(std::max(FUsed + size, FData.size() * 2));
    return FData.data() + FUsed;
  }
  void Done(const char* end) { FUsed = size_t(end - FData.data()); }
  void Append(std::string_view text) {
    char* const at = Room(text.size());
    std::memcpy(at, text.data(), text.size());
    Done(at + text.size());
  }
  std::string_view View() const { return {FData.data(), FUsed}; }
  size_t size() const { return FUsed; }
  void clear() { FUsed = 0; }

private:
  std::string FData;
  size_t FUsed = 0;
};

// Numbered blocks of text made by two threads and handed out in order: each
// takes the next block not yet taken, no more than a window ahead of the
// next to be handed out (so that what waits stays small); the owning
// thread hands them out, and makes those it takes itself meanwhile.
class TLibraryBlocks {
public:
  static constexpr size_t Window = 4;
  // While the owner is busy with something else, the helper may go further,
  // as long as what waits stays within MaxHeld bytes.
  static constexpr size_t MaxWindow = 1024;
  static constexpr size_t MaxHeld = size_t(32) << 20;
  static constexpr size_t Unknown = size_t(-1);
  // The blocks from first to count, which the helper may tell later.
  explicit TLibraryBlocks(size_t first, size_t count = Unknown, size_t window = Window)
      : FNext(first), FOut(first), FCount(count), FWindow(std::min(window, MaxWindow)) {}

  // For the helper: the number of blocks, once it knows it.
  void SetCount(size_t count);
  // The next block to make, and the text to make it in; false once there
  // is none left or the work stopped. Waits while the window is full.
  bool Take(size_t& block, std::unique_ptr<TLibraryText>& text);
  // A block made, holding hits.
  void Put(size_t block, std::unique_ptr<TLibraryText> text, int64_t hits);
  // The helper failed: the owner raises failure (or, before the count was
  // told, CountKnown says false).
  void Fail(std::exception_ptr failure);
  // No more blocks are taken (the owner's work failed, or is done).
  void Stop();

  // For the owner: waits for the count; false when the helper failed first.
  bool CountKnown();
  void SetWindow(size_t window);
  // Hands every block to onText in order, making meanwhile the blocks it
  // takes with make (which returns the hits). Raises what the helper failed
  // with, or what make or onText raise; Stop is then up to the caller.
  void Run(const std::function<int64_t(size_t block, TLibraryText& text)>& make,
           const std::function<void(std::string_view text, int64_t hits)>& onText);

private:
  struct TSlot {
    std::unique_ptr<TLibraryText> Text;  // null until made
    int64_t Hits = 0;
  };
  std::unique_ptr<TLibraryText> Spare();
  bool isRoom() const { return FNext < FCount && FNext < FOut + FWindow && FHeld < MaxHeld; }

  std::mutex FLock;
  std::condition_variable FChanged;
  size_t FNext, FOut;  // the next block to take, and to hand out
  size_t FCount;
  size_t FWindow;
  std::vector<TSlot> FSlots = std::vector<TSlot>(MaxWindow);  // block b in FSlots[b % MaxWindow]
  size_t FHeld = 0;  // bytes of the blocks made, not yet handed out
  std::vector<std::unique_ptr<TLibraryText>> FSpare;  // handed out: their room is used again
  bool isStopped = false;
  std::exception_ptr FFailure;
};
