#include "library/uLibraryIndexThread.h"

#include "library/uLibraryDb.h"
#include "library/uLibraryIndexer.h"

#include <QElapsedTimer>

#include <exception>

TLibraryIndexThread::TLibraryIndexThread(const QString& dbPath, QObject* parent)
    : QObject(parent), FDbPath(dbPath) {}

TLibraryIndexThread::~TLibraryIndexThread() { Stop(); }

void TLibraryIndexThread::Start(const QStringList& roots) {
  Stop();
  isStopping = false;
  isBusy = true;
  FThread = std::thread(&TLibraryIndexThread::Run, this, roots);
}

void TLibraryIndexThread::Stop() {
  isStopping = true;
  if (FThread.joinable()) FThread.join();
}

void TLibraryIndexThread::Run(QStringList roots) {
  try {
    TLibraryDb db(FDbPath, [this](const QString& message) { emit Rebuilt(message); });
    // A few reports a second are enough for a person and cheap for the window.
    QElapsedTimer clock;
    clock.start();
    TLibraryUpdate update;
    // Damage found on the way: the file is rebuilt and the update starts over.
    RepairingLibrary(db, [&] {
      update = UpdateLibrary(db, roots, [&](const TLibraryProgress& progress) {
        if (progress.Done == 0 || clock.elapsed() >= 100) {
          clock.restart();
          emit Progress(progress.Done, progress.Total, progress.Folder);
        }
        return !isStopping.load();
      }, [this] { return isStopping.load(); });
    });
    isBusy = false;
    emit Finished(update.Read, update.Removed, update.Problems, update.isCancelled);
  } catch (const std::exception& error) {
    isBusy = false;
    emit Failed(QString::fromLocal8Bit(error.what()));
  }
}
