#include "library/uLibraryQueryThread.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// The first batch goes out as soon as it holds this many hits (a screenful),
// later ones when they are this large or this old.
constexpr size_t FirstBatch = 30, LaterBatch = 1000;
constexpr qint64 BatchMs = 50;

}  // namespace

TLibraryQueryThread::TLibraryQueryThread(const QString& dbPath, QObject* parent)
    : QObject(parent), FDbPath(dbPath), FThread(&TLibraryQueryThread::Run, this) {}

TLibraryQueryThread::~TLibraryQueryThread() {
  {
    std::lock_guard lock(FLock);
    isStopping = true;
    ++FLatest;  // the running query sees it is no longer wanted
  }
  FWake.notify_all();
  FThread.join();
}

quint64 TLibraryQueryThread::Start(const TLibraryQuery& query) {
  quint64 number;
  {
    std::lock_guard lock(FLock);
    FPending = query;
    number = ++FLatest;
  }
  FWake.notify_all();
  return number;
}

void TLibraryQueryThread::Cancel() {
  std::lock_guard lock(FLock);
  FPending.reset();
  ++FLatest;
}

void TLibraryQueryThread::Run() {
  std::unique_ptr<TLibraryDb> db;
  for (;;) {
    TLibraryQuery query;
    quint64 number;
    {
      std::unique_lock lock(FLock);
      FWake.wait(lock, [this] { return isStopping || FPending; });
      if (isStopping) return;
      query = std::move(*FPending);
      FPending.reset();
      number = FLatest.load();
    }
    try {
      if (!db) {
        // Opened here, not in the window's thread: a rebuild takes a moment.
        db = std::make_unique<TLibraryDb>(FDbPath, [this](const QString& message) {
          Post([this, message] { emit Rebuilt(message); });
        });
      }
      FRunning = number;
      // Damage found by the query: the file is rebuilt (empty until the
      // next update fills it) and the query asked again.
      RepairingLibrary(*db, [&] {
        // SQLite asks this now and then while a statement runs: a newer
        // query interrupts the running one. Set again on a rebuilt handle.
        sqlite3_progress_handler(
            db->Handle(), 1000,
            [](void* self) -> int {
              const auto* thread = static_cast<const TLibraryQueryThread*>(self);
              return thread->isSuperseded(thread->FRunning.load());
            },
            this);
        RunQuery(*db, query, number);
      });
    } catch (const std::exception& error) {
      if (isSuperseded(number)) continue;  // interrupted by a newer query
      const QString message = QString::fromLocal8Bit(error.what());
      Post([this, message] { emit Failed(message); });
      db.reset();  // the next query tries again
    }
  }
}

void TLibraryQueryThread::Post(std::function<void()> work) {
  {
    std::lock_guard lock(FPostLock);
    FPosted.push_back(std::move(work));
  }
  QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void TLibraryQueryThread::RunPosted() {
  std::deque<std::function<void()>> posted;
  {
    std::lock_guard lock(FPostLock);
    posted.swap(FPosted);
  }
  for (auto& work : posted) work();
}

void TLibraryQueryThread::RunQuery(TLibraryDb& db, const TLibraryQuery& query, quint64 number) {
  std::vector<TLibraryHit> batch;
  bool isFirst = true;
  QElapsedTimer age;
  age.start();
  auto send = [&] {
    if (batch.empty()) return;
    Post([this, number, hits = std::move(batch)] {
      if (!isSuperseded(number)) emit Hits(number, hits);
    });
    batch = {};
    isFirst = false;
    age.restart();
  };
  int64_t sent = 0;
  SearchLibrary(db, query, [&](const TLibraryHit& hit) {
    if (isSuperseded(number)) return false;
    batch.push_back(hit);
    if (batch.size() >= (isFirst ? FirstBatch : LaterBatch) || age.elapsed() >= BatchMs) send();
    return ++sent < MaxHits;
  });
  if (isSuperseded(number)) return;
  send();
  const int64_t total = sent < MaxHits ? sent : CountLibrary(db, query, MaxCount + 1);
  if (isSuperseded(number)) return;
  Post([this, number, total] {
    if (!isSuperseded(number)) emit Done(number, std::min(total, MaxCount), total > MaxCount);
  });
}
