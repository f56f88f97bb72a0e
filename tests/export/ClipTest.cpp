// Clips and supercuts of counter.mp4, decoded again: every frame tells which
// frame of the source it is.
#include "export/uClip.h"

#include "tests/common/Fixtures.h"
#include "tests/export/ExportTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace {

constexpr double FrameMs = 40.0;

double Ms(int64_t ns) { return double(ns) / 1e6; }

// Every frame of a cut follows the one before it in the source (none lost,
// none twice); the counts of the frames where a new run starts.
std::vector<size_t> RunStarts(const TDecoded& decoded) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < decoded.Frames.size(); ++i)
    if (i == 0 || decoded.Frames[i].Counter != decoded.Frames[i - 1].Counter + 1) starts.push_back(i);
  return starts;
}

// The frame on screen at ATNS of a decoded file.
const TDecodedFrame* FrameAt(const TDecoded& decoded, int64_t atNs) {
  const TDecodedFrame* shown = nullptr;
  for (const TDecodedFrame& frame : decoded.Frames)
    if (frame.PtsNs <= atNs) shown = &frame;
  return shown;
}

struct TClipCase {
  int64_t StartMs, EndMs, PadMs;
  int64_t FromMs, ToMs;  // what the clip holds of the source
};

TEST(Clip, BeginsWithTheLinesFirstFrameAndLastsTheLine) {
  const TClipCase cases[] = {
      {5'010, 6'530, 0, 5'010, 6'530},        // between key frames, inside frames at both ends
      {4'000, 5'000, 250, 3'750, 5'250},      // padded across a key frame
      {13'370, 15'000, 250, 13'120, 15'250},
      {100, 700, 250, 0, 950},                // the padding stops at the start of the file
      {29'000, 31'000, 250, 28'750, 30'000},  // and at its end
  };
  TScratchDir dir;
  for (const TClipCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.StartMs << ".." << c.EndMs << " pad " << c.PadMs);
    const QString out = dir.Path(QStringLiteral("clip.mp4"));
    ASSERT_EQ(CutClip(CounterVideo(), c.StartMs, c.EndMs, c.PadMs, out), QString());
    const TDecoded decoded = DecodeMedia(out);
    ASSERT_EQ(decoded.Error, QString());
    ASSERT_FALSE(decoded.Frames.empty());
    EXPECT_EQ(decoded.Frames.front().PtsNs, 0);
    EXPECT_EQ(decoded.Frames.front().Counter, CounterFrameAt(c.FromMs));
    EXPECT_EQ(decoded.Frames.back().Counter, CounterFrameAt(c.ToMs - 1));
    EXPECT_EQ(RunStarts(decoded).size(), 1u);
    EXPECT_NEAR(Ms(decoded.VideoEndNs()), double(c.ToMs - c.FromMs), FrameMs);
    EXPECT_NEAR(Ms(decoded.AudioNs()), double(c.ToMs - c.FromMs), FrameMs);
  }
  EXPECT_EQ(dir.Files(), QStringList{QStringLiteral("clip.mp4")});
}

