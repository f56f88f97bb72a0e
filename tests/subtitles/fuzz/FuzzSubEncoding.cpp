// Feeds arbitrary bytes to the encoding front end: the choice of encoding,
// the whole conversion and the piece-by-piece walk the readers use must
// agree, for the detected encoding and for one chosen by the first byte.
#include "FuzzCommon.h"

#include "subtitles/uSubEncoding.h"
#include "subtitles/uSubLines.h"

#include <QStringList>

#include <exception>

namespace {

QStringList LinesOf(const QString& text) {
  QStringList lines;
  ForEachSubLine(text, [&](QStringView line) { lines << line.toString(); });
  return lines;
}

void Check(QByteArrayView bytes, const TSubEncoding& encoding) {
  Require(encoding.BomSize >= 0 && encoding.BomSize <= bytes.size());
  QString whole;
  try {
    whole = DecodeSubText(bytes, encoding);
  } catch (const std::exception&) {
    Require(!isKnownSubEncoding(encoding.Name));
    return;
  }
  QStringList walked;
  ForEachDecodedLine(bytes, encoding, [&](QStringView line) { walked << line.toString(); });
  Require(walked == LinesOf(whole));
  // Valid UTF-8 comes back as it went in.
  if (encoding.How == u"valid UTF-8") Require(whole.toUtf8() == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(data, qsizetype(size));
  Check(bytes, ChooseSubEncoding(bytes));
  if (size == 0) return 0;
  static const QStringList names = CommonSubEncodings();
  const QByteArray chosen = names[data[0] % names.size()].toLatin1();
  Check(bytes.sliced(1), ChooseSubEncoding(bytes.sliced(1), chosen));
  return 0;
}
