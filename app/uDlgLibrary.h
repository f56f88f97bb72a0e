#pragma once
// The library's folders: the list the user adds to and removes from. Every
// video in them and their subfolders is searched in library scope.

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

class TDlgLibrary : public QDialog {
  Q_OBJECT

 public:
  explicit TDlgLibrary(const QStringList& AFolders, QWidget* parent = nullptr);

  QStringList Folders() const;
  // Asks for a folder to add; empty when the user declined. A folder
  // dialog unless replaced.
  std::function<QString()> ChooseFolder;

  QListWidget* lbFolders = nullptr;
  QPushButton* btAdd = nullptr;
  QPushButton* btRemove = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btCancel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddFolder();
  void RemoveFolder();
  void UpdateButtons();
  void AddItem(const QString& AFolder);
};
