// Turning a subtitle file's bytes into text: which encoding they are in and
// the conversion itself.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

struct TSubEncoding {
  // A name iconv knows ("UTF-8", "UTF-16LE", "WINDOWS-1251", ...).
  QByteArray Name;
  // How it was found: "byte-order mark", "valid UTF-8", "zero bytes",
  // "detected", "chosen", or "guessed" when the detector had no answer.
  QString How;
  // Bytes of a byte-order mark at the start that are not text.
  qsizetype BomSize = 0;
  // UTF-8 taken before the bytes were checked: the walk of the lines raises
  // TNotUtf8 before it gives a line of a piece that is not valid UTF-8.
  bool isUnchecked = false;

  bool isUtf8() const { return Name == "UTF-8"; }
  // "WINDOWS-1251 (detected)": what the user is shown.
  QString Describe() const { return QString::fromLatin1(Name) + QStringLiteral(" (") + How + u')'; }
};

// Raised by a walk of bytes taken as UTF-8 unchecked that are not.
struct TNotUtf8 {};

// The encoding of a file's bytes: a byte-order mark; else UTF-16 when its
// zero bytes say so; else UTF-8 when the bytes are valid UTF-8; else what the
// detector names; else UTF-8 (invalid bytes become U+FFFD). A non-empty
// chosenName wins over all of it (a byte-order mark of that family is still
// skipped).
TSubEncoding ChooseSubEncoding(QByteArrayView bytes, const QByteArray& chosenName = {});

// ChooseSubEncoding in two steps, for a reader that learns whether the bytes
// are valid UTF-8 while it decodes them rather than in a pass of its own:
// the encoding when it does not rest on that question (nothing when it
// does), and the encoding of bytes that turned out not to be valid UTF-8.
std::optional<TSubEncoding> ChooseSubEncodingBeforeUtf8(QByteArrayView bytes, const QByteArray& chosenName = {});
TSubEncoding ChooseSubEncodingOfInvalidUtf8(QByteArrayView bytes);
// What ChooseSubEncoding answers for valid UTF-8.
TSubEncoding ValidUtf8Encoding();

// The text after the byte-order mark. Bytes the encoding cannot read become
// U+FFFD; it never stops early. Raises std::runtime_error when the converter
// does not know the encoding's name.
QString DecodeSubText(QByteArrayView bytes, const TSubEncoding& encoding);

// Whether the converter can read this encoding.
bool isKnownSubEncoding(const QByteArray& name);

// The encodings offered for overriding the detected one, in menu order.
QStringList CommonSubEncodings();
