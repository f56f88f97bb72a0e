#include "player/uMediaDuration.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>

std::optional<uint64_t> MediaDuration(const QString& AFile) {
  // Opening reads the headers and, for fragments, every fragment's header;
  // no sample is decoded.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* context = nullptr;
  const QByteArray path = AFile.toLocal8Bit();
  if (avformat_open_input(&context, path.constData(), nullptr, nullptr) < 0) return std::nullopt;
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
