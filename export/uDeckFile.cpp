/*
 * Adds notes to an .apkg deck: a zip holding the SQLite collection and a JSON media map from
 * numbered entries to file names. The collection is copied out to a temporary folder, the notes
 * are added to that copy, each media file is added under its number, and then the collection and
 * the map entries are replaced. libzip applies nothing until zip_close. Any failure throws, and
 * TZip's deleter discards every change.
 */
#include "export/uDeckFile.h"

#include "export/uDeckCollection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace {

const char* const CollectionEntry = "collection.anki2";
const char* const MediaEntry = "media";

[[noreturn]] void Fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Discarding on destruction is what leaves the deck untouched when an exception unwinds; the
// success path releases the pointer after zip_close.
struct TZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

QString ZipError(zip_t* zip) { return QString::fromLocal8Bit(zip_strerror(zip)); }

// The whole of one entry; a null array when the zip has no such entry.
QByteArray ReadEntry(zip_t* zip, const char* name, const QString& deck) {
  // The buffer is sized from the entry's stat; anything short of the full size read throws.
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat(zip, name, 0, &info) != 0) return {};
  QByteArray data(qsizetype(info.size), Qt::Uninitialized);
  zip_file_t* file = zip_fopen(zip, name, 0);
  const zip_int64_t read = file ? zip_fread(file, data.data(), info.size) : -1;
  if (file) zip_fclose(file);
  if (read != zip_int64_t(info.size)) Fail(QStringLiteral("%1: cannot read %2: %3").arg(deck, name, ZipError(zip)));
  return data;
}

void AddFile(zip_t* zip, const QString& name, const QString& file, bool isCompressed, const QString& deck) {
  // libzip reads a file source when the zip is closed, so the file must exist until zip_close; the
  // temporary folder in AddToDeckFile outlives it.
  zip_source_t* source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
  const zip_int64_t index = source ? zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE) : -1;
  if (index < 0) {
    // A source not taken by the zip is freed here; one that was added belongs to the zip.
    if (source) zip_source_free(source);
    Fail(QStringLiteral("%1: cannot add %2: %3").arg(deck, QFileInfo(file).fileName(), ZipError(zip)));
  }
  // Sound and pictures are compressed already: stored as they are, they cost no time twice.
  zip_set_file_compression(zip, zip_uint64_t(index), isCompressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
}

}  // namespace

QString DeckNameFor(const QString& path) {
  // completeBaseName keeps inner dots, so "my.deck.apkg" gives "my.deck"; an empty name gives
  // "Quennel".
  const QString name = QFileInfo(path).completeBaseName();
  return name.isEmpty() ? QStringLiteral("Quennel") : name;
}

void AddToDeckFile(const QString& path, const std::vector<TDeckNote>& notes) {
  const QString deck = QFileInfo(path).fileName();
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) Fail(QStringLiteral("%1 is not a file").arg(path));
  if (!QDir().mkpath(info.absolutePath())) Fail(QStringLiteral("cannot make the folder %1").arg(info.absolutePath()));
  QTemporaryDir work;
  if (!work.isValid()) Fail(QStringLiteral("cannot make a temporary folder: %1").arg(work.errorString()));

  int error = 0;
  // libzip writes every change to a temporary file beside the deck and
  // renames it over the deck when closed; discarded, the deck is untouched.
  // An empty file is a new deck (libzip takes it for a broken zip).
  const int flags = ZIP_CREATE | (info.exists() && info.size() == 0 ? ZIP_TRUNCATE : 0);
  TZip zip(zip_open(QFile::encodeName(path).constData(), flags, &error));
  if (!zip) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, error);
    // A file that exists but is not a zip is reported as not a deck file.
    const QString why = error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS
                            ? QStringLiteral("%1 is not a deck file").arg(path)
                            : QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(zip_error_strerror(&reason)));
    zip_error_fini(&reason);
    Fail(why);
  }

  // No entries means a new deck: nothing is read, and AddDeckNotes creates the collection at the
  // not-yet-existing path.
  const bool isNew = zip_get_num_entries(zip.get(), 0) == 0;
  const QString collection = work.filePath(QStringLiteral("collection"));
  QJsonObject media;
  if (!isNew) {
    const QByteArray db = ReadEntry(zip.get(), CollectionEntry, deck);
    if (db.isNull()) Fail(QStringLiteral("%1 is not a deck this program can add to (it has no %2)").arg(path, CollectionEntry));
    QFile file(collection);
    if (!file.open(QIODevice::WriteOnly) || file.write(db) != db.size() || !file.flush())
      Fail(QStringLiteral("cannot write %1: %2").arg(collection, file.errorString()));
    const QByteArray map = ReadEntry(zip.get(), MediaEntry, deck);
    QJsonParseError parse{};
    // A missing map leaves media empty, and parse keeps its default of no error.
    if (!map.isNull()) media = QJsonDocument::fromJson(map, &parse).object();
    if (parse.error != QJsonParseError::NoError) Fail(QStringLiteral("%1: its media list is damaged").arg(path));
  }
  AddDeckNotes(collection, DeckNameFor(path), notes);

  // A name already in the map keeps its number; a new one takes the next.
  QHash<QString, QString> numberOf;
  // next ends one past the highest numeric key, e.g. keys "0", "1" and "7" give 8.
  int next = 0;
  for (auto it = media.begin(); it != media.end(); ++it) {
    numberOf.insert(it.value().toString(), it.key());
    next = std::max(next, it.key().toInt() + 1);
  }
  for (const TDeckNote& note : notes) {
    for (const QString& file : {note.AudioFile, note.PictureFile}) {
      if (file.isEmpty()) continue;
      if (!QFileInfo(file).isFile()) Fail(QStringLiteral("the media file %1 is missing").arg(file));
      const QString name = QFileInfo(file).fileName();
      // A name already in the map, such as a replaced note's sound, reuses its number and
      // overwrites that entry.
      QString number = numberOf.value(name);
      if (number.isEmpty()) {
        number = QString::number(next++);
        numberOf.insert(name, number);
        media.insert(number, name);
      }
      AddFile(zip.get(), number, file, false, deck);
    }
  }
  const QString mapFile = work.filePath(QStringLiteral("media"));
  QFile map(mapFile);
  const QByteArray json = QJsonDocument(media).toJson(QJsonDocument::Compact);
  if (!map.open(QIODevice::WriteOnly) || map.write(json) != json.size() || !map.flush())
    Fail(QStringLiteral("cannot write %1: %2").arg(mapFile, map.errorString()));
  // Closed so its contents are complete before the zip reads the file at close.
  map.close();
  AddFile(zip.get(), QString::fromLatin1(CollectionEntry), collection, true, deck);
  AddFile(zip.get(), QString::fromLatin1(MediaEntry), mapFile, true, deck);
  // On failure the zip is still owned, so the deleter discards it and the deck is left as it was.
  if (zip_close(zip.get()) != 0) Fail(QStringLiteral("cannot write %1: %2").arg(path, ZipError(zip.get())));
  // A successful zip_close frees the archive, so the pointer must be released rather than
  // discarded.
  zip.release();
}
