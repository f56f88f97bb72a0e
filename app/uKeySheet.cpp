#include "app/uKeySheet.h"

#include "app/uKeyTable.h"
#include "settings/uFMXUtils.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

TKeySheet::TKeySheet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KeySheet"));
  setWindowTitle(QStringLiteral("Keys"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(BackColor1));
  pal.setColor(QPalette::WindowText, QColor::fromRgba(ForeColor0));
  setPalette(pal);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(20, 16, 20, 16);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(6);
  int row = 0;
  for (const TKeyEntry& e : KeyTable()) {
    auto* keys = new QLabel(e.KeysText, this);
    QFont bold = keys->font();
    bold.setBold(true);
    keys->setFont(bold);
    grid->addWidget(keys, row, 0, Qt::AlignRight);
    grid->addWidget(new QLabel(e.Text, this), row, 1);
    ++row;
  }
  auto* hint = new QLabel(QStringLiteral("The search box keeps the keys it needs while it holds the focus; F3, Shift+F3, Ctrl+F, Ctrl+O, F1 and Escape work there too."), this);
  hint->setWordWrap(true);
  QPalette dim = hint->palette();
  dim.setColor(QPalette::WindowText, QColor::fromRgba(ForeColor2));
  hint->setPalette(dim);
  grid->addWidget(hint, row, 0, 1, 2);
}

void TKeySheet::keyPressEvent(QKeyEvent* event) {
  const QKeySequence pressed(event->keyCombination());
  for (const QKeySequence& k : KeyEntry(TKeyAction::KeySheet).Keys)
    if (k == pressed) {
      accept();
      return;
    }
  QDialog::keyPressEvent(event);  // Escape closes
}
