// The entries of a video as the database keeps them: runs of
// LibraryChunkEntries entries in start order, one row each, its id the id
// of its first entry. A row is one blob: per entry its start (after the
// previous one's), its length, and its text in UTF-8. The index is made of
// the same runs, folded (uLibraryFolding.h); the folded text itself is not
// kept: it is made again from the blob whenever it is needed.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

struct TLibraryEntry {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  QByteArrayView Text;  // UTF-8, its lines joined by a line feed; inside the blob
};

// Appends an entry to a run; previousStartMs is the start of the entry
// before it in the run (0 for the first).
void AppendLibraryEntry(QByteArray& chunk, int64_t previousStartMs, int64_t startMs, int64_t endMs,
                        QByteArrayView text);

// Reads the entries of a run in order. A blob that does not read to its end
// is damage, and raises a TLibraryError that says so.
class TLibraryChunkReader {
public:
  explicit TLibraryChunkReader(QByteArrayView chunk) : FAt(chunk.data()), FEnd(chunk.data() + chunk.size()) {}
  bool Next(TLibraryEntry& entry);

private:
  uint64_t Number();
  const char* FAt;
  const char* FEnd;
  int64_t FStart = 0;
};

// An entry's text as it was stored, a leading U+FEFF kept.
QString LibraryEntryText(QByteArrayView utf8);

// Every entry of a run, in order; raises as TLibraryChunkReader.
std::vector<TLibraryEntry> ReadLibraryChunk(QByteArrayView chunk);
void ReadLibraryChunk(QByteArrayView chunk, std::vector<TLibraryEntry>& entries);

