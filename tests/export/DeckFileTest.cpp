// The deck file as a flash-card program imports it.
#include "DeckRead.h"

#include "export/uDeckCollection.h"
#include "export/uDeckFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

#include <set>

namespace {

// Returns empty bytes when the file cannot be opened, so a missing deck compares unequal to any
// written content.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT only returns from this helper, not from the calling test.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class DeckFileTest : public testing::Test {
protected:
  // A note of a line with its media files (a picture of COLOR and some bytes as the sound).
  TDeckNote Line(const QByteArray& video, int64_t startMs, int64_t endMs, const QString& text,
                 const QString& translation = {}, Qt::GlobalColor color = Qt::red) {
    // Media files are named after the key's MediaStem inside the scratch folder, and the sound
    // bytes embed the sentence, so a replaced note's sound can be told apart by its content.
    TDeckNote note;
    note.Key = DeckLineKey(video, startMs, endMs);
    note.Sentence = text;
    note.Translation = translation;
    note.Source = DeckSource(QString::fromUtf8(video), startMs);
    note.AudioFile = work.filePath(note.Key.MediaStem + QStringLiteral(".mp3"));
    note.PictureFile = work.filePath(note.Key.MediaStem + QStringLiteral(".jpg"));
    WriteBytes(note.AudioFile, "ID3 sound of " + text.toUtf8());
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(color);
    EXPECT_TRUE(picture.save(note.PictureFile, "JPG"));
    return note;
  }
  // The decks subfolder is not made beforehand in most tests, so they rely on AddToDeckFile
  // working where the deck's folder does not yet exist.
  QString Deck() const { return work.filePath(QStringLiteral("decks/Japanese.apkg")); }
  // Holds every note's media files and the deck; removed together with the fixture.
  QTemporaryDir work;
};

TEST_F(DeckFileTest, ReadsBackAsWritten) {
  const TDeckNote first = Line("/v/Talk.mp4", 754'500, 757'000, QStringLiteral("橋を <b>渡る</b> & \nまた"),
                               QStringLiteral("cross the bridge"));
  const TDeckNote second = Line("/v/Talk.mp4", 760'000, 761'000, QStringLiteral("second"), {}, Qt::blue);
  AddToDeckFile(Deck(), {first, second});

  const TReadDeck deck = ReadDeck(Deck());
  EXPECT_TRUE(deck.Entries.contains(QStringLiteral("collection.anki2")));
  EXPECT_TRUE(deck.Entries.contains(QStringLiteral("media")));
  EXPECT_EQ(deck.Media.size(), 4);
  // Six entries: collection.anki2, the media map and four media files, a sound and a picture per
  // note.
  EXPECT_EQ(deck.Entries.size(), 6);
  ASSERT_EQ(deck.Notes.size(), 2u);
  // Notes come back ordered by id, so the first line's note is found by its key id.
  const TReadNote& note = deck.Notes[0].Id == first.Key.Id ? deck.Notes[0] : deck.Notes[1];
  EXPECT_EQ(note.Guid, first.Key.Guid);
  // Markup characters are escaped and the newline becomes <br>; the source keeps only the file
  // name, and 754500 ms is 12 min 34.5 s, truncated to 00:12:34.
  EXPECT_EQ(note.Fields, (QStringList{QStringLiteral("橋を &lt;b&gt;渡る&lt;/b&gt; &amp; <br>また"),
                                      QStringLiteral("cross the bridge"),
                                      QStringLiteral("[sound:%1.mp3]").arg(first.Key.MediaStem),
                                      QStringLiteral("<img src=\"%1.jpg\">").arg(first.Key.MediaStem),
                                      QStringLiteral("Talk.mp4 00:12:34")}));
  EXPECT_EQ(note.CardDeck, DeckIdFor(QStringLiteral("Japanese")));
  EXPECT_EQ(deck.Files.value(first.Key.MediaStem + QStringLiteral(".mp3")), FileBytes(first.AudioFile));
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(deck.Files.value(second.Key.MediaStem + QStringLiteral(".jpg")), "JPG"));
  EXPECT_EQ(picture.size(), QSize(64, 36));
  EXPECT_LT(qBlue(picture.pixel(32, 18)) - qRed(picture.pixel(32, 18)), 256);
  EXPECT_GT(qBlue(picture.pixel(32, 18)), 200);
  // The note type and the deck the cards name are in the collection.
  const QJsonObject models = QJsonDocument::fromJson(deck.Models.toUtf8()).object();
  // The note type sits in the col row's models JSON under its id written as a string, with one
  // entry per note field, five in all.
  const QJsonObject model = models.value(QString::number(DeckModelId())).toObject();
  EXPECT_EQ(model.value(QLatin1String("name")).toString(), QStringLiteral("Quennel line"));
  EXPECT_EQ(model.value(QLatin1String("flds")).toArray().size(), 5);
  const QJsonObject decks = QJsonDocument::fromJson(deck.Decks.toUtf8()).object();
  EXPECT_EQ(decks.value(QString::number(DeckIdFor(QStringLiteral("Japanese"))))
                .toObject().value(QLatin1String("name")).toString(),
            QStringLiteral("Japanese"));
}

