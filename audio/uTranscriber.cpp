#include "audio/uTranscriber.h"

#include "audio/uAudioPcm.h"

#include <pocketsphinx.h>

#include <algorithm>

namespace {

// The recogniser's frames are 10 ms.
constexpr int64_t FrameMs = 10;
// A line ends at the widest pause once it is this long.
constexpr int64_t LineMaxMs = 6000;
constexpr int LineMaxWords = 14;

struct TWord {
  int64_t StartMs;
  int64_t EndMs;
  QString Text;
};

// The recogniser's fillers (<s>, <sil>, [NOISE], +BREATH+) are no words;
// an alternative pronunciation comes as "word(2)".
bool IsFiller(const char* AWord) { return AWord[0] == '<' || AWord[0] == '[' || AWord[0] == '+'; }

QString Spelling(const char* AWord) {
  QString word = QString::fromUtf8(AWord);
  const qsizetype paren = word.indexOf(u'(');
  return paren > 0 ? word.left(paren) : word;
}

// Cuts AWords into lines: a line that grew past the limits ends at its
// widest pause, which is where a sentence most likely ended.
void AppendLines(const std::vector<TWord>& AWords, std::vector<TTranscriptLine>& ALines) {
  size_t first = 0;
  while (first < AWords.size()) {
    size_t last = first;
    while (last + 1 < AWords.size() && AWords[last + 1].EndMs - AWords[first].StartMs <= LineMaxMs &&
           int(last + 1 - first) < LineMaxWords)
      ++last;
    if (last + 1 < AWords.size()) {
      // Too long to keep whole: end at the widest pause in its second half.
      size_t cut = last;
      int64_t widest = -1;
      for (size_t i = first + (last - first) / 2; i < last; ++i) {
        const int64_t gap = AWords[i + 1].StartMs - AWords[i].EndMs;
        if (gap > widest) widest = gap, cut = i;
      }
      last = cut;
    }
    TTranscriptLine line{AWords[first].StartMs, AWords[last].EndMs, {}};
    for (size_t i = first; i <= last; ++i) line.Text += (i > first ? QStringLiteral(" ") : QString()) + AWords[i].Text;
    ALines.push_back(std::move(line));
    first = last + 1;
  }
}

}  // namespace

QStringList TranscriberArguments(const TPocketModel& AModel) {
  // Measured on the read-speech fixtures: the noise removal and the second
  // (flat) pass cost time and lose words there; a cap on active models
  // keeps a hard stretch from slowing the rest.
  return {QStringLiteral("-lm"),       AModel.Lm,           QStringLiteral("-remove_noise"),
          QStringLiteral("no"),        QStringLiteral("-fwdflat"), QStringLiteral("no"),
          QStringLiteral("-maxhmmpf"), QStringLiteral("5000")};
}

std::unique_ptr<TTranscriber> TTranscriber::New(const TPocketModel& AModel, QString& AError) {
  TPocketDecoderPtr decoder = NewPocketDecoder(AModel, TranscriberArguments(AModel), AError);
  if (!decoder) return nullptr;
  return std::unique_ptr<TTranscriber>(new TTranscriber(std::move(decoder)));
}

TTranscriber::TTranscriber(TPocketDecoderPtr ADecoder)
    : FDecoder(std::move(ADecoder)), FFeed(FDecoder.get(), [this] { EndUtterance(); }) {
  // One stream: the noise level carries over from one utterance to the
  // next and the segments' frames count from the start of the sound.
  ps_start_stream(FDecoder.get());
  ps_start_utt(FDecoder.get());
}

void TTranscriber::EndUtterance() {
  ps_end_utt(FDecoder.get());
  std::vector<TWord> words;
  for (ps_seg_t* seg = ps_seg_iter(FDecoder.get()); seg; seg = ps_seg_next(seg)) {
    const char* word = ps_seg_word(seg);
    if (IsFiller(word)) continue;
    int sf = 0, ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    words.push_back({sf * FrameMs, (ef + 1) * FrameMs, Spelling(word)});
  }
  AppendLines(words, FLines);
}

std::vector<TTranscriptLine> TTranscriber::TakeLines() { return std::exchange(FLines, {}); }

QString TranscribeFile(const QString& AFile, std::vector<TTranscriptLine>& ALines, const std::atomic<bool>* ACancel,
                       const std::function<void(int64_t, int64_t)>& AProgress) {
  const std::optional<TPocketModel> model = FindPocketModel();
  if (!model) return QStringLiteral("the English speech model is not installed (%1)").arg(PocketModelPackage);
  QString error;
  std::unique_ptr<TTranscriber> transcriber = TTranscriber::New(*model, error);
  if (!transcriber) return error;
  int64_t lengthMs = -1;
  int64_t reportedMs = 0;
  error = DecodePcm(
      AFile,
      [&](std::span<const int16_t> ASamples) {
        transcriber->Feed(ASamples);
        if (AProgress && transcriber->FedMs() - reportedMs >= 1000) {
          reportedMs = transcriber->FedMs();
          AProgress(reportedMs, lengthMs);
        }
        return !(ACancel && ACancel->load());
      },
      ACancel, 16000, &lengthMs);
  if (!error.isEmpty() || (ACancel && ACancel->load())) return error;
  transcriber->Finish();
  for (TTranscriptLine& line : transcriber->TakeLines()) ALines.push_back(std::move(line));
  return {};
}
