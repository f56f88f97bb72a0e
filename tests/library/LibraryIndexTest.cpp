// Keeping the database in step with the files: what is read again, what is
// removed, and a database that cannot be used.
#include "LibraryFiles.h"
#include "tests/common/Fixtures.h"

#include "library/uLibraryDb.h"
#include "library/uLibraryFiles.h"
#include "library/uLibraryIndexThread.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibrarySearch.h"
#include "subtitles/uSubtitleCandidates.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStringEncoder>
#include <QTimer>
#include <QStringList>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace {

using namespace Qt::StringLiterals;

// "name@seconds:text" for every hit, in the order delivered.
QStringList Find(TLibraryDb& db, const QString& text, const QStringList& scope = {}, bool isRegEx = false) {
  QStringList hits;
  QList<QByteArray> native;
  for (const QString& path : scope) native << QFile::encodeName(path);
  SearchLibrary(db, {text, isRegEx, native}, [&](const TLibraryHit& hit) {
    hits << QStringLiteral("%1@%2:%3").arg(hit.Path.section(u'/', -1)).arg(hit.StartMs / 1000).arg(hit.Text);
    return true;
  });
  return hits;
}

TEST(LibraryIndexTest, ReadsOnlyWhatChanged) {
  TLibraryFiles files;
  files.AddVideo("a.mp4", {"the lighthouse keeper"});
  files.AddVideo("sub/b.mkv", {"no light here", "a lighthouse again"});
  files.AddVideo("sub/deeper/c.webm", {"nothing"});
  QFile(files.Path("notes.txt")).open(QIODevice::WriteOnly);  // not a video
  TLibraryDb db(files.DbPath());

  TLibraryUpdate update = UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(update.Videos, 3);
  EXPECT_EQ(update.Read, 3);
  EXPECT_EQ(Find(db, "lighthouse"), QStringList({"a.mp4@1:the lighthouse keeper", "b.mkv@2:a lighthouse again"}));

  // Another connection sees a new version of the file after any write.
  TLibraryDb other(db, TLibraryDb::TReader{});
  const int64_t version = other.QueryInt("PRAGMA data_version");
  update = UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(update.Read, 0) << "unchanged files are not read again";
  EXPECT_EQ(other.QueryInt("PRAGMA data_version"), version) << "nor is anything written";

  // A changed subtitle file, a new video, a removed video, a removed subtitle file.
  files.AddVideo("a.mp4", {"the lighthouse keeper", "keeps the lighthouse"});
  files.AddVideo("sub/new.mp4", {"lighthouse news"});
  files.Remove("sub/b.mkv");
  files.Remove("sub/deeper/c.srt");
  update = UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(update.Read, 3);
  EXPECT_EQ(update.Removed, 1);
  EXPECT_EQ(Find(db, "lighthouse"), QStringList({"a.mp4@1:the lighthouse keeper", "a.mp4@2:keeps the lighthouse",
                                                 "new.mp4@1:lighthouse news"}));
  EXPECT_TRUE(Find(db, "nothing").isEmpty());
  EXPECT_TRUE(Find(db, "no light").isEmpty());
}

TEST(LibraryIndexTest, UpdatesOnlyUnderTheGivenPaths) {
  TLibraryFiles files;
  files.AddVideo("one/a.mp4", {"alpha"});
  files.AddVideo("two/b.mp4", {"alpha"});
  files.AddVideo("one-more/c.mp4", {"alpha"});  // shares a prefix with one/, not a folder
  TLibraryDb db(files.DbPath());
  UpdateLibrary(db, {files.Root()});
  files.Remove("two/b.mp4");
  // Updating one/ does not see that two/b.mp4 went, nor touch one-more/.
  EXPECT_EQ(UpdateLibrary(db, {files.Path("one")}).Removed, 0);
  EXPECT_EQ(Find(db, "alpha").size(), 3);
  EXPECT_EQ(Find(db, "alpha", {files.Path("one")}), QStringList({"a.mp4@1:alpha"}));
  EXPECT_EQ(Find(db, "alpha", {files.Path("two/b.mp4"), files.Path("one-more")}),
            QStringList({"c.mp4@1:alpha", "b.mp4@1:alpha"}));
  EXPECT_EQ(UpdateLibrary(db, {files.Path("two")}).Removed, 1);
  EXPECT_EQ(Find(db, "alpha").size(), 2);
}

