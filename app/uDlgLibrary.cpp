/*
 * Edits a list of library folders in a dialog. Each row shows a name fit for display, while its
 * item keeps the folder's full name under Qt::UserRole, and Folders reads those kept names back in
 * list order. Adding goes through the replaceable ChooseFolder, whose result is made absolute and
 * cleaned; a folder already listed is selected instead of added again. Removing works on the
 * current row, from the button or the Delete key, and UpdateButtons keeps Remove enabled only
 * while a row is current. OK and Cancel only accept or reject, so the caller reads Folders
 * afterwards.
 */
#include "app/uDlgLibrary.h"

#include "settings/uFMXUtils.h"
#include "units/uNativePath.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TDlgLibrary::TDlgLibrary(const QStringList& AFolders, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgLibrary"));
  setWindowTitle(QStringLiteral("Library Folders"));
  resize(520, 320);
  auto* lay = new QVBoxLayout(this);
  auto* about = new QLabel(QStringLiteral("The videos in these folders and their subfolders are searched when the "
                                          "search box is in library scope (Ctrl+Shift+F)."),
                           this);
  about->setWordWrap(true);
  lay->addWidget(about);
  lbFolders = new QListWidget(this);
  lbFolders->setObjectName(QStringLiteral("lbFolders"));
  for (const QString& folder : AFolders) AddItem(folder);
  // With no folders there is no row 0, so nothing becomes current and Remove starts disabled.
  lbFolders->setCurrentRow(0);
  lbFolders->installEventFilter(this);
  lay->addWidget(lbFolders, 1);

  auto* row = new QHBoxLayout;
  btAdd = new QPushButton(QStringLiteral("&Add Folder..."), this);
  btRemove = new QPushButton(QStringLiteral("&Remove"), this);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btOK->setDefault(true);
  row->addWidget(btAdd);
  row->addWidget(btRemove);
  row->addStretch(1);
  row->addWidget(btOK);
  row->addWidget(btCancel);
  lay->addLayout(row);
  connect(btAdd, &QPushButton::clicked, this, &TDlgLibrary::AddFolder);
  connect(btRemove, &QPushButton::clicked, this, &TDlgLibrary::RemoveFolder);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lbFolders, &QListWidget::currentRowChanged, this, &TDlgLibrary::UpdateButtons);
  // Called once here because setCurrentRow above ran before the currentRowChanged connection
  // existed.
  UpdateButtons();

  // A caller may replace this, for example to add folders without a dialog; AddFolder treats an
  // empty function the same as a declined choice.
  ChooseFolder = [this] {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Add a Library Folder"), QDir::homePath(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  };
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(BackColor1));
  pal.setColor(QPalette::WindowText, QColor::fromRgba(ForeColor0));
  setPalette(pal);
}

QStringList TDlgLibrary::Folders() const {
  QStringList folders;
  for (int i = 0; i < lbFolders->count(); ++i) folders << lbFolders->item(i)->data(Qt::UserRole).toString();
  return folders;
}

void TDlgLibrary::AddItem(const QString& AFolder) {
  // Shown with replacement characters, kept with the bytes of its name.
  auto* item = new QListWidgetItem(ShownPathName(QDir::toNativeSeparators(AFolder)), lbFolders);
  // Folders and the duplicate check in AddFolder read this role, never the shown text.
  item->setData(Qt::UserRole, AFolder);
}

void TDlgLibrary::AddFolder() {
  const QString chosen = ChooseFolder ? ChooseFolder() : QString();
  if (chosen.isEmpty()) return;
  // The dialog names a folder that is not text with replacement characters.
  const QString folder = NativePathFromShown(QDir::cleanPath(QDir(chosen).absolutePath()));
  // A folder already there is picked rather than listed twice.
  for (int i = 0; i < lbFolders->count(); ++i) {
    if (lbFolders->item(i)->data(Qt::UserRole).toString() == folder) {
      lbFolders->setCurrentRow(i);
      return;
    }
  }
  AddItem(folder);
  lbFolders->setCurrentRow(lbFolders->count() - 1);
}

void TDlgLibrary::RemoveFolder() {
  const int row = lbFolders->currentRow();
  if (row < 0) return;
  delete lbFolders->takeItem(row);
  // The row after the removed one becomes current, or the last row when the end was removed. With
  // three rows, removing row 2 makes row 1 current; removing the only row gives -1, so nothing is
  // current.
  lbFolders->setCurrentRow(std::min(row, lbFolders->count() - 1));
  UpdateButtons();
}

void TDlgLibrary::UpdateButtons() { btRemove->setEnabled(lbFolders->currentRow() >= 0); }

bool TDlgLibrary::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbFolders && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveFolder();
    // Returning true consumes the Delete key, so the list does not also handle it.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
