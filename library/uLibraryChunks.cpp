#include "library/uLibraryChunks.h"

#include "library/uLibraryDb.h"

#include <QStringDecoder>

#include <sqlite3.h>


namespace {

void PutNumber(QByteArray& out, uint64_t value) {
  while (value >= 0x80) {
    out += char(0x80 | (value & 0x7F));
    value >>= 7;
  }
  out += char(value);
}

// An end before its start (a broken file) is kept as it is: signed.
uint64_t ZigZag(int64_t value) { return (uint64_t(value) << 1) ^ uint64_t(value >> 63); }
int64_t UnZigZag(uint64_t value) { return int64_t(value >> 1) ^ -int64_t(value & 1); }

[[noreturn]] void Damaged() { throw TLibraryError(SQLITE_CORRUPT, "A run of entries in the library database is damaged"); }

}  // namespace

void AppendLibraryEntry(QByteArray& chunk, int64_t previousStartMs, int64_t startMs, int64_t endMs,
                        QByteArrayView text) {
  PutNumber(chunk, ZigZag(startMs - previousStartMs));
  PutNumber(chunk, ZigZag(endMs - startMs));
  PutNumber(chunk, uint64_t(text.size()));
  chunk.append(text);
}

uint64_t TLibraryChunkReader::Number() {
  uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (FAt == FEnd) Damaged();
    const auto byte = static_cast<unsigned char>(*FAt++);
    value |= uint64_t(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
  Damaged();
}

bool TLibraryChunkReader::Next(TLibraryEntry& entry) {
  if (FAt == FEnd) return false;
  FStart += UnZigZag(Number());
  entry.StartMs = FStart;
  entry.EndMs = FStart + UnZigZag(Number());
  const uint64_t size = Number();
  if (size > uint64_t(FEnd - FAt)) Damaged();
  entry.Text = QByteArrayView(FAt, qsizetype(size));
  FAt += size;
  return true;
}

QString LibraryEntryText(QByteArrayView utf8) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(utf8);
}

void ReadLibraryChunk(QByteArrayView chunk, std::vector<TLibraryEntry>& entries) {
  entries.clear();
  TLibraryChunkReader reader(chunk);
  for (TLibraryEntry entry; reader.Next(entry);) entries.push_back(entry);
}

std::vector<TLibraryEntry> ReadLibraryChunk(QByteArrayView chunk) {
  std::vector<TLibraryEntry> entries;
  ReadLibraryChunk(chunk, entries);
  return entries;
}