TEST(LibraryIndexTest, ResultsInPathThenTimeOrder) {
  TLibraryFiles files;
  files.AddVideo("b.mp4", {"word one"});
  // Entries out of order in the file come out in time order.
  files.AddVideo("a.mp4", {});
  files.WriteSrt("a.mp4", SrtBytes({{9000, "word late"}, {2000, "word early"}}));
  TLibraryDb db(files.DbPath());
  UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(Find(db, "WORD"), QStringList({"a.mp4@2:word early", "a.mp4@9:word late", "b.mp4@1:word one"}));
  // Videos written later come in path order too, whatever their order of
  // writing; b.mp4 written again is still after a.mp4.
  files.AddVideo("0.mp4", {"word zero"});
  files.AddVideo("b.mp4", {"word one again"});
  UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(Find(db, "WORD"), QStringList({"0.mp4@1:word zero", "a.mp4@2:word early", "a.mp4@9:word late",
                                           "b.mp4@1:word one again"}));
  EXPECT_EQ(Find(db, "word", {}, true), Find(db, "WORD"));
}

// A video read again leaves its old runs in the index until they are a
// quarter of it: read again and again, the index stays near the size of
// one made from nothing, and finds only what the files say now.
TEST(LibraryIndexTest, ReadAgainAndAgainTheIndexStaysRightAndSmall) {
  TLibraryFiles files;
  for (int v = 0; v < 4; ++v) files.AddVideo(QStringLiteral("v%1.mp4").arg(v), {"steady words of a video"});
  TLibraryDb db(files.DbPath());
  UpdateLibrary(db, {files.Root()});
  for (int round = 0; round < 30; ++round) {
    QStringList lines;
    for (int e = 0; e < 50; ++e) lines << QStringLiteral("round %1 line %2 of the changing talk").arg(round).arg(e);
    files.AddVideo("changing.mp4", lines);
    files.Remove(round % 2 ? "v1.srt" : "v2.srt");  // a video loses its subtitles, and finds them again
    files.AddVideo(round % 2 ? "v2.mp4" : "v1.mp4", {"steady words of a video"});
    UpdateLibrary(db, {files.Root()});
    ASSERT_EQ(Find(db, QStringLiteral("round %1 line 49").arg(round)).size(), 1) << round;
    if (round > 0) {
      ASSERT_TRUE(Find(db, QStringLiteral("round %1 line").arg(round - 1)).isEmpty()) << round;
    }
    ASSERT_EQ(Find(db, "steady words").size(), 3) << round;
  }
  TLibraryDb fresh(files.DbPath() + ".fresh");
  UpdateLibrary(fresh, {files.Root()});
  const int64_t rows = db.QueryInt("SELECT count(*) FROM grams");
  EXPECT_LE(rows, 2 * fresh.QueryInt("SELECT count(*) FROM grams")) << rows;
  EXPECT_EQ(Find(db, "the changing talk"), Find(fresh, "the changing talk"));
}

