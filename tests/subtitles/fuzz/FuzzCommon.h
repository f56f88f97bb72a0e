// What every fuzz target of the subtitle engine shares: the in-memory file
// the readers open by path, and the promises every entry list keeps.
#pragma once

#include "subtitles/uQuennelUtils.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

// A broken promise aborts like a crash, so the fuzzer keeps the input.
inline void Require(bool condition) {
  if (!condition) std::abort();
}

// One in-memory file for the whole run, opened by path on every input.
struct TMemoryFile {
  int Fd = memfd_create("fuzz", 0);
  QString Path = QStringLiteral("/proc/self/fd/%1").arg(Fd);
  void Write(const uint8_t* data, size_t size) {
    Require(Fd >= 0 && ftruncate(Fd, 0) == 0);
    Require(pwrite(Fd, data, size, 0) == ssize_t(size));
  }
};

// Inside the 16-bit index, lines whole: no break inside one, no empty one.
inline void CheckEntries(const TSrtLists& list) {
  Require(list.size() < 0xFFFF);
  for (const TSrtList& entry : list) {
    Require(entry.Time0 < 65536000 && entry.Time1 < 65536000);
    Require(entry.SubStr.isEmpty() || entry.SubStr.endsWith(QStringLiteral("\r\n")));
    const QString inner = QString(entry.SubStr).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Require(!inner.contains(u'\r') && !inner.contains(QStringLiteral("\n\n")) && !inner.startsWith(u'\n'));
  }
}
