// One entry of a video as the library hands it out.
#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <string_view>

struct TLibraryEntry {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  QByteArrayView Text;  // UTF-8, its lines joined by a line feed
  // What the text is kept as (uLibraryChunks.h): its folded text and the
  // patch that restores it (RestoreLibraryText).
  std::string_view Folded = {};
  QByteArrayView Patch = {};
};
