// Encoding choice (byte-order mark, UTF-8 validity, zero bytes, uchardet) and
// conversion (Qt for the Unicode forms, iconv for everything else).
#include "subtitles/uSubEncoding.h"

#include <QStringDecoder>
#include <QtEndian>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct TBom {
  const char* Bytes;
  qsizetype Size;
  const char* Name;
};
// UTF-32 LE before UTF-16 LE: FF FE 00 00 starts both.
constexpr TBom Boms[] = {{"\xEF\xBB\xBF", 3, "UTF-8"},
                         {"\xFF\xFE\x00\x00", 4, "UTF-32LE"},
                         {"\x00\x00\xFE\xFF", 4, "UTF-32BE"},
                         {"\xFF\xFE", 2, "UTF-16LE"},
                         {"\xFE\xFF", 2, "UTF-16BE"}};

const TBom* FindBom(QByteArrayView bytes) {
  for (const TBom& bom : Boms)
    if (bytes.startsWith(QByteArrayView(bom.Bytes, bom.Size))) return &bom;
  return nullptr;
}

// Text in UTF-16 without a mark: the high byte of most Latin characters,
// digits, spaces and line breaks is zero, so one of the two byte positions is
// full of zeros and the other has next to none. Text in any 8-bit encoding
// or UTF-8 has no zero bytes at all.
const char* Utf16ByZeros(QByteArrayView bytes) {
  // Only the sample is counted: zeros after it could not make it UTF-16.
  const qsizetype sample = std::min<qsizetype>(bytes.size(), 64 * 1024);
  if (!std::memchr(bytes.data(), 0, size_t(sample))) return nullptr;
  const qsizetype pairs = sample / 2;
  qsizetype even = 0, odd = 0;
  for (qsizetype i = 0; i < pairs; ++i) {
    even += bytes[2 * i] == 0;
    odd += bytes[2 * i + 1] == 0;
  }
  // Subtitle text is at least a quarter digits, punctuation and breaks.
  if (odd * 4 >= pairs && even * 16 <= odd) return "UTF-16LE";
  if (even * 4 >= pairs && odd * 16 <= even) return "UTF-16BE";
  return nullptr;
}

QByteArray Detect(QByteArrayView bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                           &uchardet_delete);
  if (!detector) return {};
  // The detector settles long before a whole film's worth of lines.
  const qsizetype sample = std::min<qsizetype>(bytes.size(), 64 * 1024);
  if (uchardet_handle_data(detector.get(), bytes.data(), size_t(sample)) != 0) return {};
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  const QByteArray found = name ? QByteArray(name).toUpper() : QByteArray();
  // Text called Latin-1 is nearly always Windows-1252, which only adds
  // printable characters (curly quotes, dashes) where Latin-1 has controls.
  return found == "ISO-8859-1" ? QByteArray("WINDOWS-1252") : found;
}

// Qt reads the Unicode forms itself, with the same U+FFFD rule as iconv below.
bool isQtEncoding(const QByteArray& name, QStringDecoder::Encoding& encoding) {
  static const struct {
    const char* Name;
    QStringDecoder::Encoding Encoding;
  } known[] = {{"UTF-8", QStringDecoder::Utf8},       {"UTF-16LE", QStringDecoder::Utf16LE},
               {"UTF-16BE", QStringDecoder::Utf16BE}, {"UTF-32LE", QStringDecoder::Utf32LE},
               {"UTF-32BE", QStringDecoder::Utf32BE}};
  for (const auto& k : known)
    if (name == k.Name) {
      encoding = k.Encoding;
      return true;
    }
  return false;
}

QString DecodeWithIconv(QByteArrayView bytes, const QByteArray& name) {
  // iconv writes host-order UTF-16 straight into the QString's buffer.
  const char* target = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
  iconv_t cd = iconv_open(target, name.constData());
  if (cd == iconv_t(-1))
    throw std::runtime_error("the encoding " + name.toStdString() + " is not known to the converter");
  // One code unit per byte is enough for all but a few encodings; the loop
  // grows the buffer for those.
  QString out(bytes.size() + 16, Qt::Uninitialized);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = size_t(bytes.size());
  qsizetype used = 0;
  auto put = [&](char16_t c) {
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = QChar(c);
  };
  while (inLeft > 0) {
    char* dst = reinterpret_cast<char*>(out.data() + used);
    size_t outLeft = size_t(out.size() - used) * 2;
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    used = out.size() - qsizetype(outLeft / 2);
    if (rc != size_t(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() + qsizetype(inLeft) + 16);
    } else if (errno == EILSEQ) {
      put(u'\uFFFD');  // one byte the encoding has no character for
      ++in;
      --inLeft;
    } else {  // EINVAL: a sequence cut off by the end of the file
      put(u'\uFFFD');
      break;
    }
  }
  iconv_close(cd);
  out.truncate(used);
  return out;
}

}  // namespace

