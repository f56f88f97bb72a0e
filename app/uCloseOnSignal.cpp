#include "app/uCloseOnSignal.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT};
int Pipe[2] = {-1, -1};
// Lock-free, so safe in a handler; two threads may take a signal each at once.
std::atomic<bool> SignalSeen = false;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnSignal(int ASignal) {
  // Only what is safe in a signal handler. A second signal, also while the
  // program is already closing, ends it at once as it would without us: a
  // close that hangs must not keep a desktop that logs out waiting.
  if (SignalSeen.exchange(true)) {
    std::signal(ASignal, SIG_DFL);
    std::raise(ASignal);  // delivered as the handler returns
    return;
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(ASignal);
  [[maybe_unused]] const ssize_t n = ::write(Pipe[1], &byte, 1);
  errno = saved;
}

void SetHandler(void (*AHandler)(int)) {
  struct sigaction action {};
  action.sa_handler = AHandler;
  // One handler at a time: a SIGINT does not interrupt the SIGTERM's.
  sigemptyset(&action.sa_mask);
  for (const int s : Signals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (const int s : Signals) sigaction(s, &action, nullptr);
}

}  // namespace

TCloseOnSignal::TCloseOnSignal(QObject* parent) : QObject(parent) {
  if (Pipe[0] >= 0 || ::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FNotifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TCloseOnSignal::Handle);
  SetHandler(OnSignal);
}

TCloseOnSignal::~TCloseOnSignal() {
  if (!FNotifier) return;
  SetHandler(SIG_DFL);
  SignalSeen = false;
  delete FNotifier;
  ::close(Pipe[0]);
  ::close(Pipe[1]);
  Pipe[0] = Pipe[1] = -1;
}

void TCloseOnSignal::Handle() {
  unsigned char byte = 0;
  bool received = false;
  while (::read(Pipe[0], &byte, 1) == 1) received = true;
  if (!received) return;
  // A window still being built when the signal came is closed once shown.
  qApp->installEventFilter(this);
  QApplication::closeAllWindows();
}

bool TCloseOnSignal::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::Show && AWatched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(AWatched);
    if (widget->isWindow()) QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
  }
  return false;
}