// The walk lists a folder once; each video's sibling files are chosen from
// that listing as from a listing of their own.
TEST(LibraryIndexTest, SiblingsChosenFromOneListingAsFromTheirOwn) {
  TLibraryFiles files;
  const QString folder = files.Path("talks");
  QDir().mkpath(folder);
  for (const char* name : {"Talk.mp4", "Talk.srt", "Talk.en.srt", "Talk.de-DE.vtt", "Talk.ja.ass", "Talk.mp4.srt",
                           "Talk.forced.srt", "talk.srt", "Talk.EN.srt", "Talk.en.txt", ".Talk.mp4", ".Talk.srt",
                           "Ta[l]k*.mp4", "Ta[l]k*.fr.srt", "Other.mkv", "Talkative.srt", "Other.es.vtt"}) {
    QFile file(folder + u'/' + QString::fromUtf8(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
  }
  // A link to a FIFO is no subtitle file; a link to one is.
  ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(folder + "/pipe", folder + "/Talk.it.srt"));
  ASSERT_TRUE(QFile::link(folder + "/Talk.srt", folder + "/Talk.pt.srt"));
  const TLibraryWalk walk = WalkLibrary({QFile::encodeName(files.Root())});
  const QStringList listed = walk.Subtitles.at(QFile::encodeName(folder) + '/');
  for (const char* video : {"Talk.mp4", ".Talk.mp4", "Ta[l]k*.mp4", "Other.mkv"}) {
    const QString path = folder + u'/' + QString::fromUtf8(video);
    for (const char* language : {"en", "ja", "xx"}) {
      QStringList own, among;
      for (const TSubtitleCandidate& c : SubtitleFileCandidates(path, QString::fromUtf8(language))) own << c.File;
      for (const TSubtitleCandidate& c : SubtitleFileCandidatesAmong(path, listed, QString::fromUtf8(language)))
        among << c.File;
      EXPECT_EQ(among, own) << video << " " << language;
    }
  }
}

TEST(LibraryIndexTest, ReadsSubtitlesAsTheWindowChoosesThem) {
  TLibraryFiles files;
  QByteArray utf16 = QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(
      QString::fromUtf8(SrtBytes({{1000, u"Ärger am Leuchtturm"_s}})));
  QFile cp1251(TestDataPath("subtitles/data/russian-windows-1251.srt"));
  ASSERT_TRUE(cp1251.open(QIODevice::ReadOnly));
  QFile mp4(FixturePath("embedded-mov_text.mp4"));
  ASSERT_TRUE(mp4.open(QIODevice::ReadOnly));
  const struct {
    const char* Video;
    const char* Subtitle;  // beside the video, or none: its embedded track
    QByteArray Bytes;      // of the subtitle file, else of the video
    QString Query;
  } cases[] = {
      {"utf16.mp4", "utf16.srt", utf16, u"ärger am"_s},
      {"cp1251.mkv", "cp1251.srt", cp1251.readAll(), u"убежала в лес"_s},
      {"Talk.mp4", "Talk.en.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nweb <b>video</b> text\n", u"video text"_s},
      {"embedded.mp4", nullptr, mp4.readAll(), u"hello there"_s},
  };
  for (const auto& c : cases) {
    QFile video(files.Path(c.Video));
    QFile file(c.Subtitle ? files.Path(c.Subtitle) : video.fileName());
    ASSERT_TRUE(video.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.Bytes) == c.Bytes.size()) << c.Video;
  }
  TLibraryDb db(files.DbPath());
  TLibraryUpdate update = UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(update.Read, 4);
  EXPECT_TRUE(update.Problems.isEmpty()) << update.Problems.join(u'\n').toStdString();
  for (const auto& c : cases) {
    const QStringList hits = Find(db, c.Query);
    EXPECT_EQ(hits.size(), 1) << c.Video << ": " << hits.join(u' ').toStdString();
    EXPECT_TRUE(!hits.isEmpty() && hits[0].startsWith(QString::fromUtf8(c.Video) + u'@')) << c.Video;
  }

  // A file put beside a video, under any name the window takes, is read
  // with its embedded track; taken away, only the track is left.
  QFile added(files.Path("embedded.de.srt"));
  ASSERT_TRUE(added.open(QIODevice::WriteOnly));
  added.write(SrtBytes({{7000, u"beside the video"_s}}));
  added.close();
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 1);
  EXPECT_EQ(Find(db, "beside"), QStringList({"embedded.mp4@7:beside the video"}));
  EXPECT_EQ(Find(db, "hello there").size(), 1);
  added.remove();
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 1);
  EXPECT_TRUE(Find(db, "beside").isEmpty());
  EXPECT_EQ(Find(db, "hello there").size(), 1);
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 0);
}

