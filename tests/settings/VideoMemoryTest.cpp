#include "settings/uVideoMemory.h"
#include "tests/settings/FileTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

QByteArray Video(int n) { return "/videos/clip " + QByteArray::number(n) + ".mp4"; }

std::optional<int64_t> PositionOf(const TVideoMemory& memory, int n) {
  const auto state = memory.Recall(Video(n));
  return state ? std::optional(state->PositionMs) : std::nullopt;
}

// The store under $XDG_DATA_HOME, as the program finds it.
class VideoMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FSavedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.path()));
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", FSavedHome); }

  QTemporaryDir FDir;
  QByteArray FSavedHome;
  QStringList FReports;
  TVideoMemory::TReport Report = [this](const QString& AMessage) { FReports << AMessage; };
};

TEST_F(VideoMemory, TheSecondStartRecallsEachVideo) {
  const QString file = FDir.path() + "/quennel/videos.json";
  ASSERT_EQ(TVideoMemory::DefaultFileName(), file);
  // Two names that differ in one byte that is not UTF-8: both would read
  // as the same name in Unicode.
  const QByteArray latin1E = "/videos/caf\xE9.mkv", latin1E2 = "/videos/caf\xE8.mkv";
  const TVideoState talk{83250, "/subs/talk.en.srt", "/videos/talk.mp4#2", -1500, 1.25,
                         TSubtitleFit{25 / 23.976, 812, {{0, 3210}, {540, -16790}}}};
  const TVideoState cafe{5000, {}, {}, 0, 0.75, {}};
  const TVideoState cafe2{7000, "/subs/caf\u00E9.srt", {}, 250, 1.0, {}};
  {
    TVideoMemory memory(TVideoMemory::DefaultFileName(), Report);
    EXPECT_EQ(memory.Recall(QStringLiteral("/videos/talk.mp4")), std::nullopt);
    memory.Opened(QStringLiteral("/videos/talk.mp4"));
    memory.Remember(QStringLiteral("/videos/talk.mp4"), talk);
    memory.Remember(latin1E, cafe);
    memory.Remember(latin1E2, cafe2);
    memory.Opened(QStringLiteral("/videos/only opened.webm"));
  }  // saved on the way out, the folder made
  TVideoMemory memory(TVideoMemory::DefaultFileName(), Report);
  EXPECT_EQ(memory.Recall(QStringLiteral("/videos/talk.mp4")), talk);
  EXPECT_EQ(memory.Recall(latin1E), cafe);
  EXPECT_EQ(memory.Recall(latin1E2), cafe2);
  EXPECT_EQ(memory.Recall(QStringLiteral("/videos/only opened.webm")), std::nullopt);
  EXPECT_EQ(memory.RecentPaths(),
            (QList<QByteArray>{"/videos/only opened.webm", latin1E2, latin1E, "/videos/talk.mp4"}));
  EXPECT_EQ(memory.Recent().front(), "/videos/only opened.webm");
  EXPECT_TRUE(FReports.isEmpty()) << FReports.join('\n').toStdString();
  EXPECT_EQ(QDir(FDir.path() + "/quennel").entryList(QDir::Files | QDir::Hidden), QStringList{"videos.json"});
}

// The last 1,000 videos opened are remembered, the last 20 listed, each once.
TEST_F(VideoMemory, KeepsTheNewestVideosAndListsTheLastOpened) {
  const QString file = FDir.filePath("videos.json");
  {
    TVideoMemory memory(file, Report);
    for (int n = 0; n <= 1000; ++n) {
      memory.Remember(Video(n), TVideoState{n * 1000, {}, {}, 0, 1.0, {}});
      if (n == 500) memory.Opened(Video(0));  // opened again: not the oldest any more
    }
    memory.Opened(Video(995));
    EXPECT_TRUE(memory.Save());
  }
  TVideoMemory memory(file, Report);
  EXPECT_EQ(PositionOf(memory, 0), 0);
  EXPECT_EQ(memory.Recall(Video(1)), std::nullopt);  // the least recently opened
  EXPECT_EQ(PositionOf(memory, 2), 2000);
  EXPECT_EQ(PositionOf(memory, 1000), 1000000);
  QList<QByteArray> recent{Video(995)};
  for (int n = 1000; recent.size() < 20; --n)
    if (n != 995) recent << Video(n);
  EXPECT_EQ(memory.RecentPaths(), recent);
  // Forgetting goes on from where the file left it.
  memory.Opened(Video(2000));
  EXPECT_EQ(memory.Recall(Video(2)), std::nullopt);
  EXPECT_EQ(PositionOf(memory, 3), 3000);
}

