#include "player/uIdleDecode.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr GstClockTime StepTimeout = 10 * GST_SECOND;

class TRetirer {
 public:
  ~TRetirer() {
    {
      std::lock_guard lock(FLock);
      isQuit = true;
    }
    FCond.notify_all();
    if (FThread.joinable()) FThread.join();
  }
  void Add(std::function<void()> AJoin) {
    {
      std::lock_guard lock(FLock);
      FQueue.push_back(std::move(AJoin));
      if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    }
    FCond.notify_all();
  }

 private:
  void Run() {
    std::unique_lock lock(FLock);
    for (;;) {
      FCond.wait(lock, [this] { return isQuit || !FQueue.empty(); });
      if (FQueue.empty()) return;
      std::function<void()> join = std::move(FQueue.front());
      FQueue.pop_front();
      lock.unlock();
      join();
      join = nullptr;  // what it holds goes here, not under the lock
      lock.lock();
    }
  }
  std::mutex FLock;
  std::condition_variable FCond;
  std::deque<std::function<void()>> FQueue;
  bool isQuit = false;
  std::thread FThread;
};

}  // namespace

void LowestPriority() {
  sched_param param{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

bool WaitPrerolled(GstElement* APipeline) {
  GstBus* bus = gst_element_get_bus(APipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(
      bus, StepTimeout,
      static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION));
  const bool isDone = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  return isDone;
}

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void RetireInBackground(std::function<void()> AJoin) {
  static TRetirer retirer;
  retirer.Add(std::move(AJoin));
}
