// Updating the library in the background: a worker thread with its own
// database connection, reporting progress to the thread that owns this
// object (the window's) through queued signals. Never blocks the owner,
// except for the moment it takes a running update to notice it should stop.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

class TLibraryIndexThread : public QObject {
  Q_OBJECT
public:
  explicit TLibraryIndexThread(const QString& dbPath, QObject* parent = nullptr);
  ~TLibraryIndexThread() override;  // stops a running update and waits for it

  // Starts an update of roots; one still running is stopped first.
  void Start(const QStringList& roots);
  void Stop();
  bool isRunning() const { return isBusy; }

signals:
  void Progress(qint64 done, qint64 total, const QString& folder);
  // read: videos read again; removed: videos gone; problems: files that
  // could not be read.
  void Finished(qint64 read, qint64 removed, const QStringList& problems, bool isCancelled);
  // The database could not be used (no room, no permission); one line.
  void Failed(const QString& message);
  // The database had to be rebuilt; said once.
  void Rebuilt(const QString& message);

private:
  void Run(QStringList roots);

  const QString FDbPath;
  std::thread FThread;
  std::atomic<bool> isStopping{false};
  std::atomic<bool> isBusy{false};
};
