// Lines exported to a deck end to end: the media cut from a real video, the
// deck read back, the add-on API's stand-in, and the command line.
#include "DeckAddOnServer.h"
#include "DeckRead.h"

#include "export/uDeckExport.h"
#include "tests/common/Wait.h"
#include "tests/export/ExportTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace {

// Allowed gap in milliseconds between a decoded sound's length and the cut expected from the
// line's times plus padding.
constexpr int64_t ToleranceMs = 40;

// What a window does on the export's wake-ups: counts them.
class TWakeCounter : public QObject {
  Q_OBJECT
public:
  // Q_INVOKABLE lets the export job call this by the name "Wake" passed to TDeckExportJob; the
  // test polls Count until the job has called it at least twice.
  Q_INVOKABLE void Wake() { ++Count; }
  int Count = 0;
};

// Each line built here cuts from the counter fixture video and leaves its last member empty, so
// its Picture stays null and the export has to grab the frame from the video itself.
TExportLine CounterLine(int64_t startMs, int64_t endMs, const QString& text, const QString& translation = {}) {
  return {CounterVideo(), startMs, endMs, text, translation, {}};
}

// The deck's sound file of a note, decoded.
TDecoded DecodedSound(const TReadDeck& deck, const TReadNote& note, const TScratchDir& dir) {
  // The sound field reads "[sound:NAME]": the section after the first colon gives "NAME]" and
  // chopped(1) drops the bracket, so "[sound:ab.mp3]" becomes "ab.mp3". The bytes go to a file
  // because DecodeMedia reads from a path.
  const QString name = note.Fields.value(2).section(u':', 1).chopped(1);  // [sound:NAME]
  const QString path = dir.Path(QStringLiteral("read-") + name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(deck.Files.value(name));
  file.close();
  return DecodeMedia(path);
}

QImage DeckPicture(const TReadDeck& deck, const TReadNote& note) {
  // Takes the text between the first and second double quote, so <img src="ab.jpg"> yields
  // "ab.jpg"; a missing name gives empty bytes and a null image, which the caller asserts against.
  const QString name = note.Fields.value(3).section(u'"', 1, 1);  // <img src="NAME">
  QImage picture;
  picture.loadFromData(deck.Files.value(name), "JPG");
  return picture;
}

TEST(DeckExport, TheDeckHoldsEachLineWithItsSoundAndPicture) {
  TScratchDir dir;
  TDeckExportOptions options;
  options.DeckPath = dir.Path(QStringLiteral("Cards.apkg"));
  // With 250 ms of padding on each side the expected sound runs 500 ms longer than its line: 5000
  // to 6500 should decode to about 2000 ms.
  options.PaddingMs = 250;
  // The frame on screen, larger than a card's: made smaller.
  QImage onScreen(1280, 720, QImage::Format_RGB32);
  onScreen.fill(Qt::green);
  TExportLine shown = CounterLine(9'000, 10'200, QStringLiteral("shown"));
  shown.Picture = onScreen;
  const std::vector<TExportLine> lines{CounterLine(5'000, 6'500, QStringLiteral("first line"), QStringLiteral("erste")),
                                       shown, CounterLine(20'040, 20'500, QStringLiteral("third"))};
  // The progress callback may run on export worker threads, so the set of reported counts is
  // guarded; each call must report a total of three, and the done counts together must be exactly
  // 1, 2 and 3.
  std::mutex lock;
  std::set<int> progress;
  const std::atomic<bool> cancel = false;
  const TDeckExportResult result = ExportLinesToDeck(lines, options, cancel, [&](int done, int total) {
    std::lock_guard guard(lock);
    EXPECT_EQ(total, 3);
    progress.insert(done);
  });
  EXPECT_EQ(result.Error, QString());
  EXPECT_EQ(result.Written, 3);
  EXPECT_FALSE(result.isAddOn);
  EXPECT_EQ(progress, (std::set<int>{1, 2, 3}));

  const TReadDeck deck = ReadDeck(options.DeckPath);
  // Two media files per note: one sound and one picture for each of the three lines.
  EXPECT_EQ(deck.Media.size(), 6);
  ASSERT_EQ(deck.Notes.size(), 3u);
  for (const TReadNote& note : deck.Notes) {
    // ReadDeck returns notes ordered by id, not in export order, so each note is matched to its
    // line by the sentence field.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const TExportLine& l) { return l.Text == note.Fields[0]; });
    ASSERT_NE(line, lines.end()) << note.Fields[0].toStdString();
    SCOPED_TRACE(line->Text.toStdString());
    EXPECT_EQ(note.Fields[1], line->Translation);
    EXPECT_TRUE(note.Fields[2].startsWith(QLatin1String("[sound:"))) << note.Fields[2].toStdString();
    EXPECT_TRUE(note.Fields[3].startsWith(QLatin1String("<img src=\""))) << note.Fields[3].toStdString();
    // Seconds are zero-padded to two digits, so 9000 ms gives "counter.mp4 00:00:09" and 20040 ms
    // gives "00:00:20"; this format only fits lines in the video's first minute.
    EXPECT_EQ(note.Fields[4], QStringLiteral("counter.mp4 00:00:%1").arg(line->StartMs / 1000, 2, 10, QLatin1Char('0')));
    const TDecoded sound = DecodedSound(deck, note, dir);
    ASSERT_EQ(sound.Error, QString());
    EXPECT_NEAR(double(sound.AudioNs()) / 1e6, double(line->EndMs - line->StartMs + 2 * options.PaddingMs),
                double(ToleranceMs));
    const QImage picture = DeckPicture(deck, note);
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), 640);
    if (line->Picture.isNull()) {
      // Grabbed from the video: the frame on screen at the line's start.
      EXPECT_EQ(CounterIn(picture), CounterFrameAt(line->StartMs));
    } else {
      // The 1280x720 frame is scaled to the 640-pixel limit keeping its shape, giving 640x360; the
      // centre pixel is checked against a threshold because JPEG alters exact colours.
      EXPECT_EQ(picture.size(), QSize(640, 360));
      EXPECT_GT(qGreen(picture.pixel(320, 180)), 200);
    }
  }
}

