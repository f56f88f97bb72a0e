#pragma once
// Reading a deck file back the way a flash-card program imports it: the
// zip's entries, the media map, and the notes of its collection.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct TReadNote {
  int64_t Id = 0;
  QString Guid;
  QStringList Fields;
  int64_t CardDeck = 0;  // the deck of its card; 0 when it has none
};

struct TReadDeck {
  QStringList Entries;             // the zip's entry names, in order
  QMap<QString, QString> Media;    // number -> name
  QMap<QString, QByteArray> Files; // media name -> bytes
  std::vector<TReadNote> Notes;    // by id
  QString Models, Decks;           // the col row's JSON
};

// Fails the current test (and returns what it could read) when the file is no deck.
TReadDeck ReadDeck(const QString& path);
