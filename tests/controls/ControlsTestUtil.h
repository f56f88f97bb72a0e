#pragma once
// Shared pieces of the controls tests: what a signal carried, paint
// counting, shots of a control, and known theme colours.

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QSignalSpy>
#include <QWidget>

#include <vector>

// The first argument of every emission a spy caught, in order.
template <class T>
std::vector<T> Args(const QSignalSpy& ASpy) {
  std::vector<T> list;
  for (const QList<QVariant>& args : ASpy)
    list.push_back(args.at(0).value<T>());
  return list;
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* AWidget) { AWidget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint)
      ++Count;
    return false;
  }
  int Count = 0;
};

// The widget as it paints itself, on a transparent background (grab() would
// show the parent's background where the control paints nothing).
QImage Shot(QWidget* AWidget);

// Lets pending repaints happen.
void Settle();

// Distinct, easy to tell apart theme colours: every slot its own value.
void SetTestColors();

// Sends Qt's enter or leave event, as the window system would.
void SendEnter(QWidget* AWidget);
void SendLeave(QWidget* AWidget);
