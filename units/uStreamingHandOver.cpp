#include "units/uStreamingHandOver.h"

#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

void StreamingHandOver() {
  static std::mutex lock;
  std::lock_guard hold(lock);
  // Told to the thread checker as well: a streaming thread that GLib's pool
  // reuses may run our callback while the checker ignores its lock calls
  // (they come from within a library it is told to ignore).
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(&lock);
  __tsan_release(&lock);
#endif
}
