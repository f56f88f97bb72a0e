/*
 * Talks to the flash-card add-on by sending each action as one HTTP POST over a new TCP connection
 * to the loopback address, and throws std::runtime_error on every failure. Post sends the bytes
 * and reads the reply until the announced length has arrived or the peer closes. Call wraps an
 * action in the versioned JSON envelope, gives the "version" probe a shorter wait, and unwraps
 * "result" or turns "error" into a throw. isAvailable turns any such throw, or a protocol too old,
 * into false. AddNotes makes sure the deck and note type exist, then uploads each note's media and
 * updates the matching note or adds a new one.
 */
#include "export/uAnkiConnect.h"

#include "export/uDeckCollection.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <stdexcept>

namespace {

// The protocol version our actions are written for.
constexpr int ApiVersion = 6;
// What "is it there" waits at most: a local listener answers at once.
constexpr int ProbeTimeoutMs = 1500;

// Every failure in this file leaves through this throw; isAvailable is the only place here that
// catches it.
[[noreturn]] void Fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// An Anki search term that matches the text literally.
QString Literal(QString text) {
  // The backslash comes first in the list: escaped after the others, it would double the
  // backslashes just added for them. "a_b" becomes "a\_b".
  for (const char* special : {"\\", "\"", "*", "_", ":", "(", ")"})
    text.replace(QLatin1String(special), QLatin1Char('\\') + QLatin1String(special));
  return text;
}

}  // namespace

TAnkiConnect::TAnkiConnect(quint16 port, int timeoutMs) : FPort(port), FTimeoutMs(timeoutMs) {}

QByteArray TAnkiConnect::Post(const QByteArray& body, int timeoutMs) {
  // One deadline covers the connect and the whole read, so a reply that trickles in still ends
  // within timeoutMs.
  QDeadlineTimer deadline(timeoutMs);
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, FPort);
  if (!socket.waitForConnected(int(deadline.remainingTime())))
    Fail(QStringLiteral("the deck add-on does not answer on port %1: %2").arg(FPort).arg(socket.errorString()));
  const QByteArray request = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(FPort) +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
  socket.write(request);
  QByteArray response;
  qsizetype headerEnd = -1;
  qsizetype length = -1;
  for (;;) {
    // The header end is searched for only until found; Content-Length is matched in any case, and
    // mid(15) skips the 15 characters of "content-length:".
    if (headerEnd < 0 && (headerEnd = response.indexOf("\r\n\r\n")) >= 0) {
      for (const QByteArray& line : response.left(headerEnd).split('\n'))
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    }
    // Done once the header, the 4 separator bytes and the body are in: with headerEnd 100 and
    // length 20, at 124 bytes.
    if (headerEnd >= 0 && length >= 0 && response.size() >= headerEnd + 4 + length) break;
    // A spent deadline waits 0 ms rather than a negative time.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
      // Without a Content-Length the body ends where the peer closes the connection, as long as
      // the header has come.
      if (socket.state() == QAbstractSocket::UnconnectedState && headerEnd >= 0) break;  // closed: the body is the rest
      Fail(QStringLiteral("the deck add-on did not answer in time"));
    }
    response += socket.readAll();
  }
  // The status code sits at bytes 9 to 11 of "HTTP/1.1 200 OK"; the error shows only the reply's
  // first line.
  if (!response.startsWith("HTTP/1.") || response.mid(9, 3) != "200")
    Fail(QStringLiteral("the deck add-on answered: %1").arg(QString::fromUtf8(response.left(response.indexOf('\r')))));
  // A length of -1 takes everything after the header.
  return response.mid(headerEnd + 4, length >= 0 ? length : -1);
}

