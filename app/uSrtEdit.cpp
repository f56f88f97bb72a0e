#include "app/uSrtEdit.h"

#include <QKeyEvent>

TSrtEdit::TSrtEdit(QWidget* parent) : QLineEdit(parent) {}

void TSrtEdit::keyPressEvent(QKeyEvent* AEvent) {
  const bool isEnter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
  if (isEnter && !AEvent->isAutoRepeat()) emit EnterPressed();
  QLineEdit::keyPressEvent(AEvent);
}
