// Matroska text tracks from damaged and hostile files: the fixtures cut short
// or garbled, and files made element by element whose sizes claim more than
// the file holds. Each ends with an error or with fewer entries, without the
// memory or the time the claims would take.
#include "SrtFiles.h"

#include "subtitles/uEmbeddedSubs.h"
#include "tests/common/Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>
#include <stdexcept>
#include <sys/resource.h>

namespace {

// An EBML element: its id as written, a size (the payload's unless claimed)
// in eight bytes, the payload.
QByteArray El(uint32_t id, const QByteArray& payload, uint64_t claimed = 0) {
  QByteArray bytes;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (id >> shift || !bytes.isEmpty()) bytes += char(id >> shift);
  const uint64_t size = claimed ? claimed : uint64_t(payload.size());
  bytes += char(0x01);
  for (int shift = 48; shift >= 0; shift -= 8) bytes += char(size >> shift);
  return bytes + payload;
}
QByteArray UInt(uint32_t id, uint64_t value) {
  QByteArray bytes;
  for (int shift = 56; shift >= 0; shift -= 8) bytes += char(value >> shift);
  return El(id, bytes);
}
constexpr uint64_t UnknownSize = 0x00FFFFFFFFFFFFFF;

// A block of track 1 at time (ms, on the default 1 ms scale) in its cluster.
QByteArray Block(uint16_t time, const QByteArray& text) {
  return QByteArray(1, char(0x81)) + char(time >> 8) + char(time) + char(0) + text;
}

// A subtitle-only Matroska file with one SubRip track, "Hello" from 0.5 to
// 2 s and "World" from 3 to 4.5 s; tracks is put in for its Tracks element
// and tail after the last block. Segment and cluster sizes are unknown, as a
// live recording writes them: nothing above the blocks bounds their claims.
QByteArray TextMkv(const QByteArray& tracks = {}, const QByteArray& tail = {}) {
  const QByteArray header = El(0x1A45DFA3, UInt(0x4286, 1) + El(0x4282, "matroska") + UInt(0x4287, 4) +
                                               UInt(0x4285, 2));
  const QByteArray entry = UInt(0xD7, 1) + UInt(0x73C5, 1) + UInt(0x83, 0x11) + El(0x86, "S_TEXT/UTF8") +
                           El(0x22B59C, "eng");
  const QByteArray info = El(0x1549A966, UInt(0x2AD7B1, 1000000));
  const QByteArray cluster = UInt(0xE7, 0) + El(0xA0, El(0xA1, Block(500, "Hello")) + UInt(0x9B, 1500)) +
                             El(0xA0, El(0xA1, Block(3000, "World")) + UInt(0x9B, 1500));
  const QByteArray segment = info + (tracks.isEmpty() ? El(0x1654AE6B, El(0xAE, entry)) : tracks) +
                             El(0x1F43B675, cluster, UnknownSize) + tail;
  return header + El(0x18538067, segment, UnknownSize);
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

const TSrtLists HelloWorld{{500, 2000, "Hello\r\n"}, {3000, 4500, "World\r\n"}};

// Entries read, or nothing when the read was refused.
std::optional<TSrtLists> ReadOrRefuse(const QString& file) {
  try {
    return ReadEmbeddedTrack(file, 0).Entries;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

TEST(MkvTextLimits, AnElementByElementFileReadsItsLines) {
  TSrtScratch scratch;
  const QString file = scratch.Write(TextMkv(), "sound.mks");
  const std::vector<TEmbeddedTrack> tracks = ListEmbeddedTracks(file);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].Language, "en");
  EXPECT_EQ(ReadEmbeddedTrack(file, 0).Entries, HelloWorld);
  // By content, whatever the name says.
  EXPECT_EQ(ReadEmbeddedTrack(scratch.Write(TextMkv(), "sound.mp4"), 0).Entries, HelloWorld);
}

// An ASS event's line breaks are \N codes, but a block may have raw ones:
// they end lines too, and leave no empty ones.
TEST(MkvTextLimits, RawLineBreaksInAssBlocksEndLines) {
  const QByteArray entry = UInt(0xD7, 1) + UInt(0x73C5, 1) + UInt(0x83, 0x11) + El(0x86, "S_TEXT/ASS");
  const QByteArray event = El(0xA3, Block(5000, "3,0,Default,,0,0,0,,One\r\n\r\nTwo\r{\\i1}Three{\\i0}\\NFour\n"));
  TSrtScratch scratch;
  const QString file = scratch.Write(TextMkv(El(0x1654AE6B, El(0xAE, entry)), event), "ass.mks");
  TSrtLists expected = HelloWorld;
  expected.push_back({5000, 5000, "One\r\nTwo\r\nThree\r\nFour\r\n", "One<br>Two<br><i>Three</i><br>Four"});
  EXPECT_EQ(ReadEmbeddedTrack(file, 0).Entries, expected);
}

TEST(MkvTextLimits, ClaimsBeyondTheFileEndWithoutWhatTheyClaim) {
  const QByteArray entry = UInt(0xD7, 1) + UInt(0x73C5, 1) + UInt(0x83, 0x11) + El(0x86, "S_TEXT/UTF8");
  const struct {
    const char* Name;
    QByteArray File;
  } cases[] = {
      {"a block of 192 MB", TextMkv({}, El(0xA3, Block(5000, "Third"), 192 << 20))},
      {"codec data of 192 MB",
       TextMkv(El(0x1654AE6B, El(0xAE, entry + El(0x63A2, "x", 192 << 20), 200 << 20), 210 << 20))},
      {"tracks of 192 MB", TextMkv(El(0x1654AE6B, El(0xAE, entry), 192 << 20))},
      {"a cluster of 2^55 bytes", TextMkv({}, El(0x1F43B675, UInt(0xE7, 0), uint64_t(1) << 55))},
  };
  TSrtScratch scratch;
  const long before = PeakKb();
  for (const auto& c : cases) {
    const QString file = scratch.Write(c.File, "hostile.mkv");
    ListEmbeddedTracks(file);
    const std::optional<TSrtLists> entries = ReadOrRefuse(file);
    if (entries) {
      EXPECT_LE(entries->size(), HelloWorld.size()) << c.Name;
      EXPECT_TRUE(std::equal(entries->begin(), entries->end(), HelloWorld.begin())) << c.Name;
    }
  }
  // Believed, the claims take gigabytes; as it is, next to nothing.
  EXPECT_LT(PeakKb() - before, 200 * 1024);
}

TEST(MkvTextLimits, MoreTextThanASubtitleFileMayHaveIsRefused) {
  TSrtScratch scratch;
  // A block of 65 MB, read from a hole in a sparse file.
  const qint64 blockBytes = MaxSubFileBytes + (1 << 20);
  QByteArray head = TextMkv();
  head += El(0xA3, Block(5000, "Big"), uint64_t(blockBytes));
  const QString file = scratch.Write(head, "big.mkv");
  ASSERT_TRUE(QFile::resize(file, head.size() + blockBytes));
  try {
    ReadEmbeddedTrack(file, 0);
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("64 MB"), std::string::npos) << error.what();
  }
}

// Cut at points all through the file: what comes before the cut, or an
// error. Garbled: any outcome but a crash or a hang.
TEST(MkvTextLimits, CutOrGarbledFixturesEndWithAnErrorOrFewerEntries) {
  TSrtScratch scratch;
  for (const char* name : {"embedded-srt.mkv", "embedded-ass.mkv", "embedded-webvtt.webm"}) {
    QFile fixture(FixturePath(name));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly)) << name;
    const QByteArray whole = fixture.readAll();
    const TSrtLists full = ReadEmbeddedTrack(FixturePath(name), 0).Entries;
    ASSERT_EQ(full.size(), 2u) << name;
    constexpr int Steps = 48;
    for (int step = 0; step < Steps; ++step) {
      const qsizetype at = whole.size() * step / Steps;
      const QString file = scratch.Write(whole.first(at), "cut.mkv");
      ListEmbeddedTracks(file);
      if (const std::optional<TSrtLists> entries = ReadOrRefuse(file)) {
        EXPECT_LE(entries->size(), full.size()) << name << " cut at " << at;
        EXPECT_TRUE(std::equal(entries->begin(), entries->end(), full.begin())) << name << " cut at " << at;
      }
      QByteArray garbled = whole;
      for (qsizetype i = at; i < garbled.size(); i += 97) garbled[i] = char(garbled[i] ^ 0x5A);
      const QString garbledFile = scratch.Write(garbled, "garbled.mkv");
      ListEmbeddedTracks(garbledFile);
      ReadOrRefuse(garbledFile);
    }
  }
}

}  // namespace
