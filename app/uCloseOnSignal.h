#pragma once
// SIGTERM and SIGINT (a desktop logging out, Ctrl+C in a terminal) close the
// windows as a close request would, so that everything the window keeps on
// closing, the settings first, is kept. The handler only writes a byte to a
// pipe; the closing happens in the event loop. A second signal ends the
// program at once.

#include <QObject>

class QSocketNotifier;

class TCloseOnSignal : public QObject {
  Q_OBJECT

 public:
  // One per process: the handlers are process-wide.
  explicit TCloseOnSignal(QObject* parent = nullptr);
  ~TCloseOnSignal() override;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void Handle();

  QSocketNotifier* FNotifier = nullptr;
};
