// Feeds arbitrary bytes to one subtitle format's reader, built once per
// format (QUENNEL_FUZZ_READER names it), their encoding chosen as for any
// file. The entries must keep the list's promises.
#include "FuzzCommon.h"

#include "subtitles/uSubFormats.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(data, qsizetype(size));
  const TSubEncoding encoding = ChooseSubEncoding(bytes);
  if (!isKnownSubEncoding(encoding.Name)) return 0;
  TSrtLists list;
  try {
    QUENNEL_FUZZ_READER(list, QStringLiteral("fuzz"), bytes, encoding);
  } catch (const std::exception&) {
    return 0;  // refused: beyond 16-bit entries or seconds
  }
  CheckEntries(list);
  return 0;
}