std::optional<TSubEncoding> ChooseSubEncodingBeforeUtf8(QByteArrayView bytes, const QByteArray& chosenName) {
  const TBom* bom = FindBom(bytes);
  if (!chosenName.isEmpty()) {
    const QByteArray name = chosenName.toUpper();
    // A mark of the chosen encoding is still no text.
    const bool isOwnBom = bom && name.startsWith(QByteArray(bom->Name).left(6));
    return TSubEncoding{name, QStringLiteral("chosen"), isOwnBom ? bom->Size : 0};
  }
  if (bom) return TSubEncoding{bom->Name, QStringLiteral("byte-order mark"), bom->Size};
  if (const char* utf16 = Utf16ByZeros(bytes)) return TSubEncoding{utf16, QStringLiteral("zero bytes"), 0};
  return std::nullopt;
}

TSubEncoding ValidUtf8Encoding() { return {"UTF-8", QStringLiteral("valid UTF-8"), 0}; }

TSubEncoding ChooseSubEncoding(QByteArrayView bytes, const QByteArray& chosenName) {
  if (std::optional<TSubEncoding> encoding = ChooseSubEncodingBeforeUtf8(bytes, chosenName)) return *encoding;
  if (bytes.isEmpty() || QUtf8StringView(bytes).isValidUtf8()) return ValidUtf8Encoding();
  return ChooseSubEncodingOfInvalidUtf8(bytes);
}

TSubEncoding ChooseSubEncodingOfInvalidUtf8(QByteArrayView bytes) {
  // ASCII and UTF-8 answers cannot be right for bytes that are not valid UTF-8.
  auto isAnswer = [](const QByteArray& name) { return !name.isEmpty() && name != "ASCII" && name != "UTF-8"; };
  QByteArray detected = Detect(bytes);
  // The sample may hold ASCII alone, the other characters coming later in
  // the film: a sample from the first of them on.
  if (!isAnswer(detected)) {
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; });
    if (first != bytes.begin() && first != bytes.end()) detected = Detect(bytes.sliced(first - bytes.begin()));
  }
  if (isAnswer(detected)) return {detected, QStringLiteral("detected"), 0};
  return {"UTF-8", QStringLiteral("guessed"), 0};
}

QString DecodeSubText(QByteArrayView bytes, const TSubEncoding& encoding) {
  bytes = bytes.sliced(std::min(encoding.BomSize, bytes.size()));
  QStringDecoder::Encoding qtEncoding;
  if (isQtEncoding(encoding.Name, qtEncoding)) {
    // Stateless: an initial U+FEFF after the mark is text and stays.
    QStringDecoder decoder(qtEncoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
  }
  return DecodeWithIconv(bytes, encoding.Name);
}

bool isKnownSubEncoding(const QByteArray& name) {
  QStringDecoder::Encoding qtEncoding;
  if (isQtEncoding(name, qtEncoding)) return true;
  const iconv_t cd = iconv_open("UTF-16LE", name.constData());
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  return true;
}

QStringList CommonSubEncodings() {
  return {QStringLiteral("UTF-8"),        QStringLiteral("UTF-16LE"),     QStringLiteral("UTF-16BE"),
          QStringLiteral("WINDOWS-1250"), QStringLiteral("WINDOWS-1251"), QStringLiteral("WINDOWS-1252"),
          QStringLiteral("WINDOWS-1253"), QStringLiteral("WINDOWS-1254"), QStringLiteral("WINDOWS-1255"),
          QStringLiteral("WINDOWS-1256"), QStringLiteral("ISO-8859-2"),   QStringLiteral("ISO-8859-5"),
          QStringLiteral("ISO-8859-8"),   QStringLiteral("KOI8-R"),       QStringLiteral("SHIFT_JIS"),
          QStringLiteral("EUC-JP"),       QStringLiteral("GB18030"),      QStringLiteral("BIG5"),
          QStringLiteral("EUC-KR")};
}
