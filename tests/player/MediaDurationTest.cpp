// A medium's length as its samples say: the fixtures against the numbers
// ffprobe gives for them, fragments made box by box, and fragments that claim
// more samples than the file holds, which cost neither memory nor time.
#include "player/uMediaDuration.h"
#include "tests/common/Fixtures.h"
#include "tests/common/Mp4Build.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>

namespace {

// A fragmented file with one track of the given handler ("vide", "text"):
// no samples in the movie box, a header that says 1 s, fragments after it.
// Its samples last 40 ms unless a fragment says otherwise.
QByteArray FragmentedMp4(const char* handler, const QByteArray& fragments) {
  const QByteArray ftyp = Box("ftyp", QByteArray("isom") + U32(0x200) + "isomiso6");
  // One sample description: a visual sample entry (160x90), or a generic one.
  const QByteArray entry = QByteArray(6, '\0') + U16(1) +
                           (QByteArray(handler) == "vide"
                                ? QByteArray(16, '\0') + U16(160) + U16(90) + U32(0x480000) + U32(0x480000) +
                                      U32(0) + U16(1) + QByteArray(32, '\0') + U16(0x18) + U16(0xFFFF)
                                : QByteArray());
  const QByteArray stbl = Full("stsd", 0, U32(1) + Box(QByteArray(handler) == "vide" ? "mp4v" : "tx3g", entry)) +
                          Full("stts", 0, U32(0)) + Full("stsc", 0, U32(0)) +
                          Full("stsz", 0, U32(0) + U32(0)) + Full("stco", 0, U32(0));
  const QByteArray mdia = Full("mdhd", 0, U32(0) + U32(0) + U32(1000) + U32(1000) + U32(0)) +
                          Full("hdlr", 0, U32(0) + handler + QByteArray(12, '\0') + "Track\0") +
                          Box("minf", Box("stbl", stbl));
  const QByteArray trak =
      Box("trak", Full("tkhd", 3, U32(0) + U32(0) + U32(1) + U32(0) + U32(1000) + QByteArray(60, '\0')) +
                      Box("mdia", mdia));
  const QByteArray moov = Full("mvhd", 0, U32(0) + U32(0) + U32(1000) + U32(1000) + QByteArray(80, '\0')) + trak +
                          Box("mvex", Full("trex", 0, U32(1) + U32(1) + U32(40) + U32(0) + U32(0)));
  return ftyp + Box("moov", moov) + fragments;
}

// A fragment of track 1: tfhd with the given flags and fields, an optional
// decode time, one run.
QByteArray Fragment(uint32_t tfhdFlags, const QByteArray& tfhdFields, const QByteArray& tfdt, uint32_t trunFlags,
                     const QByteArray& trun) {
  const QByteArray traf = Full("tfhd", tfhdFlags, U32(1) + tfhdFields) + tfdt + Full("trun", trunFlags, trun);
  return Box("moof", Full("mfhd", 0, U32(1)) + Box("traf", traf)) + Box("mdat", QByteArray(16, '\0'));
}

QByteArray DecodeTime(uint32_t ticks) { return Full("tfdt", 0, U32(ticks)); }

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

QString Write(QTemporaryDir& dir, const QByteArray& bytes) {
  const QString name = dir.filePath("made.mp4");
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return {};
  return name;
}

TEST(PlayerMediaDuration, FixturesLastAsLongAsFfprobeSays) {
  const struct {
    const char* File;
    double Seconds;
  } cases[] = {
      {"colors.mp4", 10.0},      {"colors-frag.mp4", 10.08},  // its audio's fragments run on
      {"colors-audio.mp4", 10.0}, {"colors-video.mp4", 10.0}, {"demo.mp4", 40.0},
      {"hd.mp4", 60.0},          {"rotated.mp4", 1.0},        {"truncated.mp4", 10.0},  // the header's word
  };
  for (const auto& c : cases) {
    const std::optional<uint64_t> duration = MediaDuration(FixturePath(c.File));
    ASSERT_TRUE(duration.has_value()) << c.File;
    EXPECT_NEAR(double(*duration) / 1e7, c.Seconds, 0.1) << c.File;
  }
  // Text alone is neither seen nor heard here.
  EXPECT_FALSE(MediaDuration(FixturePath("subtitles-only.mp4")).has_value());
}

TEST(PlayerMediaDuration, FragmentsGiveTheLengthWhateverTheHeaderSays) {
  const struct {
    const char* Name;
    QByteArray Fragments;
    double Seconds;
  } cases[] = {
      {"durations in the run, from a decode time",
       Fragment(0x20000, {}, DecodeTime(500), 0x100, U32(3) + U32(1000) + U32(1000) + U32(500)), 3.0},
      {"the track's default durations, each run after the last",
       Fragment(0x20000, {}, {}, 0, U32(25)) + Fragment(0x20000, {}, {}, 0, U32(25)), 2.0},
      {"the fragment's default duration",
       Fragment(0x20008, U32(100), DecodeTime(0), 0, U32(30)), 3.0},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    const std::optional<uint64_t> duration = MediaDuration(Write(dir, FragmentedMp4("vide", c.Fragments)));
    ASSERT_TRUE(duration.has_value()) << c.Name;
    EXPECT_NEAR(double(*duration) / 1e7, c.Seconds, 0.001) << c.Name;
  }
}

TEST(PlayerMediaDuration, FragmentsClaimingMoreSamplesThanTheFileHoldsCostNothing) {
  // One run of 50,331,648 samples of 7 bytes each in a file of a kilobyte.
  const QByteArray huge = Fragment(0x020038, U32(1000) + U32(7) + U32(0), Full("tfdt", 0x01000000, U32(0) + U32(0)),
                                   0x000001, U32(50331648) + U32(0));
  // The same count with a duration per sample that the run does not have.
  const QByteArray unbacked = Fragment(0x20000, {}, {}, 0x100, U32(50331648) + U32(1000));
  QTemporaryDir dir;
  const long before = PeakKb();
  // A first box of a type no MP4 starts with does not take the file past the
  // checks to another reader's MP4 demuxer.
  const QByteArray odd = Box("uuid", QByteArray(16, '\x5A')) + FragmentedMp4("vide", huge);
  for (const QByteArray& file : {FragmentedMp4("vide", huge), FragmentedMp4("text", huge),
                                 FragmentedMp4("vide", unbacked), odd}) {
    const std::optional<uint64_t> duration = MediaDuration(Write(dir, file));
    // No length, or one the header or the bytes could have: never 50,331,648 frames'.
    EXPECT_LE(duration.value_or(0), 10'000'000u);
  }
  const std::optional<uint64_t> seed = MediaDuration(TestDataPath("subtitles/fuzz/mp4-seeds/text-fragmented.mp4"));
  EXPECT_LE(seed.value_or(0), 36'000'000'000u);
  // The claims, believed, take gigabytes; refused, next to nothing.
  EXPECT_LT(PeakKb() - before, 100 * 1024);
}

}  // namespace
