#include "player/uIdleDecode.h"

#include "player/uFramePlaybin.h"

#include <QFileInfo>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Only a guard against a pipeline that hangs: a quit request ends the wait at
// once, and at a low priority on a busy machine a step may take long.
constexpr GstClockTime StepTimeout = 120 * GST_SECOND;

// A niceness, not the idle class: the idle class gets nothing while other
// programs keep the cores busy, so jump frames would never come.
constexpr int LowNice = 19;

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

// A task pool whose every task runs on a thread of its own, lowered before
// the task starts. GStreamer's default pool shares its threads with every
// pipeline of the process, so lowering one of those would slow playback.
struct TIdlePool {
  GstTaskPool Parent;
};
struct TIdlePoolClass {
  GstTaskPoolClass ParentClass;
};

struct TIdleJob {
  GstTaskPoolFunction Func;
  gpointer Data;
};

void* RunIdleJob(void* AJob) {
  std::unique_ptr<TIdleJob> job(static_cast<TIdleJob*>(AJob));
  LowestPriority();
  job->Func(job->Data);
  return nullptr;
}

GType IdlePoolType();

// The tasks' threads by a number of ours: what GStreamer hands from the
// thread that pushed a task to the one that joins it is only that number, so
// the thread itself passes under our lock, which a race detector sees (it
// does not see GStreamer's own locks).
std::mutex ThreadsLock;
std::map<uintptr_t, pthread_t> Threads;
uintptr_t LastThread = 0;

gpointer IdlePoolPush(GstTaskPool*, GstTaskPoolFunction AFunc, gpointer AData, GError** AError) {
  auto* job = new TIdleJob{AFunc, AData};
  std::lock_guard lock(ThreadsLock);
  pthread_t thread{};
  if (pthread_create(&thread, nullptr, RunIdleJob, job) != 0) {
    delete job;
    g_set_error(AError, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_FAILED, "no thread for a streaming task");
    return nullptr;
  }
  Threads[++LastThread] = thread;
  return reinterpret_cast<gpointer>(LastThread);
}

std::optional<pthread_t> TakeThread(gpointer AId) {
  std::lock_guard lock(ThreadsLock);
  const auto it = Threads.find(reinterpret_cast<uintptr_t>(AId));
  if (it == Threads.end()) return std::nullopt;
  const pthread_t thread = it->second;
  Threads.erase(it);
  return thread;
}

void IdlePoolJoin(GstTaskPool*, gpointer AId) {
  if (const std::optional<pthread_t> thread = TakeThread(AId)) pthread_join(*thread, nullptr);
}

void IdlePoolDispose(GstTaskPool*, gpointer AId) {
  if (const std::optional<pthread_t> thread = TakeThread(AId)) pthread_detach(*thread);
}

void IdlePoolNothing(GstTaskPool*, GError**) {}
void IdlePoolCleanup(GstTaskPool*) {}

void IdlePoolClassInit(gpointer AClass, gpointer) {
  auto* pool = static_cast<GstTaskPoolClass*>(AClass);
  pool->prepare = IdlePoolNothing;
  pool->cleanup = IdlePoolCleanup;
  pool->push = IdlePoolPush;
  pool->join = IdlePoolJoin;
  pool->dispose_handle = IdlePoolDispose;
}

GType IdlePoolType() {
  static const GType type = g_type_register_static_simple(
      GST_TYPE_TASK_POOL, "QuennelIdleTaskPool", sizeof(TIdlePoolClass), IdlePoolClassInit, sizeof(TIdlePool),
      nullptr, GTypeFlags(0));
  return type;
}

GstBusSyncReply PoolEveryTask(GstBus*, GstMessage* AMsg, gpointer APool) {
  if (GST_MESSAGE_TYPE(AMsg) != GST_MESSAGE_STREAM_STATUS) return GST_BUS_PASS;
  GstStreamStatusType type;
  GstElement* owner = nullptr;
  gst_message_parse_stream_status(AMsg, &type, &owner);
  if (type != GST_STREAM_STATUS_TYPE_CREATE) return GST_BUS_PASS;
  const GValue* value = gst_message_get_stream_status_object(AMsg);
  if (value && G_VALUE_HOLDS(value, GST_TYPE_TASK))
    gst_task_set_pool(GST_TASK(g_value_get_object(value)), GST_TASK_POOL(APool));
  return GST_BUS_PASS;
}

}  // namespace

void StreamAtLowestPriority(GstElement* APipeline) {
  static GstTaskPool* const pool = GST_TASK_POOL(g_object_new(IdlePoolType(), nullptr));
  GstBus* bus = gst_element_get_bus(APipeline);
  gst_bus_set_sync_handler(bus, PoolEveryTask, pool, nullptr);
  gst_object_unref(bus);
}

void LowestPriority() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), LowNice);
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

TIdlePlaybin MakeIdlePlaybin(const QString& AFile) {
  if (!QFileInfo(AFile).isFile()) return {};
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!pipeline || !sink) {
    if (pipeline) gst_object_unref(pipeline);
    if (sink) gst_object_unref(sink);
    return {};
  }
  gst_object_ref_sink(pipeline);
  gst_object_ref_sink(sink);
  g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "enable-last-sample", FALSE, nullptr);
  SetUpFramePlaybin(pipeline, sink, AFile, PlayFlagVideo);
  StreamAtLowestPriority(pipeline);
  return {pipeline, sink};
}

void FreeIdlePlaybin(const TIdlePlaybin& APlaybin) {
  if (!APlaybin.Pipeline) return;
  gst_element_set_state(APlaybin.Pipeline, GST_STATE_NULL);
  gst_object_unref(APlaybin.Pipeline);
  gst_object_unref(APlaybin.Sink);
}
