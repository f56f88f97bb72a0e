/*
 * Opens a deck file as a zip and collects its entry names and its media map with each media file's
 * bytes. It then copies the collection database out to a temporary file and reads the col row and
 * the notes with SQLite. Problems become GoogleTest failures rather than exceptions, so ReadDeck
 * returns whatever it managed to read and the calling test goes on. Entry is the shared helper
 * that reads one zip entry whole.
 */
#include "DeckRead.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <zip.h>

#include <gtest/gtest.h>

namespace {

// Returns empty bytes when the entry is absent or cannot be opened; the size from zip_stat sizes
// the buffer for one single read.
QByteArray Entry(zip_t* zip, const QString& name) {
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat(zip, name.toUtf8().constData(), 0, &info) != 0) return {};
  QByteArray data(qsizetype(info.size), Qt::Uninitialized);
  zip_file_t* file = zip_fopen(zip, name.toUtf8().constData(), 0);
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  EXPECT_EQ(zip_fread(file, data.data(), info.size), zip_int64_t(info.size));
  zip_fclose(file);
  return data;
}

}  // namespace

TReadDeck ReadDeck(const QString& path) {
  TReadDeck deck;
  int error = 0;
  // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a damaged deck already
  // fails here and the deck comes back empty.
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(zip, nullptr) << "not a zip: " << path.toStdString() << " (" << error << ")";
  if (!zip) return deck;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
    deck.Entries << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
  // The media map pairs each numbered entry name with a media file name; Files is keyed by that
  // name, so a lookup of "NAME.mp3" finds the bytes of its numbered entry.
  const QJsonObject media = QJsonDocument::fromJson(Entry(zip, QStringLiteral("media"))).object();
  for (auto it = media.begin(); it != media.end(); ++it) {
    deck.Media.insert(it.key(), it.value().toString());
    EXPECT_TRUE(deck.Entries.contains(it.key())) << "the media map names a missing entry " << it.key().toStdString();
    deck.Files.insert(it.value().toString(), Entry(zip, it.key()));
  }
  // SQLite opens a file, not memory, so the collection entry is written into a temporary folder
  // that lives until ReadDeck returns, after the database has been closed.
  QTemporaryDir work;
  const QString db = work.filePath(QStringLiteral("collection"));
  QFile file(db);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Entry(zip, QStringLiteral("collection.anki2")));
  file.close();
  zip_close(zip);

  sqlite3* handle = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  auto text = [&](int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
  };
  if (sqlite3_prepare_v2(handle, "SELECT models, decks FROM col", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    deck.Models = text(0);
    deck.Decks = text(1);
  } else {
    ADD_FAILURE() << "no col row: " << sqlite3_errmsg(handle);
  }
  sqlite3_finalize(stmt);
  // The left join yields one row per card, with deck 0 for a note that has no card, and ordering
  // by id makes Notes come back by id rather than in the order they were added; fields are split
  // on the 0x1f separator.
  EXPECT_EQ(sqlite3_prepare_v2(handle,
                               "SELECT n.id, n.guid, n.flds, coalesce(c.did, 0) FROM notes n "
                               "LEFT JOIN cards c ON c.nid = n.id ORDER BY n.id",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
    deck.Notes.push_back({sqlite3_column_int64(stmt, 0), text(1), text(2).split(QChar(0x1f)),
                          sqlite3_column_int64(stmt, 3)});
  sqlite3_finalize(stmt);
  // The other tables of the schema are there, empty.
  for (const char* table : {"revlog", "graves"}) {
    const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr), SQLITE_OK) << table;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(handle);
  return deck;
}
