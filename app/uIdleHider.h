#pragma once
// Full-screen manners: while switched on, the given parts of a window hide
// after a while without the mouse moving over it, with the pointer, and come
// back when it moves.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

class QWidget;

class TIdleHider : public QObject {
  Q_OBJECT
 public:
  TIdleHider(QWidget* AWindow, std::vector<QWidget*> AParts, int AIdleMs);

  // Off shows again what it hid.
  void SetOn(bool AOn);
  bool isOn() const { return FisOn; }
  bool isHiding() const { return FisHiding; }

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void Hide();
  void Show();

  QWidget* FWindow;
  std::vector<QPointer<QWidget>> FParts;
  std::vector<QPointer<QWidget>> FHidden;  // what was shown when it hid
  QTimer FTimer;
  bool FisOn = false;
  bool FisHiding = false;
};
