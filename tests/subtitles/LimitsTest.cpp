// What no subtitle file is: far too large, or not a file at all. Such input
// is refused at once, before it is read, and never blocks the reader.
#include "SrtFiles.h"

#include "subtitles/uSubtitleCandidates.h"
#include "subtitles/uSubtitleFile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 CapBytes = 64 * 1024 * 1024;

// A file of that size that takes no room on the disk: zeros but for a first entry.
QString SparseFile(TSrtScratch& scratch, const QString& name, qint64 size) {
  const QString path = scratch.Write("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n", name);
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite) || !file.resize(size)) throw std::runtime_error("cannot resize " + name.toStdString());
  return path;
}

std::string ReadError(const QString& fileName) {
  try {
    ReadSubtitleFile(fileName);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(SubtitleLimits, FilesOverTheCapAreRefusedNamingIt) {
  TSrtScratch scratch;
  const std::pair<const char*, qint64> cases[] = {
      {"over.srt", CapBytes + 1}, {"sparse.srt", qint64(2) << 30}, {"sparse.vtt", 3 * CapBytes},
      {"sparse.ass", 5 * CapBytes}};
  for (const auto& [name, size] : cases) {
    const QString path = SparseFile(scratch, name, size);
    const std::string what = ReadError(path);
    EXPECT_NE(what.find(path.toStdString()), std::string::npos) << what;
    EXPECT_NE(what.find("64 MB"), std::string::npos) << what;
    EXPECT_NE(what.find(std::to_string(size)), std::string::npos) << what;
    TSrtLists list{{1, 2, "kept\r\n"}};
    EXPECT_THROW(LoadSrtFile(list, path), std::runtime_error) << name;
    EXPECT_EQ(list.size(), 1u);
  }
}

// A read that blocks on a FIFO is ended by a writer that comes and goes at
// once: the read then sees an empty file instead of hanging the test.
std::string ReadErrorUnblocked(const QString& fileName) {
  std::future<std::string> read = std::async(std::launch::async, [&] { return ReadError(fileName); });
  while (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return read.get();
}

TEST(SubtitleLimits, OnlyRegularFilesAreRead) {
  TSrtScratch scratch;
  const QString fifo = scratch.Folder() + "/pipe.srt";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString link = scratch.Folder() + "/link.srt";
  ASSERT_TRUE(QFile::link(fifo, link));
  const std::pair<QString, const char*> cases[] = {
      {fifo, "a FIFO"}, {link, "a FIFO"}, {"/dev/null", "a device"}, {"/dev/zero", "a device"}};
  for (const auto& [path, kind] : cases) {
    const std::string what = ReadErrorUnblocked(path);
    EXPECT_NE(what.find(path.toStdString()), std::string::npos) << what;
    EXPECT_NE(what.find(kind), std::string::npos) << what;
    EXPECT_NE(what.find("not a regular file"), std::string::npos) << what;
  }
}

// The window lists what lies beside a video: a FIFO there is no candidate,
// and asking for a FIFO named like a video refuses it too.
TEST(SubtitleLimits, FifosBesideAVideoAreNoCandidates) {
  TSrtScratch scratch;
  scratch.Write("", "Talk.mp4");
  scratch.Write("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n", "Talk.de.srt");
  ASSERT_EQ(::mkfifo(QFile::encodeName(scratch.Folder() + "/Talk.srt").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(scratch.Folder() + "/Talk.srt", scratch.Folder() + "/Talk.en.srt"));
  std::vector<QString> labels;
  for (const TSubtitleCandidate& c : SubtitleCandidates(scratch.Folder() + "/Talk.mp4", "en"))
    labels.push_back(c.Label);
  EXPECT_EQ(labels, std::vector<QString>{"Talk.de.srt"});

  const QString video = scratch.Folder() + "/Live.mp4";
  ASSERT_EQ(::mkfifo(QFile::encodeName(video).constData(), 0600), 0);
  std::future<void> read = std::async(std::launch::async, [&] { ReadSubtitlesFor(video); });
  while (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    const int fd = ::open(QFile::encodeName(video).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  try {
    read.get();
    ADD_FAILURE() << "a FIFO was read as a video";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
  }
}

}  // namespace

// Markup that opens and never closes stays text. Looking for its end again
// at every opener made these lines cost many minutes of a frozen reader (a day at
// the size cap); once through the line, they take a moment.
TEST(SubtitleLimits, MarkupThatNeverClosesIsReadInOnePass) {
  constexpr int Bytes = 8 * 1024 * 1024;
  const struct {
    const char* File;
    QByteArray Head;
    QByteArray Opener;
  } cases[] = {{"braces.srt", "1\n00:00:01,000 --> 00:00:02,000\n", "{\\"},
               {"fonts.srt", "1\n00:00:01,000 --> 00:00:02,000\n", "<font "},
               {"braces.ass", "[Events]\nFormat: Layer, Start, End, Style, Text\nDialogue: 0,0:00:01.00,0:00:02.00,S,", "{"},
               {"references.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\n", "&"}};
  TSrtScratch scratch;
  for (const auto& c : cases) {
    const QByteArray line = c.Opener.repeated(Bytes / c.Opener.size());
    const TSubtitleText text = ReadSubtitleFile(scratch.Write(c.Head + line + "\n", c.File));
    ASSERT_EQ(text.Entries.size(), 1u) << c.File;
    EXPECT_EQ(text.Entries[0].Time0, 1000u) << c.File;
    EXPECT_EQ(text.Entries[0].SubStr, QString::fromLatin1(line) + "\r\n") << c.File;
  }
}
