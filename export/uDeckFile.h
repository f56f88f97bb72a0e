// The deck file (.apkg): a zip of the collection (collection.anki2), the
// media map ("media": {"0": "name.mp3", ...}) and the media files, each
// stored under its number.
#pragma once

#include "export/uDeckNote.h"

#include <QString>

#include <vector>

// Adds the notes and their media files to the deck file PATH, made when it
// is missing or empty. What the file held stays: a note with the same id is
// replaced, and so is a media file of the same name. The new file is written
// beside the old one and renamed over it, so an export cut short (an error,
// a crash, a kill) leaves the old deck whole. A file that is not a deck is
// refused and left alone. Throws std::runtime_error with a message for the user.
void AddToDeckFile(const QString& path, const std::vector<TDeckNote>& notes);

// The deck a file's notes go to: its name without the extension ("Japanese"
// for Japanese.apkg).
QString DeckNameFor(const QString& path);
