// An open that fails says why: no such file, no permission, no decoder for
// the format (named as GStreamer names it), or what GStreamer said.
#include <gst/gst.h>
#include <gtest/gtest.h>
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

TEST(PlayerOpenError, MissingFileOrNotAMedium) {
  QTemporaryDir dir;
  {
    TRecordingPlayer p;
    EXPECT_EQ(p->OpenURL(dir.filePath("missing.mp4")), E_FILE_NOT_FOUND);
    EXPECT_EQ(p->OpenError(), "There is no such file.");
  }
  {
    const QString notes = dir.filePath("notes.mp4");
    WriteFile(notes, "These are notes, not a video.\n");
    TRecordingPlayer p;
    EXPECT_TRUE(FAILED(p->OpenURL(notes)));
    // GStreamer's own words, and the code for a report.
    EXPECT_TRUE(p->OpenError().contains("(error 0x")) << p->OpenError().toStdString();
    EXPECT_GT(p->OpenError().size(), 20) << p->OpenError().toStdString();
  }
  {
    TRecordingPlayer p;
    ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
    EXPECT_EQ(p->OpenError(), QString());
  }
}

TEST(PlayerOpenError, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  QTemporaryDir dir;
  const QString locked = dir.filePath("locked.mp4");
  ASSERT_TRUE(QFile::copy(FixturePath("colors.mp4"), locked));
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
  TRecordingPlayer p;
  EXPECT_EQ(p->OpenURL(locked), E_ACCESSDENIED);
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
  EXPECT_EQ(p->OpenURL(video), MF_E_TOPO_CODEC_NOT_FOUND);
  EXPECT_TRUE(p->OpenError().contains("MPEG-4")) << p->OpenError().toStdString();
  EXPECT_TRUE(p->OpenError().startsWith("No decoder is installed for its format")) << p->OpenError().toStdString();
}
