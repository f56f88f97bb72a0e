#include "audio/uHeardSearch.h"

#include "audio/uAudioPcm.h"

#include <QFile>
#include <QTemporaryFile>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>

#include <algorithm>

namespace {

constexpr int64_t FrameMs = 10;
const char* const SearchName = "heard";

// The spotting threshold, as a power of ten: a longer phrase piles up more
// evidence, so it needs a lower ratio; a word of three or four sounds is
// said by accident inside longer words, so it needs a higher one. Tuned on
// the fixtures (read and synthetic speech): 95 % of keywords found, one or
// two false alarms per keyword and ten minutes.
constexpr double ThresholdPerPhone = 3.0;
constexpr double ThresholdOffset = 4.0;
double ThresholdExponent(int APhones) { return ThresholdOffset - ThresholdPerPhone * APhones; }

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
  // and as many keywords found on the fixtures as with every frame.
  TPocketDecoderPtr decoder = NewPocketDecoder(
      AModel, {QStringLiteral("-ds"), QStringLiteral("2"), QStringLiteral("-topn"), QStringLiteral("2")}, AError);
  if (!decoder) return nullptr;
  QByteArray lines;
  for (const QString& phrase : APhrases) {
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
  }
  // The library reads keyphrases with thresholds only from a file.
  QTemporaryFile list;
  if (!list.open() || list.write(lines) != lines.size() || !list.flush()) {
    AError = QStringLiteral("cannot write the list of words to listen for: %1").arg(list.errorString());
    return nullptr;
  }
  if (ps_set_kws(decoder.get(), SearchName, QFile::encodeName(list.fileName()).constData()) < 0 ||
      ps_set_search(decoder.get(), SearchName) < 0) {
    AError = QStringLiteral("the speech recogniser refused the words to listen for");
    return nullptr;
  }
  return std::unique_ptr<THeardSpotter>(new THeardSpotter(std::move(decoder), APhrases));
}

THeardSpotter::THeardSpotter(TPocketDecoderPtr ADecoder, QStringList APhrases)
    : FDecoder(std::move(ADecoder)), FPhrases(std::move(APhrases)), FFeed(FDecoder.get(), [this] { Collect(); }) {
  ps_start_stream(FDecoder.get());
  ps_start_utt(FDecoder.get());
}

void THeardSpotter::Collect() {
  ps_end_utt(FDecoder.get());
  logmath_t* logmath = ps_get_logmath(FDecoder.get());
  for (ps_seg_t* seg = ps_seg_iter(FDecoder.get()); seg; seg = ps_seg_next(seg)) {
    // The library ends each phrase it spotted with a space.
    const QString phrase = QString::fromUtf8(ps_seg_word(seg)).trimmed();
    const qsizetype index = FPhrases.indexOf(phrase);
    if (index < 0) continue;
    int sf = 0, ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    const int32 prob = ps_seg_prob(seg, nullptr, nullptr, nullptr);
    FHits.push_back({sf * FrameMs, (ef + 1) * FrameMs, phrase, std::clamp(logmath_exp(logmath, prob), 0.0, 1.0)});
  }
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