// Whatever lies where the file should be, the memory starts; a file not ours
// is kept aside for the user, never written over.
TEST_F(VideoMemory, AFileNotOursIsMovedAsideAndTheMemoryStartsEmpty) {
  const QString file = FDir.filePath("videos.json");
  const struct {
    const char* Name;
    QByteArray Content;
  } cases[] = {
      {"cut short", R"({"format":"quennel videos","version":1,"videos":[{"path":"/a.mp4","st)"},
      {"binary", QByteArray("\x00\xFF\xFE\x01 garbage", 12)},
      {"another program's JSON", R"({"videos":[{"path":"/a.mp4"}]})"},
      {"a list", R"([{"path":"/a.mp4"}])"},
      {"a later version", R"({"format":"quennel videos","version":2,"videos":[]})"},
  };
  WriteAll(file + ".damaged-1", "an earlier one");
  int n = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FReports.clear();
    WriteAll(file, c.Content);
    {
      TVideoMemory memory(file, Report);
      EXPECT_TRUE(memory.RecentPaths().isEmpty());
      const QString aside = file + ".damaged-" + QString::number(n++);
      EXPECT_EQ(ReadAll(aside), c.Content);
      ASSERT_EQ(FReports.size(), 1);
      EXPECT_TRUE(FReports[0].contains(aside)) << FReports[0].toStdString();
      memory.Opened(QStringLiteral("/videos/new.mp4"));
    }
    EXPECT_EQ(TVideoMemory(file).RecentPaths(), QList<QByteArray>{"/videos/new.mp4"});
  }
  EXPECT_EQ(ReadAll(file + ".damaged-1"), "an earlier one");

  // Bad values in a file of ours lose only themselves.
  WriteAll(file, R"({"format":"quennel videos","version":1,"videos":[
      {"path":"/a.mp4","state":{"position":-5,"speed":"fast","offset":"x","subtitle":7}},
      {"pathBytes":"!!"}, 12, {"path":"/a.mp4"},
      {"path":"/b.mp4","state":{"position":1e300,"speed":0.5,"offset":-250,"fit":{"ratio":9,"entries":3,"runs":[]}}},
      {"path":"/c.mp4","state":{"fit":{"ratio":1,"entries":3,"runs":[[1,5],[0,7]]}}},
      {"path":"/d.mp4","state":{"fit":{"ratio":1,"entries":3,"runs":[[0,5],[3,7]]}}},
      {"path":"/e.mp4","state":{"fit":{"ratio":1,"entries":3,"runs":[[0,5],[2,"x"]]}}}]})");
  FReports.clear();
  TVideoMemory memory(file, Report);
  EXPECT_TRUE(FReports.isEmpty());
  EXPECT_EQ(memory.RecentPaths(), (QList<QByteArray>{"/a.mp4", "/b.mp4", "/c.mp4", "/d.mp4", "/e.mp4"}));
  EXPECT_EQ(memory.Recall(QStringLiteral("/a.mp4")), TVideoState{});
  // A fit out of range, runs out of order or past the entries: no fit.
  EXPECT_EQ(memory.Recall(QStringLiteral("/b.mp4")), (TVideoState{0, {}, {}, -250, 0.5, {}}));
  for (const char* path : {"/c.mp4", "/d.mp4", "/e.mp4"}) EXPECT_EQ(memory.Recall(QString::fromLatin1(path)), TVideoState{});
}

// Where nothing can be written, the memory works for this run and the user
// hears of it once.
TEST_F(VideoMemory, WithoutAPlaceToWriteItRemembersForThisRun) {
  WriteAll(FDir.filePath("a file"), "x");
  const struct {
    const char* Name;
    QString File;
  } cases[] = {
      {"no folder can be made", FDir.filePath("a file/quennel/videos.json")},
      {"a folder where the file goes", FDir.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FReports.clear();
    {
      TVideoMemory memory(c.File, Report);
      memory.Remember(Video(1), TVideoState{1000, {}, {}, 0, 1.0, {}});
      EXPECT_FALSE(memory.Save());
      memory.Remember(Video(2), TVideoState{2000, {}, {}, 0, 1.0, {}});
      EXPECT_FALSE(memory.Save());
      EXPECT_EQ(PositionOf(memory, 1), 1000);
      EXPECT_EQ(memory.RecentPaths(), (QList<QByteArray>{Video(2), Video(1)}));
    }
    ASSERT_EQ(FReports.size(), 1) << FReports.join('\n').toStdString();
    EXPECT_TRUE(FReports[0].contains(c.File)) << FReports[0].toStdString();
  }
  EXPECT_EQ(ReadAll(FDir.filePath("a file")), "x");
}

TEST_F(VideoMemory, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
  const QString file = FDir.filePath("videos.json");
  {
    TVideoMemory memory(file, Report);
    memory.Remember(Video(1), TVideoState{1000, {}, {}, 0, 1.0, {}});
  }
  const QByteArray old = ReadAll(file);
  {
    TVideoMemory memory(file, Report);
    for (int n = 2; n < 200; ++n) memory.Remember(Video(n), TVideoState{n, "/subs/a long subtitle name.srt", {}, 0, 1.0, {}});
    // A file-size limit stops the write part of the way, as a full disk would.
    bool saved1 = true;
    WithFileSizeLimit(4096, [&] { saved1 = memory.Save(); });
    EXPECT_FALSE(saved1);
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"videos.json"});
  }  // the limit gone, the save on the way out succeeds
  EXPECT_EQ(PositionOf(TVideoMemory(file), 199), 199);
  EXPECT_EQ(FReports.size(), 1);
}

}  // namespace
