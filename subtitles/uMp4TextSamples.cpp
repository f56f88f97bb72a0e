// The movie box's tracks and a text track's sample table, read by our own box
// reader: no demuxer ever sees a file's claims before they were checked
// against the bytes that back them.
#include "subtitles/uMp4TextSamples.h"

#include "subtitles/uSubtitleFile.h"
#include "units/uMp4Boxes.h"

#include <gst/tag/tag.h>

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <system_error>

#include <stdexcept>

namespace {

// More samples than any subtitle track has (the index takes 65,534 lines;
// empty samples fill the gaps between them).
constexpr uint64_t MaxTextSamples = 1 << 20;
// A timed-text sample's text is at most 65,535 bytes after its length field;
// the style boxes after it are not read.
constexpr uint64_t MaxTextBytes = 2 + 0xFFFF;

// A tx3g sample: a 16-bit big-endian length, the text (UTF-8, or UTF-16 with
// its byte-order mark), then style boxes that are not text.
QString SampleText(const QByteArray& ASample) {
  if (ASample.size() < 2) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(ASample.constData());
  const qsizetype length = std::min<qsizetype>((bytes[0] << 8) | bytes[1], ASample.size() - 2);
  QByteArray text = ASample.mid(2, length);
  if (text.startsWith("\xFE\xFF") || text.startsWith("\xFF\xFE")) {
    QStringDecoder decoder(QStringConverter::Utf16);
    return decoder(text);
  }
  // Samples may end in a NUL; text stops there.
  const qsizetype nul = text.indexOf('\0');
  if (nul >= 0) text.truncate(nul);
  return QString::fromUtf8(text);
}

[[noreturn]] void Refuse(const std::string& why) { throw std::runtime_error(why); }

bool isTypeOneOf(uint32_t type, std::initializer_list<uint32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

struct TTrak {
  TMp4Box Box;
  uint32_t Id = 0;
  uint32_t Format = 0;   // the first sample description's
  uint32_t Handler = 0;
  uint32_t Timescale = 0;
  QString Language;
};

struct TMovie {
  uint32_t Timescale = 0;
  bool isFragmented = false;
  std::vector<TTrak> Texts;
};

// A 16-bit packed ISO 639-2/T code; "und" and the old Macintosh codes give none.
QString LanguageOf(uint32_t packed) {
  if (packed < 0x400) return {};
  QString code;
  for (int shift = 10; shift >= 0; shift -= 5) code += QChar(char16_t(((packed >> shift) & 31) + 0x60));
  if (code == u"und" || !std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
    return {};
  // Two-letter codes where there is one, as the demuxing pipeline names them.
  if (const char* two = gst_tag_get_language_code_iso_639_1(code.toLatin1().constData())) return QString::fromUtf8(two);
  return code;
}

TTrak ReadTrak(TMp4File& file, const TMp4Box& box) {
  TTrak trak;
  trak.Box = box;
  if (const auto tkhd = file.Child(box, Mp4Type("tkhd"))) {
    const QByteArray bytes = file.Payload(*tkhd, 32);
    TMp4Fields fields(bytes);
    const uint32_t version = fields.U8();
    fields.Skip(3 + (version == 1 ? 16 : 8));
    trak.Id = fields.U32();
  }
  const std::optional<TMp4Box> mdia = file.Child(box, Mp4Type("mdia"));
  if (!mdia) return trak;
  if (const auto hdlr = file.Child(*mdia, Mp4Type("hdlr"))) {
    const QByteArray bytes = file.Payload(*hdlr, 12);
    TMp4Fields fields(bytes);
    fields.Skip(8);
    trak.Handler = fields.U32();
  }
  if (const auto mdhd = file.Child(*mdia, Mp4Type("mdhd"))) {
    const QByteArray bytes = file.Payload(*mdhd, 40);
    TMp4Fields fields(bytes);
    const uint32_t version = fields.U8();
    fields.Skip(3 + (version == 1 ? 16 : 8));
    trak.Timescale = fields.U32();
    fields.Skip(version == 1 ? 8 : 4);
    trak.Language = LanguageOf(fields.U16());
  }
  if (const auto stsd = file.Path(*mdia, {Mp4Type("minf"), Mp4Type("stbl"), Mp4Type("stsd")})) {
    const std::vector<TMp4Box> entries = file.Children(*stsd, 8);
    if (!entries.empty()) trak.Format = entries.front().Type;
  }
  return trak;
}

// The ids of the tracks that are a video's chapter list: text, but no subtitles.
std::vector<uint32_t> ChapterTracks(TMp4File& file, const std::vector<TMp4Box>& traks) {
  std::vector<uint32_t> ids;
  for (const TMp4Box& trak : traks) {
    const auto chap = file.Path(trak, {Mp4Type("tref"), Mp4Type("chap")});
    if (!chap) continue;
    const QByteArray bytes = file.Payload(*chap, 4 * 64);
    TMp4Fields fields(bytes);
    while (fields.Left() >= 4) ids.push_back(fields.U32());
  }
  return ids;
}

// The movie and its timed-text tracks; nothing when the file is not an MP4 or
// MOV, or has subtitles of another kind (the demuxing pipeline reads those,
// and counts every subtitle track).
std::optional<TMovie> ReadMovie(TMp4File& file) {
  // Up to the movie box: what follows it (fragments, samples) is not needed.
  const std::vector<TMp4Box> top = file.Children(file.Whole(), 0, Mp4Type("moov"));
  if (top.empty() || !isTypeOneOf(top.front().Type, {Mp4Type("ftyp"), Mp4Type("moov"), Mp4Type("mdat"),
                                                      Mp4Type("free"), Mp4Type("skip"), Mp4Type("wide"),
                                                      Mp4Type("pnot"), Mp4Type("styp")}))
    return std::nullopt;
  if (top.back().Type != Mp4Type("moov")) return std::nullopt;
  const TMp4Box& moov = top.back();

  TMovie movie;
  std::vector<TMp4Box> traks;
  for (const TMp4Box& box : file.Children(moov)) {
    if (box.Type == Mp4Type("trak")) traks.push_back(box);
    if (box.Type == Mp4Type("mvex")) movie.isFragmented = true;
    if (box.Type == Mp4Type("mvhd")) {
      const QByteArray bytes = file.Payload(box, 24);
      TMp4Fields fields(bytes);
      const uint32_t version = fields.U8();
      fields.Skip(3 + (version == 1 ? 16 : 8));
      movie.Timescale = fields.U32();
    }
  }
  const std::vector<uint32_t> chapters = ChapterTracks(file, traks);
  for (const TMp4Box& box : traks) {
    TTrak trak = ReadTrak(file, box);
    if (std::find(chapters.begin(), chapters.end(), trak.Id) != chapters.end()) continue;
    if (isTypeOneOf(trak.Format, {Mp4Type("tx3g"), Mp4Type("text")})) {
      movie.Texts.push_back(std::move(trak));
    } else if (isTypeOneOf(trak.Handler, {Mp4Type("sbtl"), Mp4Type("subt"), Mp4Type("subp"), Mp4Type("clcp")}) ||
               isTypeOneOf(trak.Format, {Mp4Type("c608"), Mp4Type("c708"), Mp4Type("wvtt"), Mp4Type("stpp"),
                                         Mp4Type("mp4s")})) {
      return std::nullopt;
    }
  }
  return movie;
}

TEmbeddedTrack Describe(const TTrak& ATrak, int ANumber) {
  return {ANumber, ATrak.Language, QString(), QStringLiteral("3GPP timed text")};
}

// A table box's entries: its count checked against the bytes it has, before
// anything is made of them.
QByteArray TablePayload(TMp4File& file, const TMp4Box& box, uint64_t headBytes, uint64_t entryBits,
                        uint64_t& count, const char* what) {
  const QByteArray head = file.Payload(box, headBytes);
  TMp4Fields fields(head);
  fields.Skip(qsizetype(headBytes) - 4);
  count = fields.U32();
  if (!fields.isOk) Refuse(std::string("its ") + what + " is cut short");
  if (count > MaxTextSamples) Refuse(std::string("its ") + what + " claims " + std::to_string(count) + " entries");
  const uint64_t bytes = (count * entryBits + 7) / 8;
  if (bytes > box.Size() - headBytes)
    Refuse(std::string("its ") + what + " claims " + std::to_string(count) + " entries in " +
           std::to_string(box.Size() - headBytes) + " bytes");
  return file.Payload(box, headBytes + bytes).sliced(qsizetype(headBytes));
}

// Where each sample lies and how large it is.
struct TSampleTable {
  std::vector<uint64_t> Offsets;
  std::vector<uint32_t> Sizes;
  std::vector<uint32_t> Durations;
};

TSampleTable ReadSampleTable(TMp4File& file, const TMp4Box& stbl) {
  TSampleTable table;
  uint64_t count = 0;
  if (const auto stsz = file.Child(stbl, Mp4Type("stsz"))) {
    const QByteArray head = file.Payload(*stsz, 12);
    TMp4Fields fields(head);
    fields.Skip(4);
    const uint32_t fixedSize = fields.U32();
    if (fixedSize != 0) {
      count = fields.U32();
      if (!fields.isOk) Refuse("its sample sizes are cut short");
      if (count > MaxTextSamples) Refuse("its sample sizes claim " + std::to_string(count) + " samples");
      if (count * fixedSize > file.Size())
        Refuse("it claims " + std::to_string(count) + " samples of " + std::to_string(fixedSize) +
               " bytes in a file of " + std::to_string(file.Size()));
      table.Sizes.assign(count, fixedSize);
    } else {
      TMp4Fields sizes(TablePayload(file, *stsz, 12, 32, count, "sample size table"));
      for (uint64_t i = 0; i < count; ++i) table.Sizes.push_back(sizes.U32());
    }
  } else if (const auto stz2 = file.Child(stbl, Mp4Type("stz2"))) {
    const QByteArray head = file.Payload(*stz2, 8);
    TMp4Fields fields(head);
    fields.Skip(7);
    const uint32_t bits = fields.U8();
    if (bits != 4 && bits != 8 && bits != 16) Refuse("its compact sample sizes have " + std::to_string(bits) + " bits");
    // Whole bytes per entry, two 4-bit entries sharing one.
    const QByteArray bytes = TablePayload(file, *stz2, 12, bits, count, "compact sample size table");
    TMp4Fields sizes(bytes);
    for (uint64_t i = 0; i < count; ++i) {
      if (bits == 4) {
        const uint32_t pair = uint8_t(bytes[qsizetype(i / 2)]);
        table.Sizes.push_back(i % 2 == 0 ? pair >> 4 : pair & 15);
      } else {
        table.Sizes.push_back(uint32_t(sizes.Read(bits / 8)));
      }
    }
  }

  // Durations: runs of equal ones; a table shorter than the samples leaves 0.
  table.Durations.assign(count, 0);
  if (const auto stts = file.Child(stbl, Mp4Type("stts"))) {
    uint64_t runs = 0;
    TMp4Fields fields(TablePayload(file, *stts, 8, 64, runs, "time table"));
    uint64_t sample = 0;
    for (uint64_t r = 0; r < runs && sample < count; ++r) {
      const uint64_t length = fields.U32();
      const uint32_t duration = fields.U32();
      for (uint64_t i = 0; i < length && sample < count; ++i) table.Durations[sample++] = duration;
    }
  }

  // Chunks, and how many samples each holds: a run starts at a chunk and
  // lasts until the next run's first chunk.
  std::vector<uint64_t> chunks;
  if (const auto stco = file.Child(stbl, Mp4Type("stco"))) {
    uint64_t n = 0;
    TMp4Fields fields(TablePayload(file, *stco, 8, 32, n, "chunk table"));
    for (uint64_t i = 0; i < n; ++i) chunks.push_back(fields.U32());
  } else if (const auto co64 = file.Child(stbl, Mp4Type("co64"))) {
    uint64_t n = 0;
    TMp4Fields fields(TablePayload(file, *co64, 8, 64, n, "chunk table"));
    for (uint64_t i = 0; i < n; ++i) chunks.push_back(fields.U64());
  }
  uint64_t runs = 0;
  const std::optional<TMp4Box> stsc = file.Child(stbl, Mp4Type("stsc"));
  const QByteArray runBytes = stsc ? TablePayload(file, *stsc, 8, 96, runs, "chunk runs") : QByteArray();
  TMp4Fields runFields(runBytes);
  uint64_t sample = 0;
  uint64_t nextFirst = runs > 0 ? runFields.U32() : 0;
  uint64_t perChunk = 0;
  for (uint64_t chunk = 0; chunk < chunks.size() && sample < count; ++chunk) {
    // Chunks are numbered from 1 in the runs.
    while (runs > 0 && chunk + 1 >= nextFirst && nextFirst != 0) {
      perChunk = runFields.U32();
      runFields.Skip(4);
      --runs;
      nextFirst = runs > 0 ? runFields.U32() : 0;
    }
    uint64_t offset = chunks[chunk];
    for (uint64_t i = 0; i < perChunk && sample < count; ++i) {
      table.Offsets.push_back(offset);
      offset += table.Sizes[sample++];
    }
  }
  // Samples no chunk places cannot be read.
  table.Sizes.resize(table.Offsets.size());
  table.Durations.resize(table.Offsets.size());
  return table;
}

// Where the track's media time starts on the movie's clock, in the track's
// ticks: the first edit that shows media, after any empty edits that delay it.
int64_t ReadEditShift(TMp4File& file, const TTrak& trak, uint32_t movieTimescale) {
  const auto elst = file.Path(trak.Box, {Mp4Type("edts"), Mp4Type("elst")});
  if (!elst) return 0;
  const QByteArray head = file.Payload(*elst, 1);
  const bool isLong = !head.isEmpty() && head[0] == 1;
  uint64_t count = 0;
  TMp4Fields fields(TablePayload(file, *elst, 8, isLong ? 160 : 96, count, "edit list"));
  __int128 delay = 0;  // in the movie's ticks
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t duration = isLong ? fields.U64() : fields.U32();
    const int64_t mediaTime = isLong ? int64_t(fields.U64()) : int32_t(fields.U32());
    fields.Skip(4);
    if (mediaTime == -1) {
      delay += duration;
      continue;
    }
    const __int128 shift =
        movieTimescale == 0 ? 0 : delay * trak.Timescale / movieTimescale - __int128(mediaTime);
    return int64_t(std::clamp<__int128>(shift, INT64_MIN / 2, INT64_MAX / 2));
  }
  return 0;
}

// The runs of samples in the movie's fragments, checked before a demuxer
// believes them: each run's table fits its box, and all of them together
// claim no more samples than the file has bytes.
void CheckFragments(TMp4File& file) {
  uint64_t claimed = 0;
  for (const TMp4Box& moof : file.Children(file.Whole())) {
    if (moof.Type != Mp4Type("moof")) continue;
    for (const TMp4Box& traf : file.Children(moof)) {
      if (traf.Type != Mp4Type("traf")) continue;
      for (const TMp4Box& trun : file.Children(traf)) {
        if (trun.Type != Mp4Type("trun")) continue;
        const QByteArray head = file.Payload(trun, 8);
        TMp4Fields fields(head);
        const uint32_t flags = fields.U32() & 0xFFFFFF;
        const uint64_t count = fields.U32();
        // Data offset and first sample's flags, then a field per sample for
        // each of duration, size, flags and time offset it has.
        const uint64_t fixed = 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
        const uint64_t perSample = 4 * uint64_t(__builtin_popcount(flags & 0xF00));
        claimed += count;
        if (!fields.isOk || fixed > trun.Size() || count * perSample > trun.Size() - fixed || claimed > file.Size())
          Refuse("its fragments claim " + std::to_string(claimed) + " samples in a file of " +
                 std::to_string(file.Size()) + " bytes");
      }
    }
  }
}

}  // namespace

std::optional<std::vector<TEmbeddedTrack>> ListMp4TextTracks(const QString& videoFile) {
  // A pipe can be read only once: it goes to the demuxing pipeline alone.
  if (!QFileInfo(videoFile).isFile()) return std::nullopt;
  try {
    RequireRegularFile(videoFile);
    TMp4File file(videoFile);
    const std::optional<TMovie> movie = ReadMovie(file);
    if (!movie) return std::nullopt;
    std::vector<TEmbeddedTrack> tracks;
    for (const TTrak& trak : movie->Texts) tracks.push_back(Describe(trak, int(tracks.size())));
    return tracks;
  } catch (const std::runtime_error&) {
    // A file that cannot be looked into has no tracks to offer.
    return std::vector<TEmbeddedTrack>();
  }
}

std::optional<TMp4TextTrack> ReadMp4TextTrack(const QString& videoFile, int number) {
  if (!QFileInfo(videoFile).isFile()) return std::nullopt;
  const std::string name = videoFile.toStdString();
  try {
    RequireRegularFile(videoFile);  // the reason, named as every reader names it
    TMp4File file(videoFile);
    const std::optional<TMovie> movie = ReadMovie(file);
    if (!movie || number < 0 || size_t(number) >= movie->Texts.size()) return std::nullopt;
    // Fragmented files keep their tables in fragments: the demuxer reads
    // those, once their claims are known to fit the file.
    if (movie->isFragmented) {
      CheckFragments(file);
      return std::nullopt;
    }
    const TTrak& trak = movie->Texts[size_t(number)];
    const auto stbl = file.Path(trak.Box, {Mp4Type("mdia"), Mp4Type("minf"), Mp4Type("stbl")});
    if (!stbl || trak.Timescale == 0) return std::nullopt;
    const TSampleTable table = ReadSampleTable(file, *stbl);
    const int64_t shift = ReadEditShift(file, trak, movie->Timescale);

    // To the nearest millisecond; nothing starts before the movie does.
    auto ms = [&](uint64_t time) {
      const __int128 ticks = __int128(time) + shift;
      if (ticks <= 0) return uint64_t(0);
      return uint64_t(std::min<__int128>((ticks * 1000 + trak.Timescale / 2) / trak.Timescale, UINT64_MAX));
    };
    TMp4TextTrack track{Describe(trak, number), {}};
    uint64_t time = 0;
    QByteArray data;
    for (size_t i = 0; i < table.Offsets.size(); ++i) {
      const uint64_t start = time;
      time += table.Durations[i];
      if (table.Sizes[i] <= 2) continue;  // an empty sample fills a gap
      // One more than the index takes is enough to have the track refused.
      if (track.Samples.size() > 0xFFFF) break;
      data.resize(qsizetype(std::min<uint64_t>(table.Sizes[i], MaxTextBytes)));
      // A sample past the end: the file was cut short; the demuxer says so.
      if (!file.ReadAt(table.Offsets[i], data.data(), uint64_t(data.size()))) return std::nullopt;
      track.Samples.push_back({ms(start), ms(time), SampleText(data)});
    }
    return track;
  } catch (const std::system_error&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("Cannot read the subtitles of \"" + name + "\": " + error.what());
  }
}
