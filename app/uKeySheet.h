#pragma once
// A sheet of all keys, over the window; any of its own keys or Escape
// closes it.

#include <QDialog>

class TKeySheet : public QDialog {
  Q_OBJECT

 public:
  explicit TKeySheet(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
