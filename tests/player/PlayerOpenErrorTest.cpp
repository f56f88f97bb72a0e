// An open that fails says why in plain words: no such file, no permission,
// not a file, no decoder for the format (named as GStreamer names it), or
// what GStreamer said; and the player is left with nothing open.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QFile>
#include <QTemporaryDir>

#include "tests/player/PlayerTestUtil.h"

namespace {

// As on a machine without them: no decoder for ACaps is picked any more in
// this process.
void DropDecodersFor(const char* ACaps) {
  GstCaps* caps = gst_caps_from_string(ACaps);
  GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_NONE);
  GList* able = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
  for (GList* l = able; l; l = l->next) gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(l->data), GST_RANK_NONE);
  gst_plugin_feature_list_free(able);
  gst_plugin_feature_list_free(decoders);
  gst_caps_unref(caps);
}

void WriteFile(const QString& APath, const QByteArray& AData) {
  QFile f(APath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(AData);
}

}  // namespace

// Opens AFile and answers why it failed: at once, or from the bus.
QString OpenFailure(TRecordingPlayer& p, const QString& AFile) {
  if (!p->OpenURL(AFile)) {
    EXPECT_TRUE(p.OpenFailure.isEmpty());  // said once, by the answer
    return p->OpenError();
  }
  EXPECT_TRUE(WaitUntil([&] { return !p.OpenFailure.isEmpty() || p.DurationCount > 0; }));
  EXPECT_EQ(p.OpenFailure, p->OpenError());
  return p.OpenFailure;
}

TEST(PlayerOpenError, SaysWhyInPlainWordsAndLeavesNothingOpen) {
  QTemporaryDir dir;
  const QString notes = dir.filePath("notes.mp4");
  WriteFile(notes, "These are notes, not a video.\n");
  const QString fifo = dir.filePath("pipe.mp4");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString File;
    QString Starts;
  } cases[] = {
      {dir.filePath("missing.mp4"), "There is no such file."},
      {dir.path(), "It is not a file"},
      {fifo, "It is not a file"},
      {notes, "It is not a video or sound file that can be played. GStreamer says: "},
      {FixturePath("subtitles-only.mp4"), "It holds neither video nor audio."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File.toStdString());
    TRecordingPlayer p;
    const QString reason = OpenFailure(p, c.File);
    EXPECT_TRUE(reason.startsWith(c.Starts)) << reason.toStdString();
    EXPECT_FALSE(reason.contains("0x")) << reason.toStdString();
    EXPECT_EQ(p->State(), TPlayerState::Closed);
    EXPECT_EQ(p->Pipeline(), nullptr);
    EXPECT_FALSE(p->HasVideo());
    EXPECT_EQ(p.DurationCount, 0);
    // Harmless on nothing.
    EXPECT_FALSE(p->SetNewPosition(Hns(1)));
    p->StartPause();
    Pump(100);
    EXPECT_TRUE(p.Reports.empty());
    EXPECT_TRUE(p->MediaShutDown());
  }
  // GStreamer's own words follow the plain sentence.
  TRecordingPlayer p;
  EXPECT_GT(OpenFailure(p, notes).size(), 60);
  // A good file after a bad one opens, with no reason left over.
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  EXPECT_EQ(p->OpenError(), QString());
}

TEST(PlayerOpenError, AnErrorWhilePlayingIsReportedAndTheVideoStaysOpen) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  p->StartPause();
  // What a damaged stream makes a decoder post, which clean media cannot.
  GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "Could not decode stream.");
  gst_element_post_message(p->Pipeline(),
                           gst_message_new_error(GST_OBJECT(p->Pipeline()), error, "a test's own"));
  g_error_free(error);
  ASSERT_TRUE(WaitUntil([&] { return !p.Error.isEmpty(); }));
  EXPECT_EQ(p.Error, "Could not decode stream.");
  EXPECT_TRUE(p.OpenFailure.isEmpty());
  EXPECT_NE(p->Pipeline(), nullptr);
}

TEST(PlayerOpenError, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  QTemporaryDir dir;
  const QString locked = dir.filePath("locked.mp4");
  ASSERT_TRUE(QFile::copy(FixturePath("colors.mp4"), locked));
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
  TRecordingPlayer p;
  EXPECT_FALSE(p->OpenURL(locked));
  EXPECT_EQ(p->OpenError(), "There is no permission to read it.");
}

TEST(PlayerOpenError, NamesTheFormatItHasNoDecoderFor) {
  QTemporaryDir dir;
  const QString video = dir.filePath("part2.mp4");
  // Not QProcess: after its start the thread sanitizer lost this thread's
  // later lock operations and saw races between accesses under one mutex.
  const std::string command = "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mpeg4 '" +
                              QFile::encodeName(video).toStdString() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TRecordingPlayer p;  // starts GStreamer
  DropDecodersFor("video/mpeg, mpegversion=(int)4, systemstream=(boolean)false");
  const QString reason = OpenFailure(p, video);
  EXPECT_TRUE(reason.contains("MPEG-4")) << reason.toStdString();
  EXPECT_TRUE(reason.startsWith("No decoder is installed for its format")) << reason.toStdString();
}
