// Box headers read with pread, sizes kept inside their parents and the file.
#include "units/uMp4Boxes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A film has a few hundred boxes, a long fragmented stream some ten
// thousand; this many means a file made of nothing else.
constexpr uint64_t MaxBoxes = 1000000;

}  // namespace

TMp4File::TMp4File(const QString& fileName) {
  // Without blocking: a FIFO opened for reading would wait for a writer.
  FFd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (FFd < 0)
    throw std::system_error(errno, std::generic_category(), "Cannot open \"" + fileName.toStdString() + "\"");
  struct stat info {};
  // Only regular files pass, so FSize from fstat bounds every later read; the descriptor is closed
  // here because a destructor does not run when a constructor throws.
  if (::fstat(FFd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(FFd);
    throw std::runtime_error("Cannot read \"" + fileName.toStdString() + "\": it is not a regular file");
  }
  FSize = uint64_t(info.st_size);
}

TMp4File::~TMp4File() { ::close(FFd); }

bool TMp4File::ReadAt(uint64_t at, char* to, uint64_t size) {
  // Written as size > FSize - at so that at + size cannot overflow; at equal to FSize with size 0
  // still succeeds.
  if (at > FSize || size > FSize - at) return false;
  while (size > 0) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped; a return
    // of 0 means the file ended early.
    const ssize_t got = ::pread(FFd, to, size_t(size), off_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    at += uint64_t(got);
    size -= uint64_t(got);
  }
  return true;
}

std::vector<TMp4Box> TMp4File::Children(const TMp4Box& parent, uint64_t skip, uint32_t stopAfter) {
  std::vector<TMp4Box> boxes;
  // Skip is clamped to the payload, so at never passes parent.End and the unsigned subtraction
  // below cannot wrap.
  uint64_t at = parent.Begin + std::min(skip, parent.Size());
  while (parent.End - at >= 8) {
    // The count runs over every call on this file, not per parent.
    if (++FBoxesSeen > MaxBoxes) throw std::runtime_error("it has more boxes than any video");
    unsigned char head[16];
    if (!ReadAt(at, reinterpret_cast<char*>(head), 8)) break;
    uint64_t size = uint64_t(head[0]) << 24 | uint64_t(head[1]) << 16 | uint64_t(head[2]) << 8 | head[3];
    const uint32_t type = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
    uint64_t headSize = 8;
    if (size == 1) {
      // A size field of 1 means a 64-bit size follows: bytes 00 00 00 00 00 00 01 00 give size
      // 256, headSize 16 and a payload starting at at + 16.
      if (parent.End - at < 16 || !ReadAt(at + 8, reinterpret_cast<char*>(head + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
      headSize = 16;
    } else if (size == 0) {
      size = parent.End - at;  // to the end
    }
    // A size below its header, such as 4, cannot be a box; stopping here also keeps end above at,
    // so the loop always advances.
    if (size < headSize) break;
    // For example, parent End 1000, at 900 and size 500 give end 1000.
    const uint64_t end = size > parent.End - at ? parent.End : at + size;
    boxes.push_back({type, at + headSize, end});
    if (type == stopAfter) break;
    at = end;
  }
  return boxes;
}

std::optional<TMp4Box> TMp4File::Child(const TMp4Box& parent, uint32_t type, uint64_t skip) {
  for (const TMp4Box& box : Children(parent, skip))
    if (box.Type == type) return box;
  return std::nullopt;
}

std::optional<TMp4Box> TMp4File::Path(TMp4Box parent, std::initializer_list<uint32_t> types) {
  for (uint32_t type : types) {
    const std::optional<TMp4Box> child = Child(parent, type);
    if (!child) return std::nullopt;
    parent = *child;
  }
  return parent;
}

QByteArray TMp4File::Payload(const TMp4Box& box, uint64_t limit) {
  const uint64_t size = std::min(box.Size(), limit);
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  if (!ReadAt(box.Begin, bytes.data(), size)) bytes.clear();
  return bytes;
}

uint64_t TMp4Fields::Read(int bytes) {
  // A short read moves FAt to the end, so every later read also fails and returns 0.
  if (Left() < bytes) {
    isOk = false;
    FAt = FBytes.size();
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | uint8_t(FBytes[FAt++]);
  return value;
}

void TMp4Fields::Skip(qsizetype bytes) {
  if (Left() < bytes) isOk = false;
  FAt += std::min(bytes, Left());
}