TEST(Clip, VideoWithoutSoundGetsSilenceAndErrorsSayWhatIsWrong) {
  TScratchDir dir;
  const QString out = dir.Path(QStringLiteral("clip.mp4"));
  // Longer than the encoder's queues hold: the silence keeps pace with the frames.
  ASSERT_EQ(CutClip(FixturePath(QStringLiteral("colors-video.mp4")), 500, 9'000, 250, out), QString());
  TDecoded decoded = DecodeMedia(out);
  EXPECT_NEAR(Ms(decoded.VideoEndNs()), 9'000.0, FrameMs);
  EXPECT_NEAR(Ms(decoded.AudioNs()), 9'000.0, FrameMs);
  // A silent video between two that have sound: each keeps its place.
  const std::vector<TClipLine> mixed{{CounterVideo(), 1'000, 2'000},
                                     {FixturePath(QStringLiteral("colors-video.mp4")), 1'000, 8'000},
                                     {CounterVideo(), 5'000, 6'000}};
  ASSERT_EQ(MakeSupercut(mixed, out, {0, 0}), QString());
  decoded = DecodeMedia(out);
  EXPECT_NEAR(Ms(decoded.VideoEndNs()), 9'000.0, 3 * FrameMs);
  EXPECT_NEAR(Ms(decoded.AudioNs()), 9'000.0, 3 * FrameMs);
  const TDecodedFrame* last = FrameAt(decoded, 8'020'000'000);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Counter, CounterFrameAt(5'000));
  QFile::remove(out);

  struct TCase {
    QString Video;
    const char* Expected;
  } const cases[] = {
      {dir.Path(QStringLiteral("missing.mp4")), "missing.mp4: no such file"},
      {FixturePath(QStringLiteral("colors-audio.mp4")), "no video stream"},
      {FixturePath(QStringLiteral("text.mp4")), "text.mp4: "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    const QString error = CutClip(c.Video, 1000, 2000, 250, out);
    EXPECT_TRUE(error.contains(QLatin1String(c.Expected))) << error.toStdString();
  }
  EXPECT_TRUE(dir.Files().isEmpty());
}

// Ten lines, out of order in the source, one of them at its very start.
std::vector<TClipLine> TenLines() {
  std::vector<TClipLine> lines;
  for (const int64_t start : {21'010, 3'333, 0, 7'020, 12'500, 26'260, 9'990, 15'015, 1'234, 18'000})
    lines.push_back({CounterVideo(), start, start + 600 + start % 7 * 100});
  return lines;
}

TEST(Supercut, HoldsEveryLineInOrderEachCutExactly) {
  TScratchDir dir;
  const QString out = dir.Path(QStringLiteral("supercut.mp4"));
  const std::vector<TClipLine> lines = TenLines();
  std::vector<std::pair<int, int>> told;
  ASSERT_EQ(MakeSupercut(lines, out, {0, 0}, [&](int done, int total) { told.push_back({done, total}); }), QString());
  ASSERT_EQ(told.size(), lines.size());
  EXPECT_EQ(told.back(), std::make_pair(10, 10));

  const TDecoded decoded = DecodeMedia(out);
  ASSERT_EQ(decoded.Error, QString());
  const std::vector<size_t> starts = RunStarts(decoded);
  ASSERT_EQ(starts.size(), lines.size());
  int64_t sumMs = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k);
    const TDecodedFrame& first = decoded.Frames[starts[k]];
    EXPECT_EQ(first.Counter, CounterFrameAt(lines[k].StartMs));
    EXPECT_NEAR(Ms(first.PtsNs), double(sumMs), FrameMs * double(k) + 1);
    sumMs += lines[k].EndMs - lines[k].StartMs;
  }
  EXPECT_NEAR(Ms(decoded.VideoEndNs()), double(sumMs), FrameMs * double(lines.size()));
  EXPECT_NEAR(Ms(decoded.AudioNs()), double(sumMs), FrameMs * double(lines.size()));
}

TEST(Supercut, FadesEachLineFromAndToBlack) {
  TScratchDir dir;
  const QString out = dir.Path(QStringLiteral("supercut.mp4"));
  std::vector<TClipLine> lines = TenLines();
  lines.resize(3);  // the last of them at the very start: its padding is cut short
  ASSERT_EQ(MakeSupercut(lines, out, {250, ClipDefaultFadeMs}), QString());
  const TDecoded decoded = DecodeMedia(out);
  ASSERT_EQ(decoded.Error, QString());
  int64_t atMs = 0;
  for (const TClipLine& line : lines) {
    const int64_t fromMs = std::max<int64_t>(0, line.StartMs - 250);
    const int64_t lengthMs = line.EndMs + 250 - fromMs;
    const TDecodedFrame* edge = FrameAt(decoded, (atMs + 10) * 1'000'000);
    const TDecodedFrame* middle = FrameAt(decoded, (atMs + lengthMs / 2) * 1'000'000);
    ASSERT_TRUE(edge && middle);
    EXPECT_EQ(edge->Counter, 0);  // dark: no bar reads as set
    EXPECT_EQ(middle->Counter, CounterFrameAt(fromMs + lengthMs / 2));
    atMs += lengthMs;
  }
}

TEST(Supercut, CancelledOrFailedRunsLeaveNothing) {
  TScratchDir dir;
  const QString out = dir.Path(QStringLiteral("supercut.mp4"));
  std::atomic<bool> cancel{false};
  const auto cancelAtThree = [&](int done, int) { cancel = done >= 3; };
  EXPECT_EQ(MakeSupercut(TenLines(), out, {250, 0}, cancelAtThree, &cancel), QStringLiteral("cancelled"));
  EXPECT_TRUE(dir.Files().isEmpty());

  std::vector<TClipLine> lines = TenLines();
  lines[4].Video = dir.Path(QStringLiteral("gone.mp4"));
  EXPECT_TRUE(MakeSupercut(lines, out, {250, 0}).contains(QLatin1String("gone.mp4: no such file")));
  lines[4].Video = FixturePath(QStringLiteral("colors-audio.mp4"));
  EXPECT_TRUE(MakeSupercut(lines, out, {250, 0}).contains(QLatin1String("no video stream")));
  EXPECT_TRUE(dir.Files().isEmpty());
}

TEST(Supercut, CancelledWhileEncodingReturnsAndLeavesNothing) {
  TScratchDir dir;
  const QString out = dir.Path(QStringLiteral("supercut.mp4"));
  std::atomic<bool> cancel{false};
  // Cancelled once the encoder has begun to write, in the middle of a long
  // 1080p line: the streaming threads are blocked on full queues then.
  std::thread canceller([&] {
    const QDir folder(dir.Path({}));
    while (!cancel) {
      const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden);
      if (!files.isEmpty() && files.front().size() > 0) cancel = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::vector<TClipLine> lines{{FixturePath(QStringLiteral("hd.mp4")), 1'000, 59'000}};
  const QString error = MakeSupercut(lines, out, {250, 0}, {}, &cancel);
  cancel = true;
  canceller.join();
  EXPECT_EQ(error, QStringLiteral("cancelled"));
  EXPECT_TRUE(dir.Files().isEmpty());
}

TEST(Clip, ExportedClipsAreNamedByNumberVideoAndTime) {
  struct TCase {
    int Number;
    TClipLine Line;
    const char* Expected;
  } const cases[] = {
      {1, {QStringLiteral("/v/Talk.mp4"), 754'321, 756'000}, "001 Talk 00-12-34.mp4"},
      {12, {QStringLiteral("/v/a.b:c?.mkv"), 3'600'000, 3'601'000}, "012 a.b-c- 01-00-00.mp4"},
      {1234, {QStringLiteral("/v/x"), 0, 1}, "1234 x 00-00-00.mp4"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ClipFileName(c.Number, c.Line), QString::fromUtf8(c.Expected));

  TScratchDir dir;
  QStringList written;
  std::vector<TClipLine> lines = TenLines();
  lines.resize(3);
  ASSERT_EQ(ExportClips(lines, dir.Path(QStringLiteral("clips")), 0, {}, nullptr, &written), QString());
  ASSERT_EQ(written.size(), 3);
  EXPECT_EQ(QFileInfo(written[0]).fileName(), QStringLiteral("001 counter 00-00-21.mp4"));
  for (size_t i = 0; i < lines.size(); ++i) {
    const TDecoded decoded = DecodeMedia(written[int(i)]);
    ASSERT_FALSE(decoded.Frames.empty());
    EXPECT_EQ(decoded.Frames.front().Counter, CounterFrameAt(lines[i].StartMs));
  }

  // Again into the same folder: the clips already there stay as they were.
  const qint64 firstSize = QFileInfo(written[0]).size();
  QStringList again;
  lines.resize(1);
  ASSERT_EQ(ExportClips(lines, dir.Path(QStringLiteral("clips")), 500, {}, nullptr, &again), QString());
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(QFileInfo(again[0]).fileName(), QStringLiteral("001 counter 00-00-21 (2).mp4"));
  EXPECT_EQ(QFileInfo(written[0]).size(), firstSize);
}

}  // namespace
