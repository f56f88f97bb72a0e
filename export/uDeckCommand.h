// quennel --search TEXT [PATH...] --export-apkg DECK.apkg: every hit of the
// library search becomes a note of the deck file. Runs without a display.
#pragma once

#include "library/uLibrarySearchCommand.h"

#include <QString>

#include <cstdint>

// 0 when notes were written, 1 when nothing matched, 2 on an error (said in
// one line on standard error).
int RunDeckExportCommand(TLibrarySearchOptions search, const QString& deckPath, int64_t paddingMs = 250);
