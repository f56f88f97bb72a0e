// A line's sound as MP3 and a frame as JPEG, read back.
#include "export/uMediaCut.h"

#include "tests/common/Fixtures.h"
#include "tests/export/ExportTestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cstdlib>

namespace {

constexpr int64_t ToleranceMs = 40;

struct TAudioCase {
  int64_t StartMs, EndMs, PadMs;
  int64_t ExpectedMs;  // the line and its padding, where the file has it
};

TEST(MediaCut, AudioLastsTheLineAndItsPadding) {
  const TAudioCase cases[] = {
      {5'000, 6'500, 250, 2'000},     // between key frames, 44.1 kHz source resampled
      {12'345, 12'346, 250, 501},     // a line of one millisecond
      {100, 900, 250, 1'150},         // the padding stops at the start of the file
      {3'000, 7'000, 0, 4'000},       // no padding
      {29'500, 31'000, 250, 750},     // the file ends before the line
  };
  TScratchDir dir;
  for (const TAudioCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.StartMs << ".." << c.EndMs << " pad " << c.PadMs);
    const QString out = dir.Path(QStringLiteral("line.mp3"));
    ASSERT_EQ(CutLineAudio(CounterVideo(), c.StartMs, c.EndMs, c.PadMs, out), QString());
    const TDecoded decoded = DecodeMedia(out);
    ASSERT_EQ(decoded.Error, QString());
    EXPECT_TRUE(decoded.Frames.empty());
    EXPECT_NEAR(double(decoded.AudioNs()) / 1e6, double(c.ExpectedMs), double(ToleranceMs));
  }
  EXPECT_EQ(dir.Files(), QStringList{QStringLiteral("line.mp3")});  // nothing left beside it
}

TEST(MediaCut, AudioErrorsSayWhatIsWrongAndWriteNothing) {
  TScratchDir dir;
  const QString out = dir.Path(QStringLiteral("line.mp3"));
  struct TCase {
    QString Video;
    int64_t StartMs, EndMs;
    const char* Expected;
  } const cases[] = {
      {dir.Path(QStringLiteral("missing.mp4")), 1000, 2000, "no such file"},
      {FixturePath(QStringLiteral("colors-video.mp4")), 1000, 2000, "no audio stream"},
      {FixturePath(QStringLiteral("text.mp4")), 1000, 2000, "text.mp4: "},
      {CounterVideo(), 2000, 2000, "empty"},
      {CounterVideo(), 40'000, 41'000, "no sound"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    const QString error = CutLineAudio(c.Video, c.StartMs, c.EndMs, 250, out);
    EXPECT_TRUE(error.contains(QLatin1String(c.Expected))) << error.toStdString();
    EXPECT_FALSE(error.contains(u'\n'));
  }
  EXPECT_TRUE(dir.Files().isEmpty());
}

TEST(MediaCut, CancelledCutsWriteNothing) {
  TScratchDir dir;
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(CutLineAudio(CounterVideo(), 1000, 2000, 250, dir.Path(QStringLiteral("a.mp3")), &cancel),
            QStringLiteral("cancelled"));
  EXPECT_EQ(GrabFrameJpeg(CounterVideo(), 1000, dir.Path(QStringLiteral("a.jpg")), &cancel),
            QStringLiteral("cancelled"));
  EXPECT_TRUE(dir.Files().isEmpty());
}

TEST(MediaCut, FrameIsTheOneOnScreenAtTheTime) {
  TScratchDir dir;
  const QString out = dir.Path(QStringLiteral("frame.jpg"));
  // Frames last 40 ms: the one on screen is the last that began.
  for (const int64_t ms : {0, 39, 40, 10'000, 10'039, 13'370, 29'960}) {
    SCOPED_TRACE(ms);
    ASSERT_EQ(GrabFrameJpeg(CounterVideo(), ms, out), QString());
    QImage image;
    ASSERT_TRUE(image.load(out, "JPEG"));
    EXPECT_EQ(image.size(), QSize(320, 96));  // narrower than the limit: not scaled up
    EXPECT_EQ(CounterIn(image), CounterFrameAt(ms));
  }
  EXPECT_TRUE(GrabFrameJpeg(CounterVideo(), 31'000, out).contains(QLatin1String("no picture")));
  EXPECT_TRUE(GrabFrameJpeg(FixturePath(QStringLiteral("colors-audio.mp4")), 1000, out)
                  .contains(QLatin1String("no video stream")));
}

TEST(MediaCut, FrameIsScaledDownUprightAtItsAspect) {
  TScratchDir dir;
  const QString out = dir.Path(QStringLiteral("frame.jpg"));
  QImage image;
  ASSERT_EQ(GrabFrameJpeg(FixturePath(QStringLiteral("hd.mp4")), 5000, out), QString());
  ASSERT_TRUE(image.load(out, "JPEG"));
  EXPECT_EQ(image.size(), QSize(640, 360));

  ASSERT_EQ(GrabFrameJpeg(FixturePath(QStringLiteral("colors.mp4")), 3500, out, nullptr, 200), QString());
  ASSERT_TRUE(image.load(out, "JPEG"));
  EXPECT_EQ(image.size(), QSize(200, 112));
  EXPECT_TRUE(CenterIsColor(image, FixtureColorAt(3)));

  // Stored 160x90 with a quarter turn: shown 90x160, red on the left.
  ASSERT_EQ(GrabFrameJpeg(FixturePath(QStringLiteral("rotated.mp4")), 500, out), QString());
  ASSERT_TRUE(image.load(out, "JPEG"));
  EXPECT_EQ(image.size(), QSize(90, 160));
  EXPECT_TRUE(ColorsClose(image.pixel(20, 80), qRgb(255, 0, 0)));
  EXPECT_TRUE(ColorsClose(image.pixel(70, 80), qRgb(0, 0, 255)));
}

}  // namespace
