/*
 * Finds the speech model's folder, builds pocketsphinx decoders from it, and feeds a decoder sound
 * in fixed pieces of 1600 samples. NewPocketDecoder turns our options plus the caller's into argv
 * strings for cmd_ln_parse_r and makes the decoder with ps_init. TPocketFeed buffers samples until
 * a whole piece is there and processes each piece. When the decoder's in-speech flag drops after
 * speech, it calls the callback and starts the next utterance. Finish pushes the short remainder
 * and calls the callback once more.
 */
#include "audio/uPocketDecoder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>

#include <vector>

std::optional<TPocketModel> FindPocketModel() {
  const QByteArray custom = qgetenv("QUENNEL_SPEECH_MODEL");
  const QDir root(custom.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us")
                                   : QString::fromLocal8Bit(custom));
  TPocketModel model{root.filePath(QStringLiteral("en-us")), root.filePath(QStringLiteral("en-us.lm.bin")),
                     root.filePath(QStringLiteral("cmudict-en-us.dict"))};
  // Only mdef is checked inside the acoustic folder; any missing file gives nothing here rather
  // than a failed load later.
  if (!QFileInfo(model.Hmm + QStringLiteral("/mdef")).isFile() || !QFileInfo(model.Lm).isFile() ||
      !QFileInfo(model.Dict).isFile())
    return std::nullopt;
  return model;
}

void TPocketDecoderFree::operator()(ps_decoder_t* ADecoder) const { ps_free(ADecoder); }

TPocketDecoderPtr NewPocketDecoder(const TPocketModel& AModel, const QStringList& AArguments, QString& AError) {
  // The library logs every option it reads to standard error; "-logfn
  // /dev/null" keeps the command line's output ours.
  QStringList arguments{QStringLiteral("-hmm"), AModel.Hmm, QStringLiteral("-dict"), AModel.Dict,
                        QStringLiteral("-logfn"), QStringLiteral("/dev/null")};
  arguments += AArguments;
  // The byte arrays must outlive argv, whose pointers point into them.
  std::vector<QByteArray> bytes;
  for (const QString& argument : arguments) bytes.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), int(argv.size()), argv.data(), TRUE);
  if (!config) {
    AError = QStringLiteral("the speech recogniser refused its options");
    return nullptr;
  }
  TPocketDecoderPtr decoder(ps_init(config));
  cmd_ln_free_r(config);
  if (!decoder) AError = QStringLiteral("the speech model at %1 could not be loaded").arg(AModel.Hmm);
  return decoder;
}

namespace {
// A tenth of a second a piece.
constexpr size_t FeedSamples = 1600;
}  // namespace

TPocketFeed::TPocketFeed(ps_decoder_t* ADecoder, std::function<void()> AOnEnd)
    : FDecoder(ADecoder), FOnEnd(std::move(AOnEnd)) {}

void TPocketFeed::Feed(std::span<const int16_t> ASamples) {
  FPending.insert(FPending.end(), ASamples.begin(), ASamples.end());
  size_t at = 0;
  // For example, with 4000 samples pending, pieces start at 0 and 1600, and the last 800 wait for
  // the next call.
  for (; FPending.size() - at >= FeedSamples; at += FeedSamples) {
    ps_process_raw(FDecoder, FPending.data() + at, FeedSamples, FALSE, FALSE);
    FFedSamples += int64_t(FeedSamples);
    if (ps_get_in_speech(FDecoder)) {
      isInUtterance = true;
    } else if (isInUtterance) {
      isInUtterance = false;
      FOnEnd();
      ps_start_utt(FDecoder);
    }
  }
  FPending.erase(FPending.begin(), FPending.begin() + std::ptrdiff_t(at));
}

void TPocketFeed::Finish() {
  if (!FPending.empty()) ps_process_raw(FDecoder, FPending.data(), FPending.size(), FALSE, FALSE);
  // Counts the short piece too, so FedMs covers every sample fed: 16000 samples give 1000 ms.
  FFedSamples += int64_t(FPending.size());
  FPending.clear();
  isInUtterance = false;
  // Called even when no speech was heard since the last end.
  FOnEnd();
}