TEST(DeckExport, TheSameLineTwiceIsOneNote) {
  TScratchDir dir;
  TDeckExportOptions options;
  options.DeckPath = dir.Path(QStringLiteral("Cards.apkg"));
  const std::atomic<bool> cancel = false;
  // Twice in one export, then again in the next.
  const TExportLine line = CounterLine(3'000, 4'000, QStringLiteral("again"));
  // Both copies share one key, so one note is written and Written counts it once.
  EXPECT_EQ(ExportLinesToDeck({line, line}, options, cancel).Written, 1);
  const TReadDeck first = ReadDeck(options.DeckPath);
  ASSERT_EQ(first.Notes.size(), 1u);
  // The repeated line replaces its note instead of adding another, so two lines give two notes in
  // all, one keeping the id of the first export's note.
  EXPECT_EQ(ExportLinesToDeck({line, CounterLine(4'000, 5'000, QStringLiteral("next"))}, options, cancel).Written, 2);
  const TReadDeck second = ReadDeck(options.DeckPath);
  ASSERT_EQ(second.Notes.size(), 2u);
  EXPECT_TRUE(second.Notes[0].Id == first.Notes[0].Id || second.Notes[1].Id == first.Notes[0].Id);
  // Four media files for two notes: the repeated line's sound and picture replaced their older
  // entries rather than joining them.
  EXPECT_EQ(second.Media.size(), 4);
}

TEST(DeckExport, FailuresAndCancelLoseNothingMade) {
  TScratchDir dir;
  TDeckExportOptions options;
  options.DeckPath = dir.Path(QStringLiteral("Cards.apkg"));
  std::atomic<bool> cancel = false;
  // A line of a missing video fails alone; the others are written.
  TExportLine missing = CounterLine(1'000, 2'000, QStringLiteral("gone"));
  missing.Video = dir.Path(QStringLiteral("missing.mp4"));
  TDeckExportResult result = ExportLinesToDeck({missing, CounterLine(1'000, 2'000, QStringLiteral("here"))}, options, cancel);
  EXPECT_EQ(result.Written, 1);
  EXPECT_EQ(result.Failed, 1);
  // The error must name the missing video so the failing line can be told apart.
  EXPECT_TRUE(result.Error.contains(QLatin1String("missing.mp4"))) << result.Error.toStdString();
  EXPECT_EQ(ReadDeck(options.DeckPath).Notes.size(), 1u);

  // Cancelled from the first progress on, with one worker: the line done is
  // written, the rest are not made, and nothing counts as failed.
  options.Workers = 1;
  std::vector<TExportLine> many;
  for (int i = 0; i < 6; ++i) many.push_back(CounterLine(10'000 + i * 1000, 10'500 + i * 1000, QString::number(i)));
  // The callback raises cancel after the first finished line; with one worker no other line is
  // under way, so exactly one note joins the one written above, giving two.
  result = ExportLinesToDeck(many, options, cancel, [&](int, int) { cancel = true; });
  EXPECT_TRUE(result.isCancelled);
  EXPECT_EQ(result.Failed, 0);
  EXPECT_EQ(result.Written, 1);
  EXPECT_EQ(ReadDeck(options.DeckPath).Notes.size(), 2u);

  // Nowhere to write: said, and the folder's contents stay.
  options.DeckPath = dir.Path(QStringLiteral("folder.apkg"));
  // A directory created at the deck path leaves the export no file it can write there.
  QDir().mkpath(options.DeckPath);
  cancel = false;
  result = ExportLinesToDeck({CounterLine(1'000, 2'000, QStringLiteral("x"))}, options, cancel);
  EXPECT_EQ(result.Written, 0);
  EXPECT_FALSE(result.Error.isEmpty());
}