QJsonValue TAnkiConnect::Call(const QString& action, const QJsonObject& params) {
  QJsonObject request{{"action", action}, {"version", ApiVersion}};
  if (!params.isEmpty()) request.insert(QStringLiteral("params"), params);
  const QByteArray body = Post(QJsonDocument(request).toJson(QJsonDocument::Compact),
                               action == QLatin1String("version") ? std::min(FTimeoutMs, ProbeTimeoutMs) : FTimeoutMs);
  QJsonParseError parse{};
  const QJsonDocument answer = QJsonDocument::fromJson(body, &parse);
  if (parse.error != QJsonParseError::NoError) Fail(QStringLiteral("the deck add-on's answer is not JSON"));
  const QJsonObject object = answer.object();
  // Before protocol 5 the answer was the bare result.
  if (!answer.isObject() || !object.contains(QLatin1String("error"))) return answer.isObject() ? QJsonValue(object) : QJsonValue(answer.array());
  if (!object.value(QLatin1String("error")).isNull())
    Fail(QStringLiteral("the deck add-on says: %1 (%2)").arg(object.value(QLatin1String("error")).toString(), action));
  return object.value(QLatin1String("result"));
}

bool TAnkiConnect::isAvailable() {
  try {
    // A reply that is not a number reads as 0, so it counts as unavailable too.
    return Call(QStringLiteral("version")).toInt() >= ApiVersion;
  } catch (const std::runtime_error&) {
    return false;
  }
}

void TAnkiConnect::PrepareDeck(const QString& deckName) {
  Call(QStringLiteral("createDeck"), {{"deck", deckName}});
  // The note type is made only when its name is missing; one already there is kept as it is,
  // whatever its fields.
  if (Call(QStringLiteral("modelNames")).toArray().contains(QLatin1String(DeckModelName))) return;
  QJsonArray fields;
  for (const char* name : DeckFieldNames) fields.append(QLatin1String(name));
  const QJsonObject card{{"Name", "Card 1"}, {"Front", DeckFrontTemplate()}, {"Back", DeckBackTemplate()}};
  Call(QStringLiteral("createModel"), {{"modelName", DeckModelName},
                                       {"inOrderFields", fields},
                                       {"css", DeckCardCss()},
                                       {"isCloze", false},
                                       {"cardTemplates", QJsonArray{card}}});
}

void TAnkiConnect::AddNotes(const QString& deckName, const std::vector<TDeckNote>& notes) {
  PrepareDeck(deckName);
  for (const TDeckNote& note : notes) {
    // A file that cannot be read throws before its note is searched for or added.
    for (const QString& path : {note.AudioFile, note.PictureFile}) {
      if (path.isEmpty()) continue;
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) Fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
      Call(QStringLiteral("storeMediaFile"),
           {{"filename", QFileInfo(path).fileName()}, {"data", QString::fromLatin1(file.readAll().toBase64())}});
    }
    const QStringList values = DeckNoteFields(note);
    QJsonObject fields;
    // DeckNoteFields must give at least DeckFieldCount values.
    for (int i = 0; i < DeckFieldCount; ++i) fields.insert(QLatin1String(DeckFieldNames[i]), values[i]);
    // The line's media names are its own: they find its note.
    const QString query = QStringLiteral("\"note:%1\" \"Audio:*%2*\"").arg(Literal(QLatin1String(DeckModelName)),
                                                                           Literal(note.Key.MediaStem));
    // A note without audio is never searched for, so it is always added as a new note.
    const QJsonArray found = note.AudioFile.isEmpty() ? QJsonArray()
                                                      : Call(QStringLiteral("findNotes"), {{"query", query}}).toArray();
    if (!found.isEmpty()) {
      // Only the first note found is updated.
      Call(QStringLiteral("updateNoteFields"), {{"note", QJsonObject{{"id", found.first()}, {"fields", fields}}}});
      continue;
    }
    Call(QStringLiteral("addNote"),
         {{"note", QJsonObject{{"deckName", deckName},
                               {"modelName", DeckModelName},
                               {"fields", fields},
                               {"tags", QJsonArray{"quennel"}},
                               // Two lines may say the same words: both are wanted.
                               {"options", QJsonObject{{"allowDuplicate", true}}}}}});
  }
}
