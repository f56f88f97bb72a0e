#pragma once
// A stand-in for the flash-card program's add-on API on a local port: it
// speaks the JSON-over-HTTP protocol, keeps the decks, note type, media and
// notes it is given, and records each action. Lives on the test's thread.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTcpServer>

class TDeckAddOnServer : public QObject {
public:
  TDeckAddOnServer();
  quint16 Port() const { return FServer.serverPort(); }

  QStringList Actions;                // every action, in order
  QStringList Decks, Models{"Basic"};
  QHash<QString, QByteArray> Media;   // file name -> bytes
  QHash<qint64, QJsonObject> Notes;   // id -> {"deckName", "modelName", "fields"}
  QString FailingAction;              // answered with an error

private:
  void Serve(QTcpSocket* socket);
  QJsonValue Answer(const QString& action, const QJsonObject& params, QString& error);
  QTcpServer FServer;
  qint64 FNextId = 1'500'000'000'000;
};
