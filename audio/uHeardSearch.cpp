#include "audio/uHeardSearch.h"

#include "audio/uAudioPcm.h"

#include <QFile>
#include <QTemporaryFile>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t FrameMs = 10;
constexpr int64_t SamplesPerMs = 16;
const char* const SearchName = "heard";

// The quick pass's threshold, as a power of ten: a longer phrase piles up
// more evidence, so it needs a lower ratio. Loose on purpose: it only
// gathers candidates for the recheck, and misses nothing the recheck would
// take on the fixtures.
constexpr double ThresholdPerPhone = 3.0;
constexpr double ThresholdOffset = -4.0;
double ThresholdExponent(int APhones) { return ThresholdOffset - ThresholdPerPhone * APhones; }

// The recheck hears a candidate with a second before it, for the phone loop
// it is weighed against to settle, and a little after it.
constexpr int64_t RecheckBeforeMs = 1000;
constexpr int64_t RecheckAfterMs = 300;
// Sound kept within one utterance before its settled candidates are judged
// early; a candidate is settled once the spotter has gone this far past it.
constexpr int64_t KeptMs = 60 * 1000;
constexpr int64_t SettleMs = 3000;

// A candidate's score: the recheck's log ratio of phrase to phone loop per
// frame, plus some of the quick pass's, both in the library's log units.
// A hit counts from MinScore on; its confidence is a logistic of the score.
// All four tuned on speech.mp4 and read-speech.mkv; voices.mp4 measures.
constexpr double QuickWeight = 0.3;
constexpr double MinScore = -3.0;
// A candidate the quick pass alone is this sure of counts whatever the
// recheck says (flite's "clouds": the recheck's window took in its
// neighbours); no false alarm of the fixtures comes near it.
constexpr double SureQuick = 1.0;
constexpr double ConfidenceMid = 0.5;
constexpr double ConfidenceScale = 3.5;

// The library reports a spotted phrase's log ratio less this.
constexpr int32_t ProbOffset = 1500;

double PerFrame(int32_t AProb, int AFirst, int ALast) { return double(AProb + ProbOffset) / double(ALast - AFirst + 1); }

bool SetKeyphrases(ps_decoder_t* ADecoder, const char* AName, const QByteArray& ALines, QString& AError) {
  // The library reads keyphrases with thresholds only from a file.
  QTemporaryFile list;
  if (!list.open() || list.write(ALines) != ALines.size() || !list.flush()) {
    AError = QStringLiteral("cannot write the list of words to listen for: %1").arg(list.errorString());
    return false;
  }
  if (ps_set_kws(ADecoder, AName, QFile::encodeName(list.fileName()).constData()) < 0) {
    AError = QStringLiteral("the speech recogniser refused the words to listen for");
    return false;
  }
  return true;
}

QByteArray CheckName(qsizetype AIndex) { return "check" + QByteArray::number(AIndex); }

}  // namespace

QString HeardPhrase(const QString& AText) {
  QString phrase;
  bool isSpace = true;
  for (const QChar c : AText.toLower()) {
    if (c.isLetterOrNumber() || c == u'\'') {
      phrase += c;
      isSpace = false;
    } else if (!isSpace) {
      phrase += u' ';
      isSpace = true;
    }
  }
  return phrase.trimmed();
}

std::unique_ptr<THeardSpotter> THeardSpotter::New(const TPocketModel& AModel, const QStringList& APhrases,
                                                  QString& AError) {
  // Every second frame and the two best Gaussians: several times faster,
  // and the recheck makes up for what it blurs.
  TPocketDecoderPtr decoder = NewPocketDecoder(
      AModel, {QStringLiteral("-ds"), QStringLiteral("2"), QStringLiteral("-topn"), QStringLiteral("2")}, AError);
  if (!decoder) return nullptr;
  // The checker reports the phrase wherever it fits at all; its score
  // decides. It hears every frame it is given, quiet ones too, so that its
  // frames are the window's.
  TPocketDecoderPtr checker = NewPocketDecoder(
      AModel, {QStringLiteral("-kws_threshold"), QStringLiteral("1e-80"), QStringLiteral("-remove_silence"), QStringLiteral("no")},
      AError);
  if (!checker) return nullptr;
  QByteArray lines;
  for (qsizetype i = 0; i < APhrases.size(); ++i) {
    const QString& phrase = APhrases[i];
    int phones = 0;
    for (const QString& word : phrase.split(u' ', Qt::SkipEmptyParts)) {
      char* pronunciation = ps_lookup_word(decoder.get(), word.toUtf8().constData());
      if (!pronunciation) {
        AError = QStringLiteral("\"%1\" is not in the speech model's dictionary").arg(word);
        return nullptr;
      }
      phones += int(QByteArray(pronunciation).count(' ')) + 1;
      ckd_free(pronunciation);
    }
    if (phones == 0) {
      AError = QStringLiteral("nothing to listen for in \"%1\"").arg(phrase);
      return nullptr;
    }
    lines += phrase.toUtf8() + " /1e" + QByteArray::number(ThresholdExponent(phones), 'f', 1) + "/\n";
    if (ps_set_keyphrase(checker.get(), CheckName(i).constData(), phrase.toUtf8().constData()) < 0) {
      AError = QStringLiteral("the speech recogniser refused the words to listen for");
      return nullptr;
    }
  }
  if (!SetKeyphrases(decoder.get(), SearchName, lines, AError)) return nullptr;
  if (ps_set_search(decoder.get(), SearchName) < 0) {
    AError = QStringLiteral("the speech recogniser refused the words to listen for");
    return nullptr;
  }
  return std::unique_ptr<THeardSpotter>(new THeardSpotter(std::move(decoder), std::move(checker), APhrases));
}

