// The index's tokenizer. A row of the index is the folded text of a run of
// entries; its tokens are every distinct piece of one, two and three
// characters that lies within one line of one entry. A text of three characters or more
// can only occur in a row that holds all its three-character pieces, a
// shorter one only in a row that holds it whole: the index finds the rows
// that may match, and the caller checks them.
#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// Makes "quennel_grams" known to this connection.
void RegisterLibraryGrams(sqlite3* db);

// The pieces a row must hold to contain folded, for a MATCH expression
// (empty when folded is empty).
QString LibraryGramQuery(const QString& folded);
