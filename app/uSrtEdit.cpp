/*
 * Claims plain Up and Down before window shortcuts can take them, and reports Enter presses and
 * Up/Down steps as signals while editing goes on normally.
 */
#include "app/uSrtEdit.h"

#include <QKeyEvent>

TSrtEdit::TSrtEdit(QWidget* parent) : QLineEdit(parent) {}

bool TSrtEdit::event(QEvent* AEvent) {
  // Up and Down are the window's volume keys elsewhere; here they are ours.
  if (AEvent->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && static_cast<QKeyEvent*>(AEvent)->modifiers() == Qt::NoModifier) {
      // Accepting the override makes Qt deliver the key here as a key press instead of triggering
      // the shortcut.
      AEvent->accept();
      return true;
    }
  }
  return QLineEdit::event(AEvent);
}

void TSrtEdit::keyPressEvent(QKeyEvent* AEvent) {
  const bool isEnter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
  if (isEnter && !AEvent->isAutoRepeat()) emit EnterPressed();
  if (AEvent->key() == Qt::Key_Up || AEvent->key() == Qt::Key_Down) emit StepPressed(AEvent->key() == Qt::Key_Up ? -1 : 1);
  QLineEdit::keyPressEvent(AEvent);
}