// Every language of a video is found, not only the one the window opens
// first; a change to any of its files reads the video again.
TEST(LibraryIndexTest, EveryLanguageOfAVideoIsIndexed) {
  TLibraryFiles files;
  files.AddVideo("Talk.mp4", {});
  files.Remove("Talk.srt");
  auto write = [&](const char* AName, const QByteArray& ABytes) {
    QFile file(files.Path(QString::fromUtf8(AName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(ABytes) == ABytes.size()) << AName;
  };
  write("Talk.en.srt", SrtBytes({{1000, u"over the bridge"_s}, {3000, u"same in both"_s}}));
  write("Talk.ja.srt", SrtBytes({{1100, u"橋を渡って"_s}, {3000, u"same in both"_s}}));
  // The same file under a second name adds nothing twice.
  write("Talk.srt", SrtBytes({{1000, u"over the bridge"_s}, {3000, u"same in both"_s}}));
  TLibraryDb db(files.DbPath());
  TLibraryUpdate update = UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(update.Read, 1);
  EXPECT_TRUE(update.Problems.isEmpty()) << update.Problems.join(u'\n').toStdString();
  EXPECT_EQ(Find(db, u"橋"_s), QStringList({u"Talk.mp4@1:橋を渡って"_s}));
  EXPECT_EQ(Find(db, "bridge"), QStringList({"Talk.mp4@1:over the bridge"}));
  EXPECT_EQ(Find(db, "same in both"), QStringList({"Talk.mp4@3:same in both"}));
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 0);

  // The second language changed, the first did not.
  write("Talk.ja.srt", SrtBytes({{1100, u"川を渡って"_s}}));
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 1);
  EXPECT_TRUE(Find(db, u"橋"_s).isEmpty());
  EXPECT_EQ(Find(db, u"川"_s).size(), 1);
  // A third added, one that holds no lines: the others are still found.
  write("Talk.de.srt", QByteArray("\x00\x01\x02 not a subtitle at all", 26));
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 1);
  EXPECT_EQ(Find(db, u"川"_s).size(), 1);
  EXPECT_EQ(Find(db, "bridge").size(), 1);
  files.Remove("Talk.ja.srt");
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 1);
  EXPECT_TRUE(Find(db, u"川"_s).isEmpty());
}

TEST(LibraryIndexTest, UnreadableAndOddFilesAreSkipped) {
  TLibraryFiles files;
  files.AddVideo("good.mp4", {"fine line"});
  files.AddVideo("garbage.mp4", {});
  files.WriteSrt("garbage.mp4", QByteArray("\x00\x01\x02 not a subtitle at all", 26));
  files.AddVideo("locked.mp4", {"fine line too"});
  QFile::setPermissions(files.Path("locked.srt"), QFileDevice::Permissions());
  files.AddVideo("plain.mp4", {});
  files.Remove("plain.srt");  // a video without subtitles
  TLibraryDb db(files.DbPath());
  const TLibraryUpdate update = UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(update.Videos, 4);
  EXPECT_EQ(Find(db, "fine").size(), QFile(files.Path("locked.srt")).open(QIODevice::ReadOnly) ? 2 : 1);
  // Not read again until it changes.
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 0);
}

TEST(LibraryIndexTest, CancelledUpdateGoesOnNextTime) {
  TLibraryFiles files;
  for (int i = 0; i < 10; ++i) files.AddVideo(QStringLiteral("v%1.mp4").arg(i), {"shared words"});
  TLibraryDb db(files.DbPath());
  const TLibraryUpdate first =
      UpdateLibrary(db, {files.Root()}, [](const TLibraryProgress& progress) { return progress.Done < 4; });
  EXPECT_TRUE(first.isCancelled);
  EXPECT_EQ(first.Read, 4);
  EXPECT_EQ(Find(db, "shared").size(), 4);
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 6);
  EXPECT_EQ(Find(db, "shared").size(), 10);
}

