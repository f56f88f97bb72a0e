// libavformat reads through callbacks of ours on a descriptor we opened and
// checked: no path reaches its protocols, and every read asks the cancel
// check first. A context is ours alone, so reads on many threads are fine.
#include "subtitles/uMkvTextTracks.h"

#include "subtitles/uSubtitleFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <gst/tag/tag.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// What libavformat reads from us at a time: large enough that the calls cost
// nothing next to the copying, small enough to stay in the cache.
constexpr int ReadChunkBytes = 256 * 1024;
// A text track of more non-empty samples than the index takes is refused by
// it: one more is enough to have that said.
constexpr size_t MaxTextSamples = 0xFFFF + 1;

[[noreturn]] void Refuse(const QString& file, const std::string& why) {
  throw std::runtime_error("Cannot read the subtitles of \"" + file.toStdString() + "\": " + why);
}

class TFd {
public:
  // Only a regular file is opened, and without waiting: a FIFO would wait
  // for a writer, a device might never end.
  explicit TFd(const QString& file) {
    RequireRegularFile(file);
    Fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0) Fail(errno, file);
    struct stat info {};
    const int error = ::fstat(Fd, &info) != 0 ? errno : 0;
    if (error != 0 || !S_ISREG(info.st_mode)) {
      ::close(Fd);
      // Replaced since it was looked at: said as every reader says it.
      if (error == 0) RequireRegularFile(file);
      Fail(error != 0 ? error : ESTALE, file);
    }
    Size = uint64_t(info.st_size);
  }
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  [[noreturn]] static void Fail(int error, const QString& file) {
    throw std::system_error(error, std::generic_category(), "Cannot read video \"" + file.toStdString() + "\"");
  }
  int Fd = -1;
  uint64_t Size = 0;  // when opened: what is read, so a file still being written ends too
};

// Where libavformat's reads go: the descriptor, read at our own position up
// to the size it had when opened.
struct TSource {
  const TFd& File;
  const TCancelCheck& isCancelled;
  uint64_t Pos = 0;
  int Errno = 0;  // of a read that failed, reported as such rather than as an end
  bool wasCancelled = false;

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto& self = *static_cast<TSource*>(opaque);
    if (self.wasCancelled || (self.isCancelled && self.isCancelled())) {
      self.wasCancelled = true;
      return AVERROR_EXIT;
    }
    if (size <= 0) return AVERROR(EINVAL);
    if (self.Pos >= self.File.Size) return AVERROR_EOF;
    const size_t wanted = size_t(std::min<uint64_t>(uint64_t(size), self.File.Size - self.Pos));
    ssize_t got;
    do got = ::pread(self.File.Fd, buffer, wanted, off_t(self.Pos));
    while (got < 0 && errno == EINTR);
    if (got < 0) {
      self.Errno = errno;
      return AVERROR(errno);
    }
    if (got == 0) return AVERROR_EOF;
    self.Pos += uint64_t(got);
    return int(got);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto& self = *static_cast<TSource*>(opaque);
    if (whence & AVSEEK_SIZE) return int64_t(self.File.Size);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: base = 0; break;
      case SEEK_CUR: base = int64_t(self.Pos); break;
      case SEEK_END: base = int64_t(self.File.Size); break;
      default: return AVERROR(EINVAL);
    }
    if (offset < -base || offset > INT64_MAX - base) return AVERROR(EINVAL);
    self.Pos = uint64_t(base + offset);
    return int64_t(self.Pos);
  }
};

struct TIoFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct TContextClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// The demuxer on an open file, closed with it.
class TDemuxer {
public:
  TDemuxer(const QString& file, const TCancelCheck& isCancelled) : FFile(file), FSource{FFile, isCancelled} {
    uint8_t head[sizeof EbmlMagic] = {};
    if (::pread(FFile.Fd, head, sizeof head, 0) != ssize_t(sizeof head) || std::memcmp(head, EbmlMagic, sizeof head))
      Refuse(file, "it is no Matroska or WebM file");
    auto* buffer = static_cast<uint8_t*>(av_malloc(ReadChunkBytes));
    if (buffer)
      FIo.reset(avio_alloc_context(buffer, ReadChunkBytes, 0, &FSource, &TSource::Read, nullptr, &TSource::Seek));
    if (!FIo) {
      av_free(buffer);
      throw std::bad_alloc();
    }
    // The demuxer's lines about damage are not ours to print: the reader
    // says what went wrong in one sentence. The level is the process's, and
    // the player sets the same one; set before the first context, once.
    static const bool isQuiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)isQuiet;
    AVFormatContext* context = avformat_alloc_context();
    if (!context) throw std::bad_alloc();
    context->pb = FIo.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Named, never probed for: no other demuxer sees the file. A failed open
    // frees the context.
    const int result = avformat_open_input(&context, nullptr, av_find_input_format("matroska"), nullptr);
    if (result < 0) {
      Check(result, file);
      Refuse(file, "libavformat cannot read it as Matroska");
    }
    FContext.reset(context);
  }

  AVFormatContext* Context() const { return FContext.get(); }

  // Raises what a failed read was, when it was more than the file's end or
  // damage: a cancel, a failing disk, no memory.
  void Check(int result, const QString& file) const {
    if (FSource.wasCancelled) Refuse(file, "reading it was cancelled");
    if (FSource.Errno != 0) TFd::Fail(FSource.Errno, file);
    if (result == AVERROR(ENOMEM)) throw std::bad_alloc();
  }

