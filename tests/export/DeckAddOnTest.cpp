// Sending notes to the flash-card program's add-on API, against a local
// stand-in that speaks its protocol.
#include "DeckAddOnServer.h"

#include "export/uAnkiConnect.h"
#include "tests/common/Wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Runs the blocking client on a thread of its own while the stand-in answers
// on this one; the client's error, if any.
QString OffThread(const std::function<void()>& work) {
  // The client blocks, and the server can only answer while this thread handles events, so the
  // work runs on a second thread. Any exception it throws comes back as its message text, with the
  // mutex guarding the string the two threads share.
  std::mutex lock;
  QString error;
  std::atomic<bool> isDone = false;
  std::thread thread([&] {
    try {
      work();
    } catch (const std::exception& e) {
      std::lock_guard guard(lock);
      error = QString::fromUtf8(e.what());
    }
    isDone = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return isDone.load(); }, 60000));
  thread.join();
  std::lock_guard guard(lock);
  return error;
}

class DeckAddOnTest : public testing::Test {
protected:
  // Builds a note for a 1.5 s line of /v/Talk.mp4 and writes its audio and picture files into the
  // work folder. Each file holds its own path, so the bytes the server receives can be compared
  // with the file.
  TDeckNote Line(int64_t startMs, const QString& text) {
    TDeckNote note;
    note.Key = DeckLineKey("/v/Talk.mp4", startMs, startMs + 1500);
    note.Sentence = text;
    note.Translation = QStringLiteral("translated ") + text;
    note.Source = DeckSource(QStringLiteral("/v/Talk.mp4"), startMs);
    note.AudioFile = work.filePath(note.Key.MediaStem + QStringLiteral(".mp3"));
    note.PictureFile = work.filePath(note.Key.MediaStem + QStringLiteral(".jpg"));
    for (const QString& path : {note.AudioFile, note.PictureFile}) {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("bytes of " + path.toUtf8());
    }
    return note;
  }
  QTemporaryDir work;
  TDeckAddOnServer server;
};

// Two notes send four media files, one mp3 and one jpg each. The expected Source of the 1000 ms
// line is Talk.mp4 00:00:01, and the Sentence is expected back HTML-escaped.
TEST_F(DeckAddOnTest, AddsTheNoteWithItsMediaOnceAndUpdatesItAfter) {
  TDeckNote note = Line(1000, QStringLiteral("hello <there>"));
  bool isAvailable = false;
  EXPECT_EQ(OffThread([&] {
              TAnkiConnect api(server.Port());
              isAvailable = api.isAvailable();
              api.AddNotes(QStringLiteral("Japanese"), {note, Line(5000, QStringLiteral("other"))});
            }),
            QString());
  EXPECT_TRUE(isAvailable);
  EXPECT_EQ(server.Decks, QStringList{QStringLiteral("Japanese")});
  EXPECT_TRUE(server.Models.contains(QStringLiteral("Quennel line")));
  EXPECT_EQ(server.Media.size(), 4);
  QFile audio(note.AudioFile);
  ASSERT_TRUE(audio.open(QIODevice::ReadOnly));
  EXPECT_EQ(server.Media.value(note.Key.MediaStem + QStringLiteral(".mp3")), audio.readAll());
  ASSERT_EQ(server.Notes.size(), 2);
  const QJsonObject* added = nullptr;
  for (const QJsonObject& each : server.Notes)
    if (each.value(QLatin1String("fields")).toObject().value(QLatin1String("Sentence")).toString().startsWith(QLatin1String("hello")))
      added = &each;
  ASSERT_NE(added, nullptr);
  const QJsonObject fields = added->value(QLatin1String("fields")).toObject();
  EXPECT_EQ(fields.value(QLatin1String("Sentence")).toString(), QStringLiteral("hello &lt;there&gt;"));
  EXPECT_EQ(fields.value(QLatin1String("Audio")).toString(), QStringLiteral("[sound:%1.mp3]").arg(note.Key.MediaStem));
  EXPECT_EQ(fields.value(QLatin1String("Picture")).toString(),
            QStringLiteral("<img src=\"%1.jpg\">").arg(note.Key.MediaStem));
  EXPECT_EQ(fields.value(QLatin1String("Source")).toString(), QStringLiteral("Talk.mp4 00:00:01"));
  EXPECT_EQ(added->value(QLatin1String("deckName")).toString(), QStringLiteral("Japanese"));

  // The same line again: its note is found and rewritten, not added twice.
  note.Translation = QStringLiteral("corrected");
  // The second run sends the same key. findNotes finds the earlier note through the MediaStem in
  // its Audio field, so the note is rewritten, addNote stays at 2 calls, and the note type, which
  // now exists, is not created again.
  EXPECT_EQ(OffThread([&] { TAnkiConnect(server.Port()).AddNotes(QStringLiteral("Japanese"), {note}); }), QString());
  EXPECT_EQ(server.Notes.size(), 2);
  EXPECT_EQ(server.Actions.count(QStringLiteral("addNote")), 2);
  EXPECT_EQ(server.Actions.count(QStringLiteral("updateNoteFields")), 1);
  EXPECT_EQ(server.Actions.count(QStringLiteral("createModel")), 1);
  bool isCorrected = false;
  for (const QJsonObject& each : server.Notes)
    isCorrected |= each.value(QLatin1String("fields")).toObject().value(QLatin1String("Translation")) == QLatin1String("corrected");
  EXPECT_TRUE(isCorrected);
}

TEST_F(DeckAddOnTest, ErrorsAndSilenceAreReported) {
  // The error the server reports must reach the caller as the text of the exception.
  server.FailingAction = QStringLiteral("addNote");
  const QString error = OffThread([&] { TAnkiConnect(server.Port()).AddNotes(QStringLiteral("D"), {Line(0, "x")}); });
  EXPECT_TRUE(error.contains(QStringLiteral("collection is not available"))) << error.toStdString();

  // Nobody listening: not available, and sending says so.
  quint16 closedPort = 0;
  {
    // The probe's port is freed when the probe goes out of scope, so no server is listening on it
    // at that moment.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  bool isAvailable = true;
  const QString refused = OffThread([&] {
    TAnkiConnect api(closedPort);
    isAvailable = api.isAvailable();
    // The expected error comes from AddNotes, because isAvailable only returns a bool: even an
    // empty list must fail when nothing answers.
    api.AddNotes(QStringLiteral("D"), {});
  });
  EXPECT_FALSE(isAvailable);
  EXPECT_FALSE(refused.isEmpty());
}

}  // namespace
