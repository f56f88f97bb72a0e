// What a regular expression tells of the text it matches: runs of folded
// characters that every match holds (TGramPiece), read off the top level of
// the pattern. A pattern may tell nothing (an alternative at the top level,
// options set inside it, nothing but wildcards): then every entry is read.
#pragma once

#include "library/uLibraryGrams.h"

#include <QString>
#include <QStringList>

#include <vector>

// The pieces every match of pattern (as TSrtRegex compiles it: caseless,
// \w and \d of ASCII only) holds in the folded text, each within one line.
std::vector<TGramPiece> LibraryPatternPieces(const QString& pattern);

// The runs of piece whose every position is one character, at least
// minimum long: texts an entry's folded text must contain.
QStringList LibraryPieceTexts(const TGramPiece& piece, qsizetype minimum = 2);
