// MP4 text tracks from files made box by box: a sound one reads as it should,
// and one whose tables claim more samples than its bytes can hold is refused
// without the memory or the time those claims would take.
#include "SrtFiles.h"

#include "subtitles/uEmbeddedSubs.h"
#include "tests/common/Mp4Build.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <map>
#include <stdexcept>
#include <sys/resource.h>

namespace {

// A text-only MP4: "Hello" from 0.5 to 2 s and "World" from 3 to 4.5 s, the
// gaps filled with empty samples, all in one chunk. Tables named in replace
// are put in as given; tail goes after the movie box.
QByteArray TextMp4(const std::map<std::string, QByteArray>& replace = {}, const QByteArray& tail = {},
                   bool isFragmented = false) {
  const QByteArray samples[] = {U16(0), U16(5) + "Hello", U16(0), U16(5) + "World"};
  const uint32_t durations[] = {500, 1500, 1000, 1500};
  const QByteArray ftyp = Box("ftyp", QByteArray("isom") + U32(0x200) + "isommp41");
  QByteArray data;
  for (const QByteArray& s : samples) data += s;
  const uint32_t dataAt = uint32_t(ftyp.size() + 8);

  QByteArray stts = U32(4), stsz = U32(0) + U32(4);
  for (int i = 0; i < 4; ++i) {
    stts += U32(1) + U32(durations[i]);
    stsz += U32(uint32_t(samples[i].size()));
  }
  std::map<std::string, QByteArray> tables{
      {"stts", Full("stts", 0, stts)},
      {"stsc", Full("stsc", 0, U32(1) + U32(1) + U32(4) + U32(1))},
      {"stsz", Full("stsz", 0, stsz)},
      {"stco", Full("stco", 0, U32(1) + U32(dataAt))}};
  for (const auto& [type, box] : replace) tables[type] = box;
  // tx3g sample description: reserved, data reference, display flags,
  // justification, colour, box, style record, font table.
  const QByteArray tx3g = Box("tx3g", QByteArray(6, '\0') + U16(1) + U32(0) + QByteArray(2, '\0') + U32(0) +
                                          QByteArray(8, '\0') + QByteArray(12, '\0') +
                                          Box("ftab", U16(1) + U16(1) + QByteArray(1, '\5') + "Serif"));
  QByteArray stbl = Full("stsd", 0, U32(1) + tx3g);
  for (const char* type : {"stts", "stsc", "stsz", "stco"}) stbl += tables[type];
  const QByteArray mdia = Full("mdhd", 0, U32(0) + U32(0) + U32(1000) + U32(4500) + U16(0x15C7) + U16(0)) +  // "eng"
                          Full("hdlr", 0, U32(0) + "sbtl" + QByteArray(12, '\0') + "Text\0") +
                          Box("minf", Full("nmhd", 0, {}) + Box("stbl", stbl));
  const QByteArray trak = Box("trak", Full("tkhd", 3, U32(0) + U32(0) + U32(1) + U32(0) + U32(4500) +
                                                          QByteArray(60, '\0')) +
                                          Box("mdia", mdia));
  QByteArray moov = Full("mvhd", 0, U32(0) + U32(0) + U32(1000) + U32(4500) + QByteArray(80, '\0')) + trak;
  if (isFragmented) moov += Box("mvex", Full("trex", 0, U32(1) + U32(1) + U32(0) + U32(0) + U32(0)));
  return ftyp + Box("mdat", data) + Box("moov", moov) + tail;
}

// The fragment of the audit's 961-byte file: one run that claims 50,331,648
// samples of the default size, backed by nothing.
QByteArray HugeFragment() {
  const QByteArray traf = Full("tfhd", 0x020038, U32(1) + U32(1000) + U32(7) + U32(0)) +
                          Full("tfdt", 0x01000000, U32(0) + U32(0)) + Full("trun", 0x000001, U32(50331648) + U32(0));
  return Box("moof", Full("mfhd", 0, U32(1)) + Box("traf", traf)) + Box("mdat", U16(5) + "Hello");
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(Mp4TextLimits, ABoxByBoxFileReadsItsLines) {
  TSrtScratch scratch;
  const QString file = scratch.Write(TextMp4(), "sound.mp4");
  const std::vector<TEmbeddedTrack> tracks = ListEmbeddedTracks(file);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].Language, "en");
  const TSubtitleText text = ReadEmbeddedTrack(file, 0);
  EXPECT_EQ(text.Entries, (TSrtLists{{500, 2000, "Hello\r\n"}, {3000, 4500, "World\r\n"}}));
}

TEST(Mp4TextLimits, ClaimsBeyondTheFileAreRefusedBeforeAnythingIsMade) {
  const struct {
    const char* Name;
    QByteArray File;
  } cases[] = {
      {"fragment of 50,331,648 samples", TextMp4({}, HugeFragment(), true)},
      {"samples of one size", TextMp4({{"stsz", Full("stsz", 0, U32(7) + U32(50331648))}})},
      {"sample sizes", TextMp4({{"stsz", Full("stsz", 0, U32(0) + U32(50331648) + U32(7))}})},
      {"chunks", TextMp4({{"stco", Full("stco", 0, U32(0x3FFFFFFF) + U32(36))}})},
      {"chunk runs", TextMp4({{"stsc", Full("stsc", 0, U32(0x10000000) + U32(1) + U32(4) + U32(1))}})},
      {"times", TextMp4({{"stts", Full("stts", 0, U32(0x1FFFFFFF) + U32(4) + U32(1000))}})},
      {"one chunk of 2^32 samples", TextMp4({{"stsc", Full("stsc", 0, U32(1) + U32(1) + U32(0xFFFFFFFF) + U32(1))},
                                              {"stsz", Full("stsz", 0, U32(7) + U32(0xFFFFFFFF))}})},
  };
  TSrtScratch scratch;
  const long before = PeakKb();
  for (const auto& c : cases) {
    const QString file = scratch.Write(c.File, "hostile.mp4");
    // Listing looks at the movie box alone.
    EXPECT_EQ(ListEmbeddedTracks(file).size(), 1u) << c.Name;
    try {
      ReadEmbeddedTrack(file, 0);
      ADD_FAILURE() << c.Name << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(file.toStdString()), std::string::npos) << error.what();
    }
  }
  // The claims, believed, take gigabytes; refused, next to nothing.
  EXPECT_LT(PeakKb() - before, 200 * 1024);
}

}  // namespace
