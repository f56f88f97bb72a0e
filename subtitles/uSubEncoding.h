// Turning a subtitle file's bytes into text: which encoding they are in and
// the conversion itself.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

struct TSubEncoding {
  // A name iconv knows ("UTF-8", "UTF-16LE", "WINDOWS-1251", ...).
  QByteArray Name;
  // How it was found: "byte-order mark", "valid UTF-8", "zero bytes",
  // "detected", "chosen", or "guessed" when the detector had no answer.
  QString How;
  // Bytes of a byte-order mark at the start that are not text.
  qsizetype BomSize = 0;

  bool isUtf8() const { return Name == "UTF-8"; }
  // "WINDOWS-1251 (detected)": what the user is shown.
  QString Describe() const { return QString::fromLatin1(Name) + QStringLiteral(" (") + How + u')'; }
};

// The encoding of a file's bytes: a byte-order mark; else UTF-16 when its
// zero bytes say so; else UTF-8 when the bytes are valid UTF-8; else what the
// detector names; else UTF-8 (invalid bytes become U+FFFD). A non-empty
// chosenName wins over all of it (a byte-order mark of that family is still
// skipped).
TSubEncoding ChooseSubEncoding(QByteArrayView bytes, const QByteArray& chosenName = {});

// The text after the byte-order mark. Bytes the encoding cannot read become
// U+FFFD; it never stops early. Raises std::runtime_error when the converter
// does not know the encoding's name.
QString DecodeSubText(QByteArrayView bytes, const TSubEncoding& encoding);

// Whether the converter can read this encoding.
bool isKnownSubEncoding(const QByteArray& name);

// The encodings offered for overriding the detected one, in menu order.
QStringList CommonSubEncodings();
