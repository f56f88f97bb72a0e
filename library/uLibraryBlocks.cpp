/*
 * Hands numbered blocks between the owner, in Run, and a helper, through Take and Put, under one
 * mutex. Every change wakes all waiters through one condition variable. Blocks wait in a ring of
 * MaxWindow slots. Texts that have been handed out are cleared and kept in FSpare for the next
 * block to reuse.
 */
#include "library/uLibraryBlocks.h"

void TLibraryBlocks::SetCount(size_t count) {
  {
    const std::lock_guard lock(FLock);
    FCount = count;
  }
  FChanged.notify_all();
}

bool TLibraryBlocks::Take(size_t& block, std::unique_ptr<TLibraryText>& text) {
  std::unique_lock lock(FLock);
  // Wakes when there is room in the window, every block is taken, or the work stopped.
  FChanged.wait(lock, [&] { return isStopped || FNext >= FCount || isRoom(); });
  if (isStopped || FNext >= FCount) return false;
  block = FNext++;
  text = Spare();
  return true;
}

void TLibraryBlocks::Put(size_t block, std::unique_ptr<TLibraryText> text, int64_t hits) {
  {
    const std::lock_guard lock(FLock);
    FHeld += text->size();
    // isRoom keeps FNext below FOut + FWindow, and FWindow is at most MaxWindow, so blocks not yet
    // handed out never share a slot.
    FSlots[block % MaxWindow] = {std::move(text), hits};
  }
  FChanged.notify_all();
}

void TLibraryBlocks::Fail(std::exception_ptr failure) {
  {
    const std::lock_guard lock(FLock);
    FFailure = std::move(failure);
    isStopped = true;
  }
  FChanged.notify_all();
}

void TLibraryBlocks::Stop() {
  {
    const std::lock_guard lock(FLock);
    isStopped = true;
  }
  FChanged.notify_all();
}

bool TLibraryBlocks::CountKnown() {
  std::unique_lock lock(FLock);
  // Only SetCount or Fail end this wait; Stop alone does not.
  FChanged.wait(lock, [&] { return FCount != Unknown || FFailure; });
  return FCount != Unknown;
}

void TLibraryBlocks::SetWindow(size_t window) {
  const std::lock_guard lock(FLock);
  FWindow = std::min(window, MaxWindow);
}

void TLibraryBlocks::Run(const std::function<int64_t(size_t block, TLibraryText& text)>& make,
                         const std::function<void(std::string_view text, int64_t hits)>& onText) {
  std::unique_lock lock(FLock);
  while (FOut < FCount) {
    // Checked on every pass, so a helper failure is raised even while made blocks wait in their
    // slots.
    if (FFailure) std::rethrow_exception(FFailure);
    if (TSlot& slot = FSlots[FOut % MaxWindow]; slot.Text) {
      std::unique_ptr<TLibraryText> text = std::move(slot.Text);
      const int64_t hits = slot.Hits;
      // The lock is released for onText and for make, so the helper can keep taking and putting
      // meanwhile.
      lock.unlock();
      onText(text->View(), hits);
      lock.lock();
      FHeld -= text->size();
      text->clear();
      FSpare.push_back(std::move(text));
      ++FOut;
      FChanged.notify_all();
    } else if (isRoom()) {
      const size_t block = FNext++;
      std::unique_ptr<TLibraryText> text = Spare();
      lock.unlock();
      const int64_t hits = make(block, *text);
      lock.lock();
      FHeld += text->size();
      FSlots[block % MaxWindow] = {std::move(text), hits};
    } else {
      // Waits for a Put, a block handed out elsewhere, or a Fail.
      FChanged.wait(lock);
    }
  }
}

std::unique_ptr<TLibraryText> TLibraryBlocks::Spare() {
  if (FSpare.empty()) return std::make_unique<TLibraryText>();
  std::unique_ptr<TLibraryText> text = std::move(FSpare.back());
  FSpare.pop_back();
  return text;
}
