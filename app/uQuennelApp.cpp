/*
 * Catches whatever an event handler throws during delivery and hands it to ReportCurrentException,
 * which rethrows it so its type decides between no message, the exception's own message and a
 * generic one.
 */
#include "app/uQuennelApp.h"

#include "app/uCloseOnSignal.h"

#include "player/uFMXMfPlayerClass.h"

#include <QMessageBox>

#include <exception>

TQuennelApp::TQuennelApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Quennel"));
  new TCloseOnSignal(this);
}

bool TQuennelApp::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportCurrentException();
    return false;
  }
}

void ReportCurrentException() {
  QString text;
  try {
    // Rethrowing the exception in flight lets the catch clauses below sort it by type; with none
    // in flight, std::terminate is called.
    throw;
  } catch (const ESilentAbort&) {
    return;
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    text = QStringLiteral("An unknown error occurred.");
  }
  QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Quennel"), text,
                        QMessageBox::Close, QMessageBox::Close);
}
