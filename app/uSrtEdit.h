#pragma once
// The search box of the search row.

#include <QLineEdit>

class TSrtEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TSrtEdit(QWidget* parent = nullptr);

 signals:
  // Enter went down in the box. Not on its release, which may belong to a
  // press that closed a dialog, nor on auto-repeat while it is held.
  void EnterPressed();
  // Up (-1) or Down (1): a line edit has no use for them.
  void StepPressed(int ADirection);

 protected:
  bool event(QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
};