// The add-on API, when it answers, takes the notes; the file is not written.
TEST(DeckExport, TheAddOnTakesTheNotesWhenItAnswers) {
  TScratchDir dir;
  TDeckAddOnServer server;
  TDeckExportOptions options;
  options.DeckPath = dir.Path(QStringLiteral("Japanese.apkg"));
  // AddOnOrFile tries the add-on at AddOnPort first and writes the file only when no answer comes;
  // here the local server answers.
  options.Target = TDeckExportOptions::TTarget::AddOnOrFile;
  options.AddOnPort = server.Port();
  TWakeCounter window;
  TDeckExportJob job({CounterLine(2'000, 3'000, QStringLiteral("sent"), QStringLiteral("gesendet"))}, options, &window,
                     "Wake");
  // The job runs asynchronously; the test waits up to a minute for it to finish before reading its
  // result.
  ASSERT_TRUE(WaitUntil([&] { return job.State().isFinished; }, 60000));
  EXPECT_TRUE(WaitUntil([&] { return window.Count >= 2; }));  // the line, and the end
  const TDeckExportResult result = job.State().Result;
  EXPECT_EQ(result.Error, QString());
  EXPECT_TRUE(result.isAddOn);
  EXPECT_EQ(result.Written, 1);
  // Sending to the add-on must not also create the deck file.
  EXPECT_FALSE(QFileInfo::exists(options.DeckPath));
  ASSERT_EQ(server.Notes.size(), 1);
  const QJsonObject fields = server.Notes.begin()->value(QLatin1String("fields")).toObject();
  EXPECT_EQ(fields.value(QLatin1String("Sentence")).toString(), QStringLiteral("sent"));
  EXPECT_EQ(fields.value(QLatin1String("Translation")).toString(), QStringLiteral("gesendet"));
  EXPECT_EQ(server.Media.size(), 2);
  // The add-on receives a deck name taken from the deck file's base name, Japanese.apkg giving
  // "Japanese".
  EXPECT_EQ(server.Decks, QStringList{QStringLiteral("Japanese")});
}

struct TRun {
  int Code = -1;
  QString Err;
};

// Runs the built quennel binary with standard input closed, so it cannot wait for input, and
// allows three minutes. An abnormal exit reports -1, which never matches an expected code.
TRun Quennel(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(QUENNEL_BINARY), args);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(180000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardError())};
}

// quennel --search TEXT FOLDER --export-apkg DECK: the library's hits as notes.
TEST(DeckExport, CommandLineExitCodes) {
  TScratchDir dir;
  const QString folder = dir.Path(QStringLiteral("videos"));
  QDir().mkpath(folder);
  ASSERT_TRUE(QFile::copy(CounterVideo(), folder + QStringLiteral("/talk.mp4")));
  QFile srt(folder + QStringLiteral("/talk.srt"));
  ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
  // Three cues: the first and third contain "bridge", the second "river", so one search can pick
  // two of them and another the remaining one.
  srt.write("1\n00:00:01,000 --> 00:00:02,000\nthe bridge\n\n2\n00:00:04,000 --> 00:00:05,500\na river\n\n"
            "3\n00:00:08,000 --> 00:00:09,000\nthe bridge again\n\n");
  srt.close();
  const QString deck = dir.Path(QStringLiteral("Cards.apkg"));
  // Each run searches the same folder with the same library database and differs only in its
  // search arguments and deck path.
  auto run = [&](const QStringList& extra, const QString& to) {
    return Quennel(QStringList{QStringLiteral("--search")} + extra +
                   QStringList{folder, QStringLiteral("--db"), dir.Path(QStringLiteral("library.sqlite")),
                               QStringLiteral("--export-apkg"), to});
  };

  TRun result = run({QStringLiteral("bridge")}, deck);
  EXPECT_EQ(result.Code, 0) << result.Err.toStdString();
  TReadDeck read = ReadDeck(deck);
  // The two "bridge" cues give two notes with a sound and a picture each.
  ASSERT_EQ(read.Notes.size(), 2u);
  EXPECT_EQ(read.Media.size(), 4);
  // A regular expression adds the other line to the same deck.
  result = run({QStringLiteral("--regex"), QStringLiteral("riv(er)?")}, deck);
  EXPECT_EQ(result.Code, 0) << result.Err.toStdString();
  EXPECT_EQ(ReadDeck(deck).Notes.size(), 3u);

  const QString other = dir.Path(QStringLiteral("Other.apkg"));
  // Nothing matches, which the binary reports with exit code 1 and without creating the deck.
  result = run({QStringLiteral("nowhere")}, other);
  EXPECT_EQ(result.Code, 1) << result.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(other));

  // Errors: a broken expression, a deck that is a folder. One line each.
  QDir().mkpath(other);
  for (const auto& [args, to] : {std::pair{QStringList{QStringLiteral("--regex"), QStringLiteral("(")}, deck},
                                 std::pair{QStringList{QStringLiteral("bridge")}, other}}) {
    result = run(args, to);
    EXPECT_EQ(result.Code, 2) << args.join(u' ').toStdString();
    // Each error must be reported as exactly one line on standard error.
    EXPECT_EQ(result.Err.count(u'\n'), 1) << result.Err.toStdString();
  }
  // The failed runs left the earlier deck with its three notes.
  EXPECT_EQ(ReadDeck(deck).Notes.size(), 3u);
}

}  // namespace

#include "DeckExportTest.moc"