THeardSpotter::THeardSpotter(TPocketDecoderPtr ADecoder, TPocketDecoderPtr AChecker, QStringList APhrases)
    : FDecoder(std::move(ADecoder)),
      FChecker(std::move(AChecker)),
      FPhrases(std::move(APhrases)),
      FFeed(FDecoder.get(), [this] { Collect(); }) {
  ps_start_stream(FDecoder.get());
  ps_start_utt(FDecoder.get());
}

void THeardSpotter::Feed(std::span<const int16_t> ASamples) {
  FSound.insert(FSound.end(), ASamples.begin(), ASamples.end());
  FFeed.Feed(ASamples);
  // A long utterance (music under talk can keep one going for minutes):
  // its candidates that can no longer grow are judged now, and their sound
  // let go.
  if (int64_t(FSound.size()) > KeptMs * SamplesPerMs) {
    const int settled = int((FFeed.FedMs() - SettleMs) / FrameMs);
    Judge(settled);
    KeepFrom((int64_t(settled) * FrameMs - SettleMs - RecheckBeforeMs) * SamplesPerMs);
  }
}

void THeardSpotter::KeepFrom(int64_t ASample) {
  const int64_t drop = std::clamp<int64_t>(ASample - FSoundFrom, 0, int64_t(FSound.size()));
  FSound.erase(FSound.begin(), FSound.begin() + std::ptrdiff_t(drop));
  FSoundFrom += drop;
}

std::optional<double> THeardSpotter::Recheck(qsizetype AIndex, int AFirst, int ALast) {
  const int64_t hitFrom = AFirst * FrameMs * SamplesPerMs;
  if (hitFrom < FSoundFrom) return std::nullopt;
  const int64_t from = std::max(FSoundFrom, hitFrom - RecheckBeforeMs * SamplesPerMs);
  const int64_t to = std::min(FSoundFrom + int64_t(FSound.size()), (ALast + 1) * FrameMs * SamplesPerMs + RecheckAfterMs * SamplesPerMs);
  if (to <= from || ps_set_search(FChecker.get(), CheckName(AIndex).constData()) < 0) return std::nullopt;
  // A stream of its own each time: its frames count from the window's start.
  ps_start_stream(FChecker.get());
  ps_start_utt(FChecker.get());
  ps_process_raw(FChecker.get(), FSound.data() + (from - FSoundFrom), size_t(to - from), FALSE, TRUE);
  ps_end_utt(FChecker.get());
  const int first = AFirst - int(from / SamplesPerMs / FrameMs), last = ALast - int(from / SamplesPerMs / FrameMs);
  std::optional<double> best;
  for (ps_seg_t* seg = ps_seg_iter(FChecker.get()); seg; seg = ps_seg_next(seg)) {
    int sf = 0, ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    if (ef < first || sf > last) continue;
    const double score = PerFrame(ps_seg_prob(seg, nullptr, nullptr, nullptr), sf, ef);
    if (!best || score > *best) best = score;
  }
  return best;
}

void THeardSpotter::Judge(std::optional<int> ABefore) {
  for (ps_seg_t* seg = ps_seg_iter(FDecoder.get()); seg; seg = ps_seg_next(seg)) {
    // The library ends each phrase it spotted with a space.
    const QString phrase = QString::fromUtf8(ps_seg_word(seg)).trimmed();
    const qsizetype index = FPhrases.indexOf(phrase);
    if (index < 0) continue;
    int sf = 0, ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    if ((ABefore && ef >= *ABefore) || std::find(FJudged.begin(), FJudged.end(), std::pair(index, sf)) != FJudged.end())
      continue;
    FJudged.emplace_back(index, sf);
    const double quick = PerFrame(ps_seg_prob(seg, nullptr, nullptr, nullptr), sf, ef);
    const std::optional<double> checked = Recheck(index, sf, ef);
    if (!checked) continue;
    const double score = *checked + QuickWeight * quick;
    if (score < MinScore && quick < SureQuick) continue;
    FHits.push_back({sf * FrameMs, (ef + 1) * FrameMs, phrase,
                     1.0 / (1.0 + std::exp(-(score - ConfidenceMid) / ConfidenceScale))});
  }
}

void THeardSpotter::Collect() {
  ps_end_utt(FDecoder.get());
  Judge(std::nullopt);
  FJudged.clear();
  // Only the last second of this utterance can be needed again.
  KeepFrom((FFeed.FedMs() - RecheckBeforeMs) * SamplesPerMs);
}

std::vector<THeardHit> THeardSpotter::TakeHits() {
  std::sort(FHits.begin(), FHits.end(), [](const THeardHit& a, const THeardHit& b) { return a.StartMs < b.StartMs; });
  return std::exchange(FHits, {});
}

QString HeardSearchFile(const QString& AFile, const QStringList& APhrases, std::vector<THeardHit>& AHits,
                        const std::atomic<bool>* ACancel) {
  const std::optional<TPocketModel> model = FindPocketModel();
  if (!model) return QStringLiteral("the English speech model is not installed (%1)").arg(PocketModelPackage);
  QString error;
  std::unique_ptr<THeardSpotter> spotter = THeardSpotter::New(*model, APhrases, error);
  if (!spotter) return error;
  error = DecodePcm(
      AFile,
      [&](std::span<const int16_t> ASamples) {
        spotter->Feed(ASamples);
        return !(ACancel && ACancel->load());
      },
      ACancel);
  if (!error.isEmpty() || (ACancel && ACancel->load())) return error;
  spotter->Finish();
  for (THeardHit& hit : spotter->TakeHits()) AHits.push_back(std::move(hit));
  return {};
}
