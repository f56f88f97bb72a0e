// Reading an MP4 or MOV file box by box: only the headers on the way and the
// boxes asked for are read, and every size is checked against the box around
// it and the file, so a file that claims more than it holds costs nothing.
// The subtitle engine reads timed text with it, the player a file's length.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

constexpr uint32_t Mp4Type(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}

// A box's payload: the bytes after its header, as far as its parent and the
// file reach.
struct TMp4Box {
  uint32_t Type = 0;
  uint64_t Begin = 0;
  uint64_t End = 0;
  uint64_t Size() const { return End - Begin; }
};

class TMp4File {
public:
  // Opens a regular file; raises std::system_error when it cannot be opened,
  // std::runtime_error when it is not a regular file (never waits on a FIFO).
  explicit TMp4File(const QString& fileName);
  ~TMp4File();
  TMp4File(const TMp4File&) = delete;
  TMp4File& operator=(const TMp4File&) = delete;

  uint64_t Size() const { return FSize; }
  TMp4Box Whole() const { return {0, 0, FSize}; }

  // The boxes inside parent after its first skip bytes, in order, up to the
  // first header that is not one. A box that reaches past its parent is cut
  // at the parent's end, as a file cut short has it. Raises
  // std::runtime_error once more boxes were looked at than any real file has.
  // With stopAfter, the list ends with the first box of that type.
  std::vector<TMp4Box> Children(const TMp4Box& parent, uint64_t skip = 0, uint32_t stopAfter = 0);
  std::optional<TMp4Box> Child(const TMp4Box& parent, uint32_t type, uint64_t skip = 0);
  // A path of types down from parent.
  std::optional<TMp4Box> Path(TMp4Box parent, std::initializer_list<uint32_t> types);

  // The first at most limit bytes of the payload; short when the file is.
  QByteArray Payload(const TMp4Box& box, uint64_t limit);
  // The bytes at a place, or false when the file does not have them all.
  bool ReadAt(uint64_t at, char* to, uint64_t size);

private:
  int FFd = -1;
  uint64_t FSize = 0;
  uint64_t FBoxesSeen = 0;
};

// Big-endian fields read off a payload; reading past its end gives zeros and
// clears isOk.
class TMp4Fields {
public:
  // Keeps its own (shared) copy: the bytes are often a temporary's.
  explicit TMp4Fields(QByteArray bytes) : FBytes(std::move(bytes)) {}
  uint64_t Read(int bytes);
  uint32_t U8() { return uint32_t(Read(1)); }
  uint32_t U16() { return uint32_t(Read(2)); }
  uint32_t U32() { return uint32_t(Read(4)); }
  uint64_t U64() { return Read(8); }
  void Skip(qsizetype bytes);
  qsizetype Left() const { return FBytes.size() - FAt; }
  bool isOk = true;

private:
  const QByteArray FBytes;
  qsizetype FAt = 0;
};
