/*
 * Hides a window's listed parts and blanks its pointer when a single-shot timer runs out, and
 * shows them again on mouse movement. SetOn installs an application-wide event filter and starts
 * the timer. Any mouse move over a widget of that window restarts the timer, and Hide waits out
 * any open popup or modal. Only parts that were visible at hiding are shown again.
 */
#include "app/uIdleHider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

TIdleHider::TIdleHider(QWidget* AWindow, std::vector<QWidget*> AParts, int AIdleMs)
    : QObject(AWindow), FWindow(AWindow) {
  // Held as QPointer, so a part deleted later is skipped rather than touched.
  for (QWidget* w : AParts) FParts.emplace_back(w);
  FTimer.setSingleShot(true);
  FTimer.setInterval(AIdleMs);
  connect(&FTimer, &QTimer::timeout, this, &TIdleHider::Hide);
}

void TIdleHider::SetOn(bool AOn) {
  if (AOn == FisOn) return;
  FisOn = AOn;
  if (AOn) {
    qApp->installEventFilter(this);
    FTimer.start();
  } else {
    qApp->removeEventFilter(this);
    FTimer.stop();
    Show();
  }
}

bool TIdleHider::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::MouseMove) {
    auto* widget = qobject_cast<QWidget*>(AWatched);
    if (widget && widget->window() == FWindow) {
      Show();
      FTimer.start();
    }
  }
  return QObject::eventFilter(AWatched, AEvent);
}

void TIdleHider::Hide() {
  if (!FisOn || FisHiding) return;
  // A menu or a dialog open over the window keeps the controls.
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
    FTimer.start();
    return;
  }
  FisHiding = true;
  FHidden.clear();
  for (const QPointer<QWidget>& w : FParts)
    if (w && w->isVisible()) {
      FHidden.push_back(w);
      w->hide();
    }
  FWindow->setCursor(Qt::BlankCursor);
}

void TIdleHider::Show() {
  if (!FisHiding) return;
  FisHiding = false;
  for (const QPointer<QWidget>& w : FHidden)
    if (w) w->show();
  FHidden.clear();
  FWindow->unsetCursor();
}
