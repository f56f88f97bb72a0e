/*
 * TLibraryChunkWriter folds each entry's text and keeps a patch that restores it, checking that
 * the patch gives back the exact bytes. Take then lays the run out as one blob and starts afresh.
 * TLibraryChunk reads such a blob in place, checking every size against the blob's end. It
 * restores an entry's text only when asked, into a buffer it reuses.
 */
#include "library/uLibraryChunks.h"

#include "library/uLibraryDb.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <cstring>

namespace {

// An end before its start (a broken file) is kept as it is: signed.
uint64_t ZigZag(int64_t value) { return (uint64_t(value) << 1) ^ uint64_t(value >> 63); }
// Inverse of ZigZag: 3 gives -2, 4 gives 2, since ZigZag(-2) = 3 and ZigZag(2) = 4.
int64_t UnZigZag(uint64_t value) { return int64_t(value >> 1) ^ -int64_t(value & 1); }

// Carries SQLite's corruption code, so callers can treat it like a damaged database.
[[noreturn]] void Damaged() { throw TLibraryError(SQLITE_CORRUPT, "A run of entries in the library database is damaged"); }

}  // namespace

void TLibraryChunkWriter::Add(int64_t startMs, int64_t endMs, QByteArrayView text) {
  const size_t patchStart = FPatches.size();
  const size_t foldedStart = FFolder.Text().size();
  FFolder.Add(text, &FPatches);
  // Whatever the folding did, the text comes back as it was: a patch that
  // would not give it is replaced by the text itself.
  const std::string_view folded = FFolder.Text().substr(foldedStart, FFolder.Text().size() - foldedStart - 1);
  const QByteArrayView patch(FPatches.data() + patchStart, qsizetype(FPatches.size() - patchStart));
  if (FCheck.size() < folded.size() + size_t(patch.size())) FCheck.resize(folded.size() + size_t(patch.size()));
  const char* const end = RestoreLibraryText(FCheck.data(), folded, patch);
  if (!end || QByteArrayView(FCheck.data(), end - FCheck.data()) != text) {
    // The failed patch is dropped and replaced by the numbers 1, the folded size and the text's
    // size, followed by the text's bytes.
    FPatches.resize(patchStart);
    PutLibraryNumber(FPatches, 1);
    PutLibraryNumber(FPatches, folded.size());
    PutLibraryNumber(FPatches, uint64_t(text.size()));
    FPatches.append(text.data(), size_t(text.size()));
  }
  // PatchEnd is where this entry's patch ends in FPatches; the previous item's PatchEnd, or 0, is
  // where it begins.
  FItems.push_back({startMs, endMs, FPatches.size()});
}

QByteArray TLibraryChunkWriter::Take() {
  std::string run;
  const std::string_view folded = FFolder.Text();
  run.reserve(folded.size() + FPatches.size() + FItems.size() * 8 + 8);
  PutLibraryNumber(run, folded.size());
  run.append(folded);
  int64_t previousStart = 0;
  size_t patchStart = 0;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TItem& item = FItems[i];
    const size_t end = i + 1 < FItems.size() ? FFolder.Starts()[i + 1] : folded.size();
    // Starts are stored as differences: starts 1000 and 2500 are written as ZigZag(1000) and
    // ZigZag(1500); the length is zigzagged, so an end before its start survives.
    PutLibraryNumber(run, ZigZag(item.StartMs - previousStart));
    PutLibraryNumber(run, ZigZag(item.EndMs - item.StartMs));
    // Minus 1 drops the separator; the reader adds it back.
    PutLibraryNumber(run, end - FFolder.Starts()[i] - 1);
    PutLibraryNumber(run, item.PatchEnd - patchStart);
    run.append(FPatches, patchStart, item.PatchEnd - patchStart);
    previousStart = item.StartMs;
    patchStart = item.PatchEnd;
  }
  FFolder.Clear();
  FPatches.clear();
  FItems.clear();
  return QByteArray(run.data(), qsizetype(run.size()));
}

void TLibraryChunk::Read(QByteArrayView blob) {
  const char* at = blob.data();
  const char* const end = at + blob.size();
  uint64_t foldedSize = 0;
  // The folded block must fit within the blob before anything points into it.
  if (!GetLibraryNumber(at, end, foldedSize) || foldedSize > uint64_t(end - at)) Damaged();
  FFolded = std::string_view(at, size_t(foldedSize));
  at += foldedSize;
  FStarts.clear();
  FItems.clear();
  int64_t start = 0;
  size_t folded = 0;
  while (at < end) {
    uint64_t startDelta = 0, length = 0, size = 0, patchSize = 0;
    if (!GetLibraryNumber(at, end, startDelta) || !GetLibraryNumber(at, end, length) ||
        !GetLibraryNumber(at, end, size) || !GetLibraryNumber(at, end, patchSize) ||
        size >= foldedSize - folded || patchSize > uint64_t(end - at))
      Damaged();
    start += UnZigZag(startDelta);
    FStarts.push_back(folded);
    FItems.push_back({start, start + UnZigZag(length), QByteArrayView(at, qsizetype(patchSize))});
    at += patchSize;
    folded += size_t(size) + 1;
  }
  // The entries' texts must cover the folded block exactly, with no bytes left over or missing.
  if (folded != foldedSize) Damaged();
}

TLibraryEntry TLibraryChunk::Entry(size_t i, bool isRestored) {
  const TItem& item = FItems[i];
  const size_t from = FStarts[i];
  const size_t to = i + 1 < FStarts.size() ? FStarts[i + 1] : FFolded.size();
  const std::string_view folded = FFolded.substr(from, to - from - 1);
  // Nothing to restore (lower case ASCII): the text is read where it lies.
  if (item.Patch.isEmpty()) return {item.StartMs, item.EndMs, QByteArrayView(folded.data(), qsizetype(folded.size())), folded, {}};
  // Unrestored, the text view is empty; the caller gets the folded text and the patch instead.
  if (!isRestored) return {item.StartMs, item.EndMs, {}, folded, item.Patch};
  // Grown to twice the need, so later entries seldom resize; this is why an entry's text is valid
  // only until the next call.
  if (FText.size() < folded.size() + size_t(item.Patch.size())) FText.resize((folded.size() + size_t(item.Patch.size())) * 2);
  const char* const end = RestoreLibraryText(FText.data(), folded, item.Patch);
  if (!end) Damaged();
  return {item.StartMs, item.EndMs, QByteArrayView(FText.data(), end - FText.data()), folded, item.Patch};
}

QString LibraryEntryText(QByteArrayView utf8) {
  // Stateless decoding, with a leading byte-order mark turned into U+FEFF rather than dropped.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(utf8);
}
