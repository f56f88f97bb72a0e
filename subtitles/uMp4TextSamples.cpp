#include "subtitles/uMp4TextSamples.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <gst/tag/tag.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <memory>

namespace {

struct TCloseInput {
  void operator()(AVFormatContext* AContext) const { avformat_close_input(&AContext); }
};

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

using TInput = std::unique_ptr<AVFormatContext, TCloseInput>;

// The file opened (its header read) and its text tracks; false when it is
// not an MP4 whose text tracks are all timed text.
bool OpenMp4(const QString& AFile, TInput& AContext, std::vector<AVStream*>& ATexts) {
  // A pipe can be read only once: it goes to the demuxing pipeline alone.
  if (!QFileInfo(AFile).isFile()) return false;
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, QFile::encodeName(AFile).constData(), nullptr, nullptr) < 0) return false;
  AContext.reset(raw);
  if (std::string_view(AContext->iformat->name).find("mp4") == std::string_view::npos) return false;
  for (unsigned i = 0; i < AContext->nb_streams; ++i) {
    AVStream* stream = AContext->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
    // Another kind of track would be counted by the demuxing pipeline too.
    if (stream->codecpar->codec_id != AV_CODEC_ID_MOV_TEXT) return false;
    ATexts.push_back(stream);
  }
  return true;
}

QString Metadata(const AVStream* AStream, const char* AKey) {
  const AVDictionaryEntry* entry = av_dict_get(AStream->metadata, AKey, nullptr, 0);
  return entry && entry->value ? QString::fromUtf8(entry->value) : QString();
}

}  // namespace

namespace {

TEmbeddedTrack Describe(const AVStream* AStream, int ANumber) {
  // Two-letter codes where there is one, as the demuxing pipeline names them.
  QString language = Metadata(AStream, "language");
  if (language == QLatin1String("und")) language.clear();
  if (const char* code = language.isEmpty() ? nullptr : gst_tag_get_language_code_iso_639_1(language.toUtf8().constData()))
    language = QString::fromUtf8(code);
  return {ANumber, language, Metadata(AStream, "title"), QStringLiteral("3GPP timed text")};
}

}  // namespace

std::optional<std::vector<TEmbeddedTrack>> ListMp4TextTracks(const QString& videoFile) {
  TInput context;
  std::vector<AVStream*> texts;
  if (!OpenMp4(videoFile, context, texts)) return std::nullopt;
  std::vector<TEmbeddedTrack> tracks;
  for (const AVStream* stream : texts) tracks.push_back(Describe(stream, int(tracks.size())));
  return tracks;
}

std::optional<TMp4TextTrack> ReadMp4TextTrack(const QString& videoFile, int number) {
  TInput context;
  std::vector<AVStream*> texts;
  if (!OpenMp4(videoFile, context, texts) || number < 0 || size_t(number) >= texts.size()) return std::nullopt;
  AVStream* stream = texts[size_t(number)];
  const int count = avformat_index_get_entries_count(stream);
  // Fragmented files keep their tables in fragments read later: demux those.
  if (count <= 0 || !context->pb) return std::nullopt;

  auto ms = [stream](int64_t ATime) {
    return uint64_t(std::max<int64_t>(0, av_rescale_q(ATime, stream->time_base, AVRational{1, 1000})));
  };
  const int64_t trackEnd =
      (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time) + std::max<int64_t>(0, stream->duration);
  TMp4TextTrack track{Describe(stream, number), {}};
  std::vector<TTextSample>& samples = track.Samples;
  samples.reserve(size_t(count));
  QByteArray data;
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    const AVIndexEntry* next = i + 1 < count ? avformat_index_get_entry(stream, i + 1) : nullptr;
    if (!entry || entry->size <= 2) continue;  // an empty sample fills a gap
    data.resize(entry->size);
    if (avio_seek(context->pb, entry->pos, SEEK_SET) < 0 ||
        avio_read(context->pb, reinterpret_cast<unsigned char*>(data.data()), entry->size) != entry->size)
      return std::nullopt;
    const int64_t end = next ? next->timestamp : std::max(trackEnd, entry->timestamp);
    samples.push_back({ms(entry->timestamp), ms(end), SampleText(data)});
  }
  return track;
}