TEST(LibraryIndexTest, TwoWritersOnOneFile) {
  TLibraryFiles files;
  for (int i = 0; i < 30; ++i)
    files.AddVideo(QStringLiteral("d%1/v%2.mp4").arg(i % 3).arg(i), {QStringLiteral("line %1 of many").arg(i)});
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&] {
      try {
        TLibraryDb db(files.DbPath());
        UpdateLibrary(db, {files.Root()});
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        ++failures;
      }
    });
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  TLibraryDb db(files.DbPath());
  EXPECT_EQ(Find(db, "of many").size(), 30);
  EXPECT_EQ(UpdateLibrary(db, {files.Root()}).Read, 0);
}

}  // namespace

namespace {

TEST(LibraryIndexThreadTest, ReportsProgressAndFinishes) {
  TLibraryFiles files;
  for (int i = 0; i < 5; ++i) files.AddVideo(QStringLiteral("f%1/v.mp4").arg(i), {"background words"});
  TLibraryIndexThread thread(files.DbPath());
  QStringList folders;
  qint64 read = -1;
  QEventLoop loop;
  // The loop as context: the reports arrive in this thread, queued.
  QObject::connect(&thread, &TLibraryIndexThread::Progress, &loop,
                   [&](qint64, qint64 total, const QString& folder) {
                     EXPECT_EQ(total, 5);
                     folders << folder;
                   });
  QObject::connect(&thread, &TLibraryIndexThread::Finished, &loop, [&](qint64 r, qint64, const QStringList&, bool) {
    read = r;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  thread.Start({files.Root()});
  loop.exec();
  EXPECT_EQ(read, 5);
  ASSERT_FALSE(folders.isEmpty());
  EXPECT_EQ(folders.first(), files.Path("f0"));
  EXPECT_FALSE(thread.isRunning());
  TLibraryDb db(files.DbPath());
  EXPECT_EQ(Find(db, "background").size(), 5);
}

TEST(LibraryIndexThreadTest, StopsWhenDestroyedMidUpdate) {
  TLibraryFiles files;
  for (int i = 0; i < 50; ++i) {
    QStringList lines;
    for (int e = 0; e < 200; ++e) lines << QStringLiteral("line %1").arg(e);
    files.AddVideo(QStringLiteral("v%1.mp4").arg(i), lines);
  }
  {
    TLibraryIndexThread thread(files.DbPath());
    thread.Start({files.Root()});
    thread.Start({files.Root()});  // a second start stops the first
  }
  // Whatever was written is whole: the next update reads the rest.
  TLibraryDb db(files.DbPath());
  const TLibraryUpdate update = UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(Find(db, "line 199").size(), 50);
  EXPECT_LE(update.Read, 50);
}

TEST(LibraryIndexTest, StopDuringAnEmbeddedReadLeavesTheVideoToTheNextUpdate) {
  TLibraryFiles files;
  // Matroska: its track is read by a demuxing pipeline, which asks.
  QFile mkv(FixturePath("embedded-srt.mkv"));
  ASSERT_TRUE(mkv.open(QIODevice::ReadOnly));
  QFile video(files.Path("embedded.mkv"));
  ASSERT_TRUE(video.open(QIODevice::WriteOnly) && video.write(mkv.readAll()) > 0);
  video.close();
  TLibraryDb db(files.DbPath());
  // The first ask (before the video) lets it be read; the next, from inside
  // the read, stops the update.
  int asked = 0;
  TLibraryUpdate update = UpdateLibrary(db, {files.Root()}, {}, [&] { return ++asked > 1; });
  EXPECT_TRUE(update.isCancelled);
  EXPECT_GT(asked, 1);
  EXPECT_EQ(update.Read, 0);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM videos"), 0);
  update = UpdateLibrary(db, {files.Root()});
  EXPECT_EQ(update.Read, 1);
  EXPECT_EQ(Find(db, u"hello there"_s).size(), 1);
}

}  // namespace