TEST_F(DeckFileTest, TheSameLineAgainReplacesItsNoteAndMedia) {
  AddToDeckFile(Deck(), {Line("/v/a.mp4", 1000, 2000, QStringLiteral("one"))});
  const TDeckNote again = Line("/v/a.mp4", 1000, 2000, QStringLiteral("one, corrected"), QStringLiteral("eins"));
  const TDeckNote other = Line("/v/a.mp4", 2000, 3000, QStringLiteral("two"));
  // again has the first note's video and times, so it shares its key and replaces it; other adds a
  // second note.
  AddToDeckFile(Deck(), {again, other});

  const TReadDeck deck = ReadDeck(Deck());
  ASSERT_EQ(deck.Notes.size(), 2u);
  std::set<int64_t> ids{deck.Notes[0].Id, deck.Notes[1].Id};
  EXPECT_EQ(ids, (std::set<int64_t>{again.Key.Id, other.Key.Id}));
  for (const TReadNote& note : deck.Notes)
    if (note.Id == again.Key.Id) {
      EXPECT_EQ(note.Fields.mid(0, 2), (QStringList{"one, corrected", "eins"}));
    }
  // Each media name once, with the newest bytes.
  EXPECT_EQ(deck.Media.size(), 4);
  EXPECT_EQ(deck.Entries.size(), 6);
  // The sound entry now holds the corrected note's bytes, not those of the first add.
  EXPECT_EQ(deck.Files.value(again.Key.MediaStem + QStringLiteral(".mp3")), QByteArray("ID3 sound of one, corrected"));
}

TEST_F(DeckFileTest, LineKeysAreStableAndTellLinesApart) {
  const TDeckLineKey key = DeckLineKey("/v/a.mp4", 1000, 2000);
  EXPECT_EQ(DeckLineKey("/v/a.mp4", 1000, 2000).Id, key.Id);
  EXPECT_EQ(DeckLineKey("/v/a.mp4", 1000, 2000).Guid, key.Guid);
  std::set<int64_t> ids{key.Id};
  std::set<QString> guids{key.Guid}, stems{key.MediaStem};
  // Each key differs from the base key in one input only: the video name, the start, the end or
  // the folder, so all five ids, guids and stems must be distinct.
  for (const TDeckLineKey& other : {DeckLineKey("/v/b.mp4", 1000, 2000), DeckLineKey("/v/a.mp4", 1001, 2000),
                                    DeckLineKey("/v/a.mp4", 1000, 2001), DeckLineKey("/w/a.mp4", 1000, 2000)}) {
    ids.insert(other.Id), guids.insert(other.Guid), stems.insert(other.MediaStem);
    // Read as a creation time, an id is a date this century.
    EXPECT_GE(other.Id, 1'000'000'000'000);
    EXPECT_LT(other.Id, 2'000'000'000'000);
  }
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(guids.size(), 5u);
  EXPECT_EQ(stems.size(), 5u);
}

TEST_F(DeckFileTest, AFileThatIsNoDeckIsLeftAlone) {
  QDir().mkpath(QFileInfo(Deck()).path());
  const TDeckNote note = Line("/v/a.mp4", 1000, 2000, QStringLiteral("one"));
  // A short text and a long run of one repeated byte are both not zip archives; each add must
  // throw and leave the file exactly as it was.
  for (const QByteArray& bytes : {QByteArray("plain text, not a zip"), QByteArray(50'000, '\x50')}) {
    WriteBytes(Deck(), bytes);
    EXPECT_THROW(AddToDeckFile(Deck(), {note}), std::runtime_error);
    EXPECT_EQ(FileBytes(Deck()), bytes);
  }
  // A zip of something else: no collection to add to.
  QFile::remove(Deck());
  // libzip builds a valid archive holding one text entry and no collection, which the add must
  // also reject, leaving the archive unchanged.
  zip_t* zip = zip_open(QFile::encodeName(Deck()).constData(), ZIP_CREATE, nullptr);
  ASSERT_NE(zip, nullptr);
  static const char text[] = "not a deck";
  zip_file_add(zip, "readme.txt", zip_source_buffer(zip, text, sizeof text, 0), 0);
  ASSERT_EQ(zip_close(zip), 0);
  const QByteArray zipped = FileBytes(Deck());
  EXPECT_THROW(AddToDeckFile(Deck(), {note}), std::runtime_error);
  EXPECT_EQ(FileBytes(Deck()), zipped);
  // An empty file is a new deck.
  WriteBytes(Deck(), {});
  AddToDeckFile(Deck(), {note});
  EXPECT_EQ(ReadDeck(Deck()).Notes.size(), 1u);
}

TEST_F(DeckFileTest, AFailedAddLeavesTheDeckAsItWas) {
  AddToDeckFile(Deck(), {Line("/v/a.mp4", 1000, 2000, QStringLiteral("one"))});
  const QByteArray before = FileBytes(Deck());
  TDeckNote broken = Line("/v/a.mp4", 2000, 3000, QStringLiteral("two"));
  QFile::remove(broken.PictureFile);  // found missing after the collection was changed
  try {
    // The first note replaces the existing one, so the collection has already been changed when
    // the broken note's picture turns out to be missing; the deck must still keep its old bytes.
    AddToDeckFile(Deck(), {Line("/v/a.mp4", 1000, 2000, QStringLiteral("changed")), broken});
    ADD_FAILURE() << "a missing media file was not reported";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QFileInfo(broken.PictureFile).fileName()));
  }
  EXPECT_EQ(FileBytes(Deck()), before);
  // Nothing left beside it.
  EXPECT_EQ(QDir(QFileInfo(Deck()).path()).entryList(QDir::Files), QStringList{QStringLiteral("Japanese.apkg")});
}

}  // namespace
