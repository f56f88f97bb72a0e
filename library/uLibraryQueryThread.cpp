#include "library/uLibraryQueryThread.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// The first batch of videos goes out as soon as it holds this many hits (a
// screenful), later ones when they are this large or this old.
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
    FCurrent = query;
    FAsks.clear();
    number = ++FLatest;
  }
  FWake.notify_all();
  return number;
}

void TLibraryQueryThread::Cancel() {
  std::lock_guard lock(FLock);
  FPending.reset();
  FCurrent.reset();
  FAsks.clear();
  ++FLatest;
}

void TLibraryQueryThread::AskCount(quint64 number, const QByteArray& file) {
  {
    std::lock_guard lock(FLock);
    if (number != FLatest.load() || !FCurrent) return;
    FAsks.push_back({number, file, -1});
  }
  FWake.notify_all();
}

void TLibraryQueryThread::AskMore(quint64 number, const QByteArray& file, qint64 from) {
  {
    std::lock_guard lock(FLock);
    if (number != FLatest.load() || !FCurrent) return;
    FAsks.push_back({number, file, std::max<qint64>(from, 0)});
  }
  FWake.notify_all();
}

void TLibraryQueryThread::Run() {
  std::unique_ptr<TLibraryDb> db;
  for (;;) {
    TLibraryQuery query;
    quint64 number;
    bool isNew;
    {
      std::unique_lock lock(FLock);
      FWake.wait(lock, [this] { return isStopping || FPending || (FCurrent && !FAsks.empty()); });
      if (isStopping) return;
      isNew = FPending.has_value();
      query = isNew ? std::move(*FPending) : *FCurrent;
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
        if (isNew) RunQuery(*db, query, number);
        Answer(*db, query, number);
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
  std::vector<TLibraryVideoHits> batch;
  size_t batchHits = 0;
  bool isFirst = true;
  QElapsedTimer age;
  age.start();
  auto send = [&] {
    if (batch.empty()) return;
    Post([this, number, videos = std::move(batch)] {
      if (!isSuperseded(number)) emit Videos(number, videos);
    });
    batch = {};
    batchHits = 0;
    isFirst = false;
    age.restart();
  };
  // What the window asks meanwhile is answered between videos, in the same
  // state of the database.
  SearchLibraryVideos(db, query, PerVideo, MaxHits, [&](TLibraryVideoHits& video) {
    if (isSuperseded(number)) return false;
    batchHits += video.Hits.size();
    batch.push_back(std::move(video));
    if (batchHits >= (isFirst ? FirstBatch : LaterBatch) || age.elapsed() >= BatchMs) send();
    Answer(db, query, number);
    return true;
  });
  if (isSuperseded(number)) return;
  send();
  Post([this, number] {
    if (!isSuperseded(number)) emit Listed(number);
  });

  TCounts counts;
  const int64_t total = CountLibrary(db, query, MaxCount + 1, [&](const QByteArray& file, int64_t count) {
    counts.emplace_back(file, count);
    Answer(db, query, number);
  });
  if (isSuperseded(number)) return;
  Post([this, number, counts = std::move(counts), total] {
    if (isSuperseded(number)) return;
    emit Counts(number, counts);
    emit Done(number, std::min(total, MaxCount), total > MaxCount);
  });
}

void TLibraryQueryThread::Answer(TLibraryDb& db, const TLibraryQuery& query, quint64 number) {
  for (;;) {
    TAsk ask;
    {
      std::lock_guard lock(FLock);
      if (FAsks.empty() || isSuperseded(number)) return;
      ask = std::move(FAsks.front());
      FAsks.pop_front();
    }
    if (ask.Number != number) continue;
    // The count comes with more hits too: it tells whether there are more.
    const TLibraryQuery one{query.Text, query.isRegEx, {ask.File}};
    const int64_t count = CountLibrary(db, one);
    std::vector<TLibraryHit> hits;
    if (ask.From >= 0)
      SearchLibrary(
          db, one,
          [&](const TLibraryHit& hit) {
            hits.push_back(hit);
            return int(hits.size()) < PerVideo && !isSuperseded(number);
          },
          ask.From);
    if (isSuperseded(number)) return;
    Post([this, number, counts = TCounts{{ask.File, count}}, hits = std::move(hits)] {
      if (isSuperseded(number)) return;
      emit Counts(number, counts);
      if (!hits.empty()) emit Hits(number, hits);
    });
  }
}
