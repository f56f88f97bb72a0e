// Searching the library while the user types: a worker thread with its own
// database connection runs the newest query; a newer one cuts a running one
// short. Results reach the thread that owns this object (the window's) in
// batches, the first few at once, through queued calls.
#pragma once

#include "library/uLibrarySearch.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TLibraryQueryThread : public QObject {
  Q_OBJECT
public:
  // Hits delivered per query; beyond them only the count goes on, up to
  // MaxCount: counting every hit of a common word would walk every row.
  static constexpr int64_t MaxHits = 5000;
  static constexpr int64_t MaxCount = 10000;

  explicit TLibraryQueryThread(const QString& dbPath, QObject* parent = nullptr);
  ~TLibraryQueryThread() override;  // cuts a running query short and waits for the thread

  // Runs query in place of any earlier one; returns its number, which its
  // signals carry. Results of earlier queries are no longer sent.
  quint64 Start(const TLibraryQuery& query);
  // No query runs any more; none sends anything.
  void Cancel();

signals:
  // The next hits of query number, in result order.
  void Hits(quint64 number, const std::vector<TLibraryHit>& hits);
  // All hits of query number were sent; total counts every match, also
  // those beyond MaxHits, up to MaxCount: isAtLeast says there are more.
  void Done(quint64 number, qint64 total, bool isAtLeast);
  // The database could not be used (no room, no permission); one line.
  void Failed(const QString& message);
  // The database had to be rebuilt (at open, or damaged while in use): it
  // is empty until the library is indexed again.
  void Rebuilt(const QString& message);

private:
  void Run();
  void RunQuery(TLibraryDb& db, const TLibraryQuery& query, quint64 number);
  bool isSuperseded(quint64 number) const { return FLatest.load() != number; }
  // Hands work to the owner's thread; dropped when this object is gone by then.
  // The work travels in a queue under our own lock, which a thread checker
  // can see; Qt's queued call only says "look now".
  void Post(std::function<void()> work);
  Q_INVOKABLE void RunPosted();

  const QString FDbPath;
  std::mutex FLock;
  std::condition_variable FWake;
  std::optional<TLibraryQuery> FPending;  // under FLock
  bool isStopping = false;                // under FLock
  std::mutex FPostLock;
  std::deque<std::function<void()>> FPosted;  // under FPostLock
  std::atomic<quint64> FLatest{0};        // the number of the newest query
  std::atomic<quint64> FRunning{0};       // the number of the query the worker runs
  std::thread FThread;
};
