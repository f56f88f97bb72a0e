// Track headers, edit lists and fragment runs, every count checked against
// the bytes that carry it before it is believed.
#include "player/uMp4Duration.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

namespace {

// The most samples or edits read in one go; longer tables are read in turns.
constexpr uint64_t EntriesPerRead = 4096;

bool isTypeOneOf(uint32_t type, std::initializer_list<uint32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

struct TTrack {
  uint32_t Id = 0;
  uint32_t Timescale = 0;
  uint64_t HeaderEnd = 0;        // ticks, as the media header says
  uint64_t TableEnd = 0;         // ticks, as the movie box's sample table adds up
  uint32_t DefaultDuration = 0;  // a fragment's samples', from mvex/trex
  uint64_t FragmentEnd = 0;      // ticks: the fragments' latest end
  bool hasFragments = false;
  // The edit list: empty time first (movie ticks), the media time shown from,
  // and the whole length when every edit gives one (movie ticks).
  uint64_t Delay = 0;
  int64_t MediaStart = 0;
  uint64_t EditLength = 0;
};

// A full box's version and flags, and the fields after them (at most limit
// bytes of the payload).
TMp4Fields FullBox(TMp4File& file, const TMp4Box& box, uint64_t limit, uint32_t& version, uint32_t* flags = nullptr) {
  TMp4Fields fields(file.Payload(box, limit));
  const uint32_t head = fields.U32();
  version = head >> 24;
  if (flags) *flags = head & 0xFFFFFF;
  return fields;
}

// The tracks by id, the first of each id: fragments name their track.
using TTracksById = std::map<uint32_t, TTrack*>;

TTrack* TrackOf(const TTracksById& tracks, uint32_t id) {
  const auto found = tracks.find(id);
  return found == tracks.end() ? nullptr : found->second;
}

// A table's entries, read a few thousand at a time so that a long table costs
// a small buffer; each entry is given to take as its fields. The count is
// checked against the box first: false when it claims more than the box has.
template <typename TTake>
bool ReadTable(TMp4File& file, const TMp4Box& box, uint64_t headBytes, uint64_t count, uint64_t entryBytes,
               TTake take) {
  if (headBytes > box.Size() || count > (box.Size() - headBytes) / entryBytes) return false;
  for (uint64_t done = 0; done < count;) {
    const uint64_t n = std::min(count - done, EntriesPerRead);
    QByteArray bytes(qsizetype(n * entryBytes), Qt::Uninitialized);
    if (!file.ReadAt(box.Begin + headBytes + done * entryBytes, bytes.data(), uint64_t(bytes.size()))) return false;
    TMp4Fields fields(bytes);
    for (uint64_t i = 0; i < n; ++i) take(fields);
    done += n;
  }
  return true;
}

// The sum of a sample table's durations, in the track's ticks.
uint64_t SampleTableTicks(TMp4File& file, const TMp4Box& stbl) {
  const std::optional<TMp4Box> stts = file.Child(stbl, Mp4Type("stts"));
  if (!stts) return 0;
  uint32_t version = 0;
  const uint64_t count = FullBox(file, *stts, 8, version).U32();
  unsigned __int128 ticks = 0;
  if (!ReadTable(file, *stts, 8, count, 8, [&](TMp4Fields& f) {
        const uint64_t samples = f.U32();
        ticks += samples * f.U32();
      }))
    return 0;
  return uint64_t(std::min<unsigned __int128>(ticks, UINT64_MAX));
}

void ReadEdits(TMp4File& file, const TMp4Box& elst, TTrack& track) {
  uint32_t version = 0;
  const uint64_t count = FullBox(file, elst, 8, version).U32();
  const uint64_t entryBytes = version == 1 ? 20 : 12;
  bool isMediaSeen = false, isEveryLengthGiven = count > 0;
  uint64_t length = 0;
  const bool isRead = ReadTable(file, elst, 8, count, entryBytes, [&](TMp4Fields& f) {
    const uint64_t duration = version == 1 ? f.U64() : f.U32();
    const int64_t mediaTime = version == 1 ? int64_t(f.U64()) : int32_t(f.U32());
    f.Skip(4);
    if (duration == 0) isEveryLengthGiven = false;
    length = duration > UINT64_MAX - length ? UINT64_MAX : length + duration;
    if (mediaTime == -1 && !isMediaSeen) track.Delay = length;
    if (mediaTime != -1 && !isMediaSeen) {
      isMediaSeen = true;
      track.MediaStart = std::max<int64_t>(0, mediaTime);
    }
  });
  if (!isRead) {
    track.Delay = 0;
    track.MediaStart = 0;
    return;
  }
  if (isEveryLengthGiven) track.EditLength = length;
}

// A video or audio track of the movie box; nothing for the rest.
std::optional<TTrack> ReadTrack(TMp4File& file, const TMp4Box& trak) {
  const std::optional<TMp4Box> mdia = file.Child(trak, Mp4Type("mdia"));
  const std::optional<TMp4Box> hdlr = mdia ? file.Child(*mdia, Mp4Type("hdlr")) : std::nullopt;
  if (!hdlr) return std::nullopt;
  uint32_t version = 0;
  TMp4Fields handler = FullBox(file, *hdlr, 12, version);
  handler.Skip(4);
  // Hint, text and data tracks may run on; only what is seen or heard counts.
  if (!isTypeOneOf(handler.U32(), {Mp4Type("vide"), Mp4Type("soun")})) return std::nullopt;

  TTrack track;
  if (const std::optional<TMp4Box> tkhd = file.Child(trak, Mp4Type("tkhd"))) {
    TMp4Fields fields = FullBox(file, *tkhd, 32, version);
    fields.Skip(version == 1 ? 16 : 8);
    track.Id = fields.U32();
  }
  if (const std::optional<TMp4Box> mdhd = file.Child(*mdia, Mp4Type("mdhd"))) {
    TMp4Fields fields = FullBox(file, *mdhd, 32, version);
    fields.Skip(version == 1 ? 16 : 8);
    track.Timescale = fields.U32();
    const uint64_t duration = version == 1 ? fields.U64() : fields.U32();
    // All ones: not known when the header was written.
    if (duration != (version == 1 ? UINT64_MAX : UINT32_MAX)) track.HeaderEnd = duration;
  }
  if (const auto stbl = file.Path(*mdia, {Mp4Type("minf"), Mp4Type("stbl")}))
    track.TableEnd = SampleTableTicks(file, *stbl);
  if (const auto elst = file.Path(trak, {Mp4Type("edts"), Mp4Type("elst")})) ReadEdits(file, *elst, track);
  return track;
}

struct TClaims {
  uint64_t FileSize = 0;
  uint64_t Samples = 0;
  bool isRefused = false;
};

// One track fragment: its runs' durations added after its start, each run's
// count checked against its box and, with the runs before it, against the
// file before a sample of it is counted.
void ReadTrackFragment(TMp4File& file, const TMp4Box& traf, const TTracksById& tracks, TClaims& claims) {
  const std::optional<TMp4Box> tfhd = file.Child(traf, Mp4Type("tfhd"));
  if (!tfhd) return;
  uint32_t version = 0, flags = 0;
  TMp4Fields head = FullBox(file, *tfhd, 40, version, &flags);
  TTrack* const found = TrackOf(tracks, head.U32());
  if (!found || (flags & 0x10000) != 0) return;  // not seen or heard, or empty
  TTrack& track = *found;
  head.Skip((flags & 0x1 ? 8 : 0) + (flags & 0x2 ? 4 : 0));
  const uint32_t defaultDuration = flags & 0x8 ? head.U32() : track.DefaultDuration;
  const uint64_t defaultSize = flags & 0x10 ? head.U32() : 0;

  uint64_t time = track.hasFragments ? track.FragmentEnd : track.TableEnd;
  if (const std::optional<TMp4Box> tfdt = file.Child(traf, Mp4Type("tfdt"))) {
    TMp4Fields fields = FullBox(file, *tfdt, 12, version);
    time = version == 1 ? fields.U64() : fields.U32();
  }
  for (const TMp4Box& trun : file.Children(traf)) {
    if (trun.Type != Mp4Type("trun")) continue;
    uint32_t runFlags = 0;
    TMp4Fields fields = FullBox(file, trun, 8, version, &runFlags);
    const uint64_t count = fields.U32();
    // Data offset and first sample's flags, then a field per sample for each
    // of duration, size, flags and time offset it has.
    const uint64_t headBytes = 8 + (runFlags & 0x1 ? 4 : 0) + (runFlags & 0x4 ? 4 : 0);
    const uint64_t entryBytes = 4 * uint64_t(__builtin_popcount(runFlags & 0xF00));
    claims.Samples += count;
    // Every sample takes a byte at least, and those of one size all of it.
    if (!fields.isOk || headBytes > trun.Size() || claims.Samples > claims.FileSize ||
        (entryBytes > 0 && count > (trun.Size() - headBytes) / entryBytes) ||
        (!(runFlags & 0x200) && defaultSize > 0 && count > claims.FileSize / defaultSize)) {
      claims.isRefused = true;
      return;
    }
    unsigned __int128 ticks = 0;
    if (runFlags & 0x100) {
      ReadTable(file, trun, headBytes, count, entryBytes, [&](TMp4Fields& f) {
        ticks += f.U32();
        f.Skip(qsizetype(entryBytes) - 4);
      });
    } else {
      ticks = (unsigned __int128)count * defaultDuration;
    }
    time = uint64_t(std::min<unsigned __int128>(time + ticks, UINT64_MAX));
  }
  track.FragmentEnd = std::max(track.FragmentEnd, time);
  track.hasFragments = true;
}

// Ticks of a clock to 100-ns units.
unsigned __int128 Hns(unsigned __int128 ticks, uint32_t timescale) { return ticks * 10000000 / timescale; }

}  // namespace

bool isMp4File(TMp4File& AFile) {
  // The first box's type alone: any other file is left to its own reader.
  char head[8];
  if (!AFile.ReadAt(0, head, 8)) return false;
  const uint32_t type = uint32_t(uint8_t(head[4])) << 24 | uint32_t(uint8_t(head[5])) << 16 |
                        uint32_t(uint8_t(head[6])) << 8 | uint8_t(head[7]);
  return isTypeOneOf(type, {Mp4Type("ftyp"), Mp4Type("moov"), Mp4Type("mdat"), Mp4Type("free"), Mp4Type("skip"),
                            Mp4Type("wide"), Mp4Type("pnot"), Mp4Type("styp")});
}

std::optional<uint64_t> Mp4Duration(TMp4File& AFile) {
  const std::vector<TMp4Box> top = AFile.Children(AFile.Whole());
  const auto moov = std::find_if(top.begin(), top.end(), [](const TMp4Box& b) { return b.Type == Mp4Type("moov"); });
  if (moov == top.end()) return std::nullopt;

  uint32_t movieTimescale = 0;
  std::vector<TTrack> tracks;
  std::optional<TMp4Box> mvex;
  for (const TMp4Box& box : AFile.Children(*moov)) {
    if (box.Type == Mp4Type("mvhd")) {
      uint32_t version = 0;
      TMp4Fields fields = FullBox(AFile, box, 24, version);
      fields.Skip(version == 1 ? 16 : 8);
      movieTimescale = fields.U32();
    } else if (box.Type == Mp4Type("trak")) {
      if (const std::optional<TTrack> track = ReadTrack(AFile, box)) tracks.push_back(*track);
    } else if (box.Type == Mp4Type("mvex")) {
      mvex = box;
    }
  }
  if (tracks.empty()) return std::nullopt;

  if (mvex) {
    TTracksById byId;
    for (TTrack& track : tracks) byId.emplace(track.Id, &track);
    for (const TMp4Box& trex : AFile.Children(*mvex)) {
      if (trex.Type != Mp4Type("trex")) continue;
      uint32_t version = 0;
      TMp4Fields fields = FullBox(AFile, trex, 24, version);
      TTrack* const found = TrackOf(byId, fields.U32());
      fields.Skip(4);  // sample description
      if (found) found->DefaultDuration = fields.U32();
    }
    TClaims claims{AFile.Size()};
    for (auto box = moov; box != top.end(); ++box) {
      if (box->Type != Mp4Type("moof")) continue;
      for (const TMp4Box& traf : AFile.Children(*box)) {
        if (traf.Type == Mp4Type("traf")) ReadTrackFragment(AFile, traf, byId, claims);
        if (claims.isRefused) return std::nullopt;
      }
    }
  }

  unsigned __int128 end = 0;
  for (const TTrack& track : tracks) {
    if (track.Timescale == 0) continue;
    const unsigned __int128 delay = movieTimescale == 0 ? 0 : Hns(track.Delay, movieTimescale);
    if (track.hasFragments) {
      // The edit's length was written before the fragments were.
      const uint64_t shown = track.FragmentEnd - std::min<uint64_t>(track.FragmentEnd, uint64_t(track.MediaStart));
      end = std::max(end, delay + Hns(shown, track.Timescale));
    } else if (track.EditLength > 0 && movieTimescale > 0) {
      end = std::max(end, Hns(track.EditLength, movieTimescale));
    } else {
      const uint64_t media = std::max(track.HeaderEnd, track.TableEnd);
      const uint64_t shown = media - std::min<uint64_t>(media, uint64_t(track.MediaStart));
      end = std::max(end, delay + Hns(shown, track.Timescale));
    }
  }
  if (end == 0) return std::nullopt;
  return uint64_t(std::min<unsigned __int128>(end, INT64_MAX));
}