private:
  TFd FFile;
  TSource FSource;
  std::unique_ptr<AVIOContext, TIoFree> FIo;
  std::unique_ptr<AVFormatContext, TContextClose> FContext;  // closed before its reader goes
};

std::optional<TSampleMarkup> MarkupOf(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_SUBRIP:
    case AV_CODEC_ID_SRT:
    case AV_CODEC_ID_WEBVTT: return TSampleMarkup::Tags;
    case AV_CODEC_ID_ASS:
    case AV_CODEC_ID_SSA: return TSampleMarkup::AssEvent;
    case AV_CODEC_ID_TEXT: return TSampleMarkup::Plain;
    default: return std::nullopt;  // pictures (PGS, VobSub) and what we cannot read
  }
}

QString CodecName(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_SUBRIP:
    case AV_CODEC_ID_SRT: return QStringLiteral("SubRip");
    case AV_CODEC_ID_WEBVTT: return QStringLiteral("WebVTT");
    case AV_CODEC_ID_ASS:
    case AV_CODEC_ID_SSA: return QStringLiteral("ASS");
    default: return QStringLiteral("text");
  }
}

QString Tag(const AVStream* stream, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0);
  return entry && entry->value ? QString::fromUtf8(entry->value) : QString();
}

// ISO 639-2 as Matroska tags tracks; two letters where there are, as the
// other readers name languages, and "und" as none.
QString LanguageOf(const AVStream* stream) {
  const QString code = Tag(stream, "language");
  if (code.isEmpty() || code == u"und") return {};
  if (const char* two = gst_tag_get_language_code_iso_639_1(code.toUtf8().constData())) return QString::fromUtf8(two);
  return code;
}

// The text streams, in the file's order: their index among the streams.
std::vector<unsigned> TextStreams(const AVFormatContext* context) {
  std::vector<unsigned> streams;
  for (unsigned i = 0; i < context->nb_streams; ++i)
    if (MarkupOf(context->streams[i]->codecpar->codec_id)) streams.push_back(i);
  return streams;
}

TEmbeddedTrack Describe(const AVStream* stream, int number) {
  return {number, LanguageOf(stream), Tag(stream, "title"), CodecName(stream->codecpar->codec_id)};
}

// A time on the stream's clock in ms; before the start is the start.
uint64_t Ms(__int128 time, AVRational base) {
  if (time <= 0 || base.num <= 0 || base.den <= 0) return 0;
  const __int128 ms = (time * base.num * 1000 + base.den / 2) / base.den;
  return uint64_t(std::min<__int128>(ms, INT64_MAX));
}

}  // namespace

bool isMatroskaFile(const QString& file) {
  try {
    const TFd fd(file);
    uint8_t head[sizeof EbmlMagic] = {};
    return ::pread(fd.Fd, head, sizeof head, 0) == ssize_t(sizeof head) && !std::memcmp(head, EbmlMagic, sizeof head);
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<TEmbeddedTrack> ListMkvTextTracks(const QString& videoFile, const TCancelCheck& isCancelled) {
  const TDemuxer demuxer(videoFile, isCancelled);
  std::vector<TEmbeddedTrack> tracks;
  for (unsigned stream : TextStreams(demuxer.Context()))
    tracks.push_back(Describe(demuxer.Context()->streams[stream], int(tracks.size())));
  return tracks;
}

TMkvTextTrack ReadMkvTextTrack(const QString& videoFile, int number, const TCancelCheck& isCancelled) {
  const TDemuxer demuxer(videoFile, isCancelled);
  AVFormatContext* const context = demuxer.Context();
  const std::vector<unsigned> texts = TextStreams(context);
  if (number < 0 || size_t(number) >= texts.size())
    throw std::runtime_error("\"" + videoFile.toStdString() + "\" has no text track " + std::to_string(number + 1));
  const unsigned wanted = texts[size_t(number)];
  const AVStream* const stream = context->streams[wanted];
  // Blocks of the other tracks are stepped over without becoming packets.
  for (unsigned i = 0; i < context->nb_streams; ++i)
    context->streams[i]->discard = i == wanted ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

  TMkvTextTrack track{Describe(stream, number), *MarkupOf(stream->codecpar->codec_id), {}};
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  if (!packet) throw std::bad_alloc();
  uint64_t textBytes = 0;
  for (;;) {
    const int result = av_read_frame(context, packet.get());
    // The end, or damage the demuxer could not get past: what came before stands.
    if (result < 0) {
      demuxer.Check(result, videoFile);
      break;
    }
    const AVPacket& p = *packet;
    const int64_t pts = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
    if (p.stream_index == int(wanted) && pts != AV_NOPTS_VALUE && p.size > 0) {
      textBytes += uint64_t(p.size);
      if (textBytes > uint64_t(MaxSubFileBytes))
        Refuse(videoFile, "its text track holds more than the " + std::to_string(MaxSubFileBytes / (1024 * 1024)) +
                              " MB a subtitle file may have");
      // Samples may end in a NUL; text stops there.
      const char* bytes = reinterpret_cast<const char*>(p.data);
      const qsizetype size = qsizetype(strnlen(bytes, size_t(p.size)));
      if (size > 0) {
        const __int128 duration = p.duration > 0 ? p.duration : 0;
        track.Samples.push_back(
            {Ms(pts, stream->time_base), Ms(pts + duration, stream->time_base), QString::fromUtf8(bytes, size)});
      }
    }
    av_packet_unref(packet.get());
    if (track.Samples.size() >= MaxTextSamples) break;
  }
  return track;
}
