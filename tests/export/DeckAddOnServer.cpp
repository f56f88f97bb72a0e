/*
 * Answers add-on API calls sent as JSON over HTTP to a localhost port that the system picks, and
 * keeps what those calls change in its public fields so tests can read it afterwards. The
 * constructor connects each accepted socket's readyRead to Serve. Serve gathers the bytes until
 * the headers and the Content-Length body are all there, records the action, passes calls marked
 * version 6 to Answer, writes a single reply and closes the connection. Answer changes Decks,
 * Models, Media and Notes. Like any Qt socket code, it answers only while the thread that owns the
 * object is running its event loop.
 */
#include "DeckAddOnServer.h"

#include <QJsonDocument>
#include <QTcpSocket>

TDeckAddOnServer::TDeckAddOnServer() {
  // Port 0 asks the system for any free port, and Port() reads back the port it chose.
  FServer.listen(QHostAddress::LocalHost, 0);
  connect(&FServer, &QTcpServer::newConnection, this, [this] {
    // A single newConnection signal can announce several sockets, so the loop takes all pending
    // connections.
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

void TDeckAddOnServer::Serve(QTcpSocket* socket) {
  // A request can arrive over several reads. The bytes received so far are kept on the socket's
  // own property, so each connection has a separate buffer.
  QByteArray request = socket->property("request").toByteArray() + socket->readAll();
  socket->setProperty("request", request);
  const qsizetype headerEnd = request.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;
  qsizetype length = 0;
  // The header name is matched in any letter case, and mid(15) skips the 15 characters of
  // "content-length:". A request with no such header is treated as having an empty body.
  for (const QByteArray& line : request.left(headerEnd).split('\n'))
    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
  // The call waits for the whole body: if the headers end at byte 100 and the length is 20, it
  // needs 124 bytes before it goes on.
  if (request.size() < headerEnd + 4 + length) return;
  const QJsonObject call = QJsonDocument::fromJson(request.mid(headerEnd + 4, length)).object();
  const QString action = call.value(QLatin1String("action")).toString();
  Actions << action;
  QString error;
  // A call with any other version is still recorded in Actions but gets a null result.
  QJsonValue result = call.value(QLatin1String("version")).toInt() == 6
                          ? Answer(action, call.value(QLatin1String("params")).toObject(), error)
                          : QJsonValue();
  // The error is set after Answer has run, so the failing action still changes the stored state.
  if (action == FailingAction) error = QStringLiteral("collection is not available");
  const QByteArray body = QJsonDocument(QJsonObject{{"result", error.isEmpty() ? result : QJsonValue()},
                                                    {"error", error.isEmpty() ? QJsonValue() : QJsonValue(error)}})
                              .toJson(QJsonDocument::Compact);
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
  // Every connection carries one request and one reply.
  socket->disconnectFromHost();
}

QJsonValue TDeckAddOnServer::Answer(const QString& action, const QJsonObject& params, QString& error) {
  if (action == QLatin1String("version")) return 6;
  if (action == QLatin1String("createDeck")) {
    // A deck that is created again is not added a second time, and the reply is still 1.
    if (!Decks.contains(params.value(QLatin1String("deck")).toString())) Decks << params.value(QLatin1String("deck")).toString();
    return 1;
  }
  if (action == QLatin1String("modelNames")) return QJsonArray::fromStringList(Models);
  if (action == QLatin1String("createModel")) {
    // Names are appended even if they are already present.
    Models << params.value(QLatin1String("modelName")).toString();
    return QJsonObject{};
  }
  if (action == QLatin1String("storeMediaFile")) {
    const QString name = params.value(QLatin1String("filename")).toString();
    Media.insert(name, QByteArray::fromBase64(params.value(QLatin1String("data")).toString().toLatin1()));
    return name;
  }
  if (action == QLatin1String("findNotes")) {
    // Only the query the program sends: a note type and a piece of the Audio field.
    const QString query = params.value(QLatin1String("query")).toString();
    // For a query ending in Audio:*abc*, the piece is abc. An empty piece matches no note.
    const QString piece = query.section(QLatin1String("Audio:*"), 1).section(u'*', 0, 0);
    QJsonArray ids;
    for (auto it = Notes.begin(); it != Notes.end(); ++it)
      if (!piece.isEmpty() && it->value(QLatin1String("fields")).toObject().value(QLatin1String("Audio")).toString().contains(piece))
        ids.append(it.key());
    return ids;
  }
  if (action == QLatin1String("addNote")) {
    const QJsonObject note = params.value(QLatin1String("note")).toObject();
    if (!Models.contains(note.value(QLatin1String("modelName")).toString()) ||
        !Decks.contains(note.value(QLatin1String("deckName")).toString())) {
      error = QStringLiteral("model or deck was not found");
      return {};
    }
    // The id is pre-incremented, so the first note gets 1'500'000'000'001.
    Notes.insert(++FNextId, note);
    return FNextId;
  }
  if (action == QLatin1String("updateNoteFields")) {
    const QJsonObject note = params.value(QLatin1String("note")).toObject();
    // JSON numbers arrive as doubles, which hold ids of this size exactly.
    const qint64 id = qint64(note.value(QLatin1String("id")).toDouble());
    if (!Notes.contains(id)) {
      error = QStringLiteral("note was not found");
      return {};
    }
    // The whole fields object is replaced, while deckName and modelName are kept.
    Notes[id].insert(QStringLiteral("fields"), note.value(QLatin1String("fields")));
    return {};
  }
  error = QStringLiteral("unsupported action");
  return {};
}
