/*
 * Keeps byte file names round-trippable through QString. Decoding takes each valid UTF-8 sequence
 * as its character and each other byte as the lone surrogate 0xDC00 plus that byte; encoding
 * writes UTF-8 between those surrogates and the raw byte for each. The display form swaps the
 * surrogates for replacement characters, so mapping back from it needs the directory on disk.
 */
#include "units/uNativePath.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>

namespace {

constexpr char16_t StrayBase = 0xDC00;  // + the byte, 0x80 to 0xFF

// Only 0x80 to 0xFF can be strays, since any byte below 0x80 is always one-byte UTF-8.
bool isStray(QChar c) { return c.unicode() >= StrayBase + 0x80 && c.unicode() <= StrayBase + 0xFF; }

}  // namespace

qsizetype Utf8Length(QByteArrayView text, qsizetype at, uint32_t& code) {
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  qsizetype length;
  if (lead < 0x80) length = 1, code = lead;
  else if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  if (at + length > text.size()) return 0;
  for (qsizetype i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below the 0x800 a three-byte form needs, so it is rejected; C3 A9 gives
  // 0x03 << 6 | 0x29 = 0xE9 with length 2.
  if (code < Least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

QString NativePathName(QByteArrayView bytes) {
  QString name;
  name.reserve(bytes.size());
  for (qsizetype at = 0; at < bytes.size();) {
    uint32_t code = 0;
    const qsizetype length = Utf8Length(bytes, at, code);
    if (length == 0) {
      // Byte 0xFF becomes U+DCFF, and only that one byte is consumed, so decoding resumes at the
      // next byte.
      name += QChar(char16_t(StrayBase + static_cast<unsigned char>(bytes[at])));
      ++at;
    } else {
      const char32_t c = code;
      name += QString::fromUcs4(&c, 1);
      at += length;
    }
  }
  return name;
}

QByteArray NativePathBytes(const QString& name) {
  QByteArray bytes;
  bytes.reserve(name.size());
  qsizetype run = 0;  // start of the text not yet written
  for (qsizetype i = 0; i < name.size(); ++i) {
    // A stray byte stands alone: a high surrogate before it makes a pair.
    if (!isStray(name[i]) || (i > 0 && name[i - 1].isHighSurrogate())) continue;
    bytes += QStringView(name).sliced(run, i - run).toUtf8();
    bytes += char(name[i].unicode() - StrayBase);
    run = i + 1;
  }
  bytes += QStringView(name).sliced(run).toUtf8();
  return bytes;
}

QString ShownPathName(const QString& name) {
  QString shown = name;
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (isStray(shown[i]) && !(i > 0 && shown[i - 1].isHighSurrogate())) shown[i] = QChar::ReplacementCharacter;
  return shown;
}

QString NativePathFromShown(const QString& shown) {
  if (!shown.contains(QChar::ReplacementCharacter)) return shown;
  const QStringList parts = shown.split(QLatin1Char('/'));
  QByteArray path;
  for (qsizetype n = 0; n < parts.size(); ++n) {
    const QString& part = parts[n];
    QByteArray bytes = NativePathBytes(part);
    if (part.contains(QChar::ReplacementCharacter)) {
      // The first entry Qt would have shown by the same text.
      if (DIR* dir = ::opendir(path.isEmpty() ? (n == 0 ? "/" : ".") : path.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
          // Each entry is compared as Qt decodes it, so the first entry with that shown text
          // supplies its raw bytes.
          if (QFile::decodeName(entry->d_name) == part) {
            bytes = entry->d_name;
            break;
          }
        }
        ::closedir(dir);
      }
    }
    if (n > 0) path += '/';
    path += bytes;
  }
  return NativePathName(path);
}
