// Searching the library while the user types: a worker thread with its own
// database connection runs the newest query; a newer one cuts a running one
// short. A query lists every matching video with its first hits (in path
// order, in batches, the first few at once), then counts the hits, up to a
// cap; the window then asks for the exact count of a video it shows, and for
// more of a video's hits. Results reach the thread that owns this object
// (the window's) through queued calls.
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
#include <utility>
#include <vector>

class TLibraryQueryThread : public QObject {
  Q_OBJECT
public:
  // Hits listed with the videos: up to PerVideo of each while the listed
  // stay under MaxHits, one each after that; AskMore asks PerVideo more.
  static constexpr int PerVideo = 50;
  static constexpr int64_t MaxHits = 5000;
  // The count of every hit stops here (a common word's would walk every
  // entry): beyond it a total is "at least".
  static constexpr int64_t MaxCount = 100000;

  using TCounts = std::vector<std::pair<QByteArray, qint64>>;  // video, its hits

  explicit TLibraryQueryThread(const QString& dbPath, QObject* parent = nullptr);
  ~TLibraryQueryThread() override;  // cuts a running query short and waits for the thread

  // Runs query in place of any earlier one; returns its number, which its
  // signals carry. Results of earlier queries are no longer sent.
  quint64 Start(const TLibraryQuery& query);
  // No query runs any more; none sends anything.
  void Cancel();
  // For query number (the newest): the exact count of a video's hits
  // (Counts), and its hits after the first from (Counts, then Hits).
  void AskCount(quint64 number, const QByteArray& file);
  void AskMore(quint64 number, const QByteArray& file, qint64 from);

signals:
  // The next matching videos of query number, in path order.
  void Videos(quint64 number, const std::vector<TLibraryVideoHits>& videos);
  // Every matching video was sent.
  void Listed(quint64 number);
  // The exact counts of videos.
  void Counts(quint64 number, const TCounts& counts);
  // More of a video's hits, from where AskMore said (its count came first).
  void Hits(quint64 number, const std::vector<TLibraryHit>& hits);
  // Every hit of query number was counted, or the count stopped at
  // MaxCount: then isAtLeast.
  void Done(quint64 number, qint64 total, bool isAtLeast);
  // The database could not be used (no room, no permission); one line.
  void Failed(const QString& message);
  // The database had to be rebuilt (at open, or damaged while in use): it
  // is empty until the library is indexed again.
  void Rebuilt(const QString& message);

private:
  struct TAsk {
    quint64 Number;
    QByteArray File;
    qint64 From;  // -1: a count
  };
  void Run();
  void RunQuery(TLibraryDb& db, const TLibraryQuery& query, quint64 number);
  // Answers what the window asked about query number so far.
  void Answer(TLibraryDb& db, const TLibraryQuery& query, quint64 number);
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
  std::optional<TLibraryQuery> FCurrent;  // under FLock: the newest query, for what is asked of it
  std::deque<TAsk> FAsks;                 // under FLock
  bool isStopping = false;                // under FLock
  std::mutex FPostLock;
  std::deque<std::function<void()>> FPosted;  // under FPostLock
  std::atomic<quint64> FLatest{0};        // the number of the newest query
  std::atomic<quint64> FRunning{0};       // the number of the query the worker runs
  std::thread FThread;
};
