// One line of a video as a flash card: its fields, and the ids that stay the
// same whenever the same line is exported again.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Derived from the video's path and the line's bounds only: exporting the
// line again finds its note (in the file by Id, after an import by Guid) and
// its media files by name.
struct TDeckLineKey {
  int64_t Id = 0;     // note and card id
  QString Guid;       // the note's guid
  QString MediaStem;  // "quennel-<16 hex digits>": the media files' names without extension
};
TDeckLineKey DeckLineKey(const QByteArray& video, int64_t startMs, int64_t endMs);

// "Talk.mp4 00:12:34": what the Source field shows.
QString DeckSource(const QString& video, int64_t startMs);

struct TDeckNote {
  TDeckLineKey Key;
  QString Sentence;     // plain text; lines separated by a line feed
  QString Translation;  // plain text, may be empty
  QString AudioFile;    // a file to take into the deck as the sound; empty: none
  QString PictureFile;  // a file to take into the deck as the picture; empty: none
  QString Source;
};

// The note type's field names, in order.
inline constexpr const char* DeckFieldNames[] = {"Sentence", "Translation", "Audio", "Picture", "Source"};
inline constexpr int DeckFieldCount = 5;

// The fields as the card shows them (HTML): "[sound:NAME]", "<img src=\"NAME\">"
// where NAME is the media file's name in the deck (its file name).
QStringList DeckNoteFields(const TDeckNote& note);
