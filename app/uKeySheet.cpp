/*
 * Builds a dialog from the shared key table in two pairs of columns, each with bold right-aligned
 * keys beside their description, and a dimmed hint under both pairs. The keys bound to the sheet's
 * own action close it.
 */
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
  // Two columns of keys, so that the sheet fits a small screen.
  const auto& table = KeyTable();
  // Rounds up, so the left pair takes the odd entry: the 49 entries give 25 rows, entries 0 to 24
  // on the left and 25 to 48 on the right.
  const int rows = static_cast<int>(table.size() + 1) / 2;
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const TKeyEntry& e = table[static_cast<size_t>(i)];
    const int column = i < rows ? 0 : 2;
    auto* keys = new QLabel(e.KeysText, this);
    QFont bold = keys->font();
    bold.setBold(true);
    keys->setFont(bold);
    // i % rows starts the right pair over at row 0, so entry 25 lands on row 0 of columns 2 and 3.
    grid->addWidget(keys, i % rows, column, Qt::AlignRight);
    grid->addWidget(new QLabel(e.Text, this), i % rows, column + 1);
  }
  grid->setColumnMinimumWidth(1, 280);
  // Lines of its own: a wrapped label would not get the height it needs.
  auto* hint = new QLabel(QStringLiteral("The search box keeps the keys it needs while it holds the focus;\n"
                                         "F3, Shift+F3, Ctrl+F, Ctrl+Shift+F, Ctrl+O, F1 and Escape work there too.\n"
                                         "In library scope Up and Down pick a hit and Enter opens it."),
                          this);
  QPalette dim = hint->palette();
  dim.setColor(QPalette::WindowText, QColor::fromRgba(ForeColor2));
  hint->setPalette(dim);
  // Row "rows" is the first row under the table; spanning all four columns, the hint runs under
  // both pairs.
  grid->addWidget(hint, rows, 0, 1, 4);
}

void TKeySheet::keyPressEvent(QKeyEvent* event) {
  const QKeySequence pressed(event->keyCombination());
  // Any key bound to the sheet's action (F1 or ? in the table) accepts the dialog; every other key
  // goes to QDialog, whose Escape rejects it.
  for (const QKeySequence& k : KeyEntry(TKeyAction::KeySheet).Keys)
    if (k == pressed) {
      accept();
      return;
    }
  QDialog::keyPressEvent(event);  // Escape closes
}
