/*
 * Derives each line's note id, guid and media file stem from one SHA-1 of the video path and the
 * line's bounds, and formats the Source text and the card fields. The id comes from the digest's
 * first 8 bytes. The guid comes from bytes 8 to 15, so it is not a re-spelling of the id.
 */
#include "export/uDeckNote.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStringList>

namespace {

// Reads the first 8 bytes as a big-endian number, so the digest must hold at least 8 bytes (SHA-1
// gives 20).
uint64_t First64(const QByteArray& digest) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | uchar(digest[i]);
  return value;
}

// Ids read as creation times in milliseconds: kept within 2001..2033, so a
// flash-card program that shows them as dates shows dates.
constexpr int64_t IdBase = 1'000'000'000'000;

// The alphabet flash-card collections write their guids in.
QString Base91(uint64_t value) {
  static const char table[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+,-./:;<=>?@[]^_`{|}~";
  QString text;
  do {
    // Prepending puts the most significant digit first: 182 gives the digit 182 % 91 = 0, then 2 %
    // 91 = 2, read as table[2] table[0].
    text.prepend(QLatin1Char(table[value % 91]));
    value /= 91;
  } while (value);
  return text;
}

QString Html(const QString& text) { return text.toHtmlEscaped().replace(u'\n', QLatin1String("<br>")); }

}  // namespace

TDeckLineKey DeckLineKey(const QByteArray& video, int64_t startMs, int64_t endMs) {
  // The NUL byte keeps the path apart from the bounds; a line from 1500 to 3200 ms hashes the
  // path, then "\0" and "1500-3200".
  const QByteArray what = video + '\0' + QByteArray::number(qlonglong(startMs)) + '-' +
                          QByteArray::number(qlonglong(endMs));
  const QByteArray digest = QCryptographicHash::hash(what, QCryptographicHash::Sha1);
  const uint64_t hash = First64(digest);
  TDeckLineKey key;
  // hash % 10^12 added to 10^12 keeps the id within 10^12 .. 2*10^12 - 1.
  key.Id = IdBase + int64_t(hash % uint64_t(IdBase));
  key.Guid = Base91(First64(digest.mid(8) + digest.left(8)));
  // The whole 64-bit hash as 16 hex digits, zero-padded, so equal lines give equal file names.
  key.MediaStem = QStringLiteral("quennel-%1").arg(hash, 16, 16, QLatin1Char('0'));
  return key;
}

QString DeckSource(const QString& video, int64_t startMs) {
  // A negative start shows as 00:00:00; 754321 ms gives s = 754, shown as 00:12:34.
  const int64_t s = std::max<int64_t>(startMs, 0) / 1000;
  return QStringLiteral("%1 %2:%3:%4")
      .arg(QFileInfo(video).fileName())
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QStringList DeckNoteFields(const TDeckNote& note) {
  const QString audio = note.AudioFile.isEmpty() ? QString()
                                                 : QStringLiteral("[sound:%1]").arg(QFileInfo(note.AudioFile).fileName());
  const QString picture =
      note.PictureFile.isEmpty()
          ? QString()
          : QStringLiteral("<img src=\"%1\">").arg(QFileInfo(note.PictureFile).fileName().toHtmlEscaped());
  return {Html(note.Sentence), Html(note.Translation), audio, picture, Html(note.Source)};
}
