#include "player/uMediaDuration.h"

#include "player/uMp4Duration.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Another container (Matroska, AVI, MPEG-TS): its headers and, for some, its
// last packets, as libavformat reads them. Never its MP4 demuxer, which builds
// an index of every sample a fragment claims before anything checks them.
std::optional<uint64_t> ContainerDuration(const QByteArray& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* context = nullptr;
  const AVInputFormat* format = nullptr;
  AVIOContext* io = nullptr;
  if (avio_open(&io, path.constData(), AVIO_FLAG_READ) < 0) return std::nullopt;
  const bool isProbed = av_probe_input_buffer2(io, &format, path.constData(), nullptr, 0, 0) >= 0;
  avio_closep(&io);
  if (!isProbed || !format || std::strstr(format->name, "mov") || std::strstr(format->name, "mp4")) return std::nullopt;
  if (avformat_open_input(&context, path.constData(), format, nullptr) < 0) return std::nullopt;
  int64_t end = 0;  // 100 ns
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    const AVMediaType type = stream->codecpar->codec_type;
    if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || stream->duration <= 0) continue;
    // Hint and data tracks may run on; only what is seen or heard counts.
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(0, stream->start_time);
    end = std::max(end, av_rescale_q(start + stream->duration, stream->time_base, AVRational{1, 10000000}));
  }
  avformat_close_input(&context);
  if (end <= 0) return std::nullopt;
  return static_cast<uint64_t>(end);
}

}  // namespace

std::optional<uint64_t> MediaDuration(const QString& AFile) {
  try {
    // Opened without waiting: a FIFO is no file to look into twice.
    TMp4File file(AFile);
    if (isMp4File(file)) return Mp4Duration(file);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  return ContainerDuration(AFile.toLocal8Bit());
}
