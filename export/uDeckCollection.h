// The deck's collection: an SQLite file in the classic flash-card schema (col
// with the note types and decks as JSON, notes, cards, revlog, graves), with
// one note type, "Quennel line", of one card a note.
#pragma once

#include "export/uDeckNote.h"

#include <QString>

#include <cstdint>
#include <vector>

inline constexpr const char* DeckModelName = "Quennel line";

// Adds the notes to the collection in FILE (an empty or missing file becomes
// a new collection), under the deck DECKNAME, creating the note type and
// the deck where the collection lacks them; a note whose id is there is
// replaced, its card keeping its place. One transaction: all or nothing.
// Throws std::runtime_error saying what failed.
void AddDeckNotes(const QString& file, const QString& deckName, const std::vector<TDeckNote>& notes);

// The deck's id for its name: the same name, the same deck.
int64_t DeckIdFor(const QString& deckName);
// The note type's fixed id.
int64_t DeckModelId();
// The note type's card as HTML templates and style, shared with the add-on API.
QString DeckFrontTemplate();
QString DeckBackTemplate();
QString DeckCardCss();
