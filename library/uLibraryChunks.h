// The entries of a video as the database keeps them: runs of
// LibraryChunkEntries entries in start order, one row each, its id the id
// of its first entry. A row is one blob: the size of the folded texts of
// its entries, those texts (uLibraryFolding.h) one after the other, each
// followed by LibraryEntrySeparator, then per entry its start (after the
// previous one's), its length, the size of its folded text and its patch,
// which makes the text as it was out of the folded one. The text is kept
// once: a query looks for its words in the folded texts as they lie in the
// file, and restores only the entries it hands out.
#pragma once

#include "library/uLibraryEntry.h"
#include "library/uLibraryFolding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Makes runs, an entry at a time.
class TLibraryChunkWriter {
public:
  // text: UTF-8, its lines joined by a line feed.
  void Add(int64_t startMs, int64_t endMs, QByteArrayView text);
  bool isEmpty() const { return FItems.empty(); }
  // The folded texts of the run so far, each followed by the separator:
  // what the index is made of.
  std::string_view Folded() const { return FFolder.Text(); }
  // The run as stored; the next Add starts another.
  QByteArray Take();

private:
  struct TItem {
    int64_t StartMs, EndMs;
    size_t PatchEnd;
  };
  TLibraryFolder FFolder;
  std::string FPatches;  // of every entry, one after the other
  std::vector<TItem> FItems;
  std::string FCheck;  // room for the text restored, to check the patch
};

// One run as stored, read in place: the blob must outlive what is read of
// it. A blob that does not read to its end is damage: Read raises a
// TLibraryError that says so, as does Entry for a patch that does not fit.
class TLibraryChunk {
public:
  void Read(QByteArrayView blob);
  size_t size() const { return FItems.size(); }
  // The folded texts, each followed by LibraryEntrySeparator.
  std::string_view Folded() const { return FFolded; }
  // Where each entry's folded text begins in Folded.
  const std::vector<size_t>& Starts() const { return FStarts; }
  // Entry i, its text restored unless not isRestored (its folded text and
  // patch are given either way); valid until the next call.
  TLibraryEntry Entry(size_t i, bool isRestored = true);

private:
  struct TItem {
    int64_t StartMs, EndMs;
    QByteArrayView Patch;
  };
  std::string_view FFolded;
  std::vector<size_t> FStarts;
  std::vector<TItem> FItems;
  std::string FText;  // room for the text restored
};

// An entry's text as it was stored, a leading U+FEFF kept.
QString LibraryEntryText(QByteArrayView utf8);
