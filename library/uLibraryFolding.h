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
#include <cstring>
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

// Copies size bytes (apart) in line: the pieces of an entry's text are
// short, and a call to memcpy for each costs more than the copy.
inline void CopyLibraryBytes(char* out, const char* from, size_t size) {
  if (size >= 16) {
    for (size_t at = 0; at + 16 < size; at += 16) std::memcpy(out + at, from + at, 16);
    std::memcpy(out + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + size - 8, &tail, 8);
  } else if (size >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + size - 4, &tail, 4);
  } else if (size > 0) {
    out[0] = from[0];
    out[size / 2] = from[size / 2];
    out[size - 1] = from[size - 1];
  }
}

// The text an entry's folded text and patch were made of, a piece at a
// time: onPiece is called with each in order, pieces of the folded text
// and of the patch (each whole characters). False when the patch does not
// fit the text (damage).
template <typename F>
bool ForEachLibraryPiece(std::string_view folded, QByteArrayView patch, F&& onPiece) {
  const char* at = patch.data();
  const char* const end = at + patch.size();
  size_t done = 0;
  while (at < end) {
    uint64_t step = 0;
    if (!GetLibraryNumber(at, end, step) || (step >> 1) > folded.size() - done) return false;
    if (step >> 1) onPiece(QByteArrayView(folded.data() + done, qsizetype(step >> 1)));
    done += size_t(step >> 1);
    if (!(step & 1)) {
      if (done == folded.size()) return false;
      const char upper = char(folded[done++] - 32);
      onPiece(QByteArrayView(&upper, 1));
      continue;
    }
    uint64_t foldedSize = 0, size = 0;
    if (!GetLibraryNumber(at, end, foldedSize) || !GetLibraryNumber(at, end, size) || foldedSize > folded.size() - done ||
        size > uint64_t(end - at))
      return false;
    if (size) onPiece(QByteArrayView(at, qsizetype(size)));
    at += size;
    done += size_t(foldedSize);
  }
  if (done < folded.size()) onPiece(QByteArrayView(folded.data() + done, qsizetype(folded.size() - done)));
  return true;
}

// The same text written at out (never more bytes than the folded text and
// patch together); returns its end, or null when the patch does not fit.
char* RestoreLibraryText(char* out, std::string_view folded, QByteArrayView patch);
