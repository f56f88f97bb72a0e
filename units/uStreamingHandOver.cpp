#include "units/uStreamingHandOver.h"

#include <mutex>

void StreamingHandOver() {
  static std::mutex lock;
  std::lock_guard hold(lock);
}
