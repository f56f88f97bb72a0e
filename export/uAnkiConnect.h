// The flash-card program's local add-on API: JSON actions posted over HTTP
// to 127.0.0.1:8765. Blocking calls with timeouts, for a worker thread (or
// the command line); no event loop needed.
#pragma once

#include "export/uDeckNote.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <vector>

inline constexpr quint16 AnkiConnectPort = 8765;

class TAnkiConnect {
public:
  explicit TAnkiConnect(quint16 port = AnkiConnectPort, int timeoutMs = 5000);

  // Whether the API answers, quickly: nothing listening fails at once.
  bool isAvailable();

  // Adds the notes to the deck (made when missing) with the note type (made
  // when missing), their media files first. A note of the same line that is
  // there already (its media names say so) gets its fields written again
  // instead of a second note. Throws std::runtime_error.
  void AddNotes(const QString& deckName, const std::vector<TDeckNote>& notes);

  // One action; its "result", or a std::runtime_error with its "error".
  QJsonValue Call(const QString& action, const QJsonObject& params = {});

private:
  QByteArray Post(const QByteArray& body, int timeoutMs);
  void PrepareDeck(const QString& deckName);
  quint16 FPort;
  int FTimeoutMs;
};
