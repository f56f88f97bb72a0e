// File names are bytes. Qt holds them as text and turns a name that is not
// UTF-8 into replacement characters, which no longer name the file; these
// keep such a name whole in a QString, each stray byte as a lone surrogate
// (U+DC80 to U+DCFF), so it goes back to the same bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The length of the valid UTF-8 sequence at text[at] and its code point; 0
// when there is none (overlong forms, surrogates and code points beyond
// Unicode are not text).
qsizetype Utf8Length(QByteArrayView text, qsizetype at, uint32_t& code);

// The name as text that NativePathBytes turns back into the same bytes.
QString NativePathName(QByteArrayView bytes);
QByteArray NativePathBytes(const QString& name);
// For showing: each stray byte as a replacement character.
QString ShownPathName(const QString& name);
// A path read back from a widget that showed it (a file dialog lists names
// with replacement characters): each part that holds one is matched against
// the folder's entries on disk, so the result names the real file. A part
// that matches nothing is kept as it is.
QString NativePathFromShown(const QString& shown);
