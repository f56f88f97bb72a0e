// Folding the library's entries as UTF-8, fast: the index is made of it and
// every run a query reads is folded again. The result is FoldText's, in
// UTF-8: plain ASCII is lowered in place, another character of the Basic
// Multilingual Plane is looked up once folded alone, and an entry with a
// character whose folding depends on the one before it (a combining mark),
// or one beyond that plane, is folded whole by FoldText.
#pragma once

#include "library/uLibraryChunks.h"

#include <QByteArray>
#include <QByteArrayView>

#include <string>
#include <string_view>
#include <vector>

class TLibraryFolder {
public:
  // The entries folded, one after the other, each followed by
  // LibraryEntrySeparator (any separator in an entry made a space).
  void Fold(const std::vector<TLibraryEntry>& entries);
  std::string_view Text() const { return {FText.data(), FSize}; }
  // Where each entry's folded text begins in Text.
  const std::vector<size_t>& Starts() const { return FStarts; }
  // Text as the index takes it: without the last separator.
  QByteArrayView Indexed() const { return QByteArrayView(FText.data(), qsizetype(FSize)).chopped(FSize == 0 ? 0 : 1); }

private:
  // Folds text at out, returns the end of what it wrote; rest: the room
  // the entries after it need.
  char* Entry(QByteArrayView text, char* out, size_t rest);
  std::string FText;  // room for the folded text, kept from run to run
  size_t FSize = 0;   // of the folded text in it
  std::vector<size_t> FStarts;
};

// The folded text of a run as the index holds it (TLibraryFolder::Indexed).
QByteArray LibraryFoldedChunk(QByteArrayView chunk);
