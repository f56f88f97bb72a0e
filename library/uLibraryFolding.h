// Folding the library's entries as UTF-8, fast: the database keeps the
// folded text, with what restores the text as it was, and the index is made
// of it. The result is FoldText's, in UTF-8: plain ASCII is lowered in
// place, another character of the Basic Multilingual Plane is looked up once
// folded alone, and an entry with a character whose folding depends on the
// one before it (a combining mark), or one beyond that plane, is folded
// whole by FoldText.
#pragma once

#include "library/uLibraryEntry.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TLibraryFolder {
public:
  // The entries folded, one after the other, each followed by
  // LibraryEntrySeparator (any separator in an entry made a space).
  void Fold(const std::vector<TLibraryEntry>& entries);
  // The same an entry at a time: Clear starts again, Add folds one more.
  // With patch, Add appends to it what makes the text as it was out of its
  // folded text (RestoreLibraryText).
  void Clear();
  void Add(QByteArrayView text, std::string* patch = nullptr);
  std::string_view Text() const { return {FText.data(), FSize}; }
  // Where each entry's folded text begins in Text.
  const std::vector<size_t>& Starts() const { return FStarts; }
  // Text as the index takes it: without the last separator.
  QByteArrayView Indexed() const { return QByteArrayView(FText.data(), qsizetype(FSize)).chopped(FSize == 0 ? 0 : 1); }

private:
  // Folds text at the end of FText, which has room for twice its size.
  void Entry(QByteArrayView text);
  void Upper(size_t at);
  void Replace(size_t at, size_t foldedSize, QByteArrayView original);
  std::string FText;  // room for the folded text, kept from run to run
  size_t FSize = 0;   // of the folded text in it
  std::vector<size_t> FStarts;
  std::string* FPatch = nullptr;  // of the entry being folded, when wanted
  size_t FPatched = 0;            // where in its folded text the patch has got to
};

// Numbers as the runs keep them, seven bits a byte, the lowest first.
void PutLibraryNumber(std::string& out, uint64_t value);
// Reads one at at, moving it on; false when the bytes end first.
bool GetLongLibraryNumber(const char*& at, const char* end, uint64_t& value);
// Those of one and two bytes (nearly all) read here, in line.
inline bool GetLibraryNumber(const char*& at, const char* end, uint64_t& value) {
  if (at < end && static_cast<unsigned char>(*at) < 0x80) {
    value = static_cast<unsigned char>(*at++);
    return true;
  }
  if (end - at >= 2 && static_cast<unsigned char>(at[1]) < 0x80) {
    value = (static_cast<unsigned char>(at[0]) & 0x7Fu) | uint64_t(static_cast<unsigned char>(at[1])) << 7;
    at += 2;
    return true;
  }
  return GetLongLibraryNumber(at, end, value);
}

// Writes at out the text an entry's folded text and patch were made of
// (never more bytes than both together); returns its end, or null when the
// patch does not fit the text (damage).
char* RestoreLibraryText(char* out, std::string_view folded, QByteArrayView patch);
