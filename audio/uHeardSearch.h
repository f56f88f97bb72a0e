#pragma once
// Heard search: spotting spoken words in the sound itself, for lines that
// no subtitle or transcript holds.
#include "audio/uPocketDecoder.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct THeardHit {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  QString Phrase;     // as it was asked for, in the spotter's spelling
  double Confidence;  // 0..1: how likely it is that the phrase was said there
};

// The words of AText as the spotter spells them: lower case, letters,
// digits and apostrophes, single spaces. Empty when nothing is left.
QString HeardPhrase(const QString& AText);

// Spots APhrases in 16 kHz mono samples fed in order: a quick pass finds
// candidates, and each is heard again, alone and closely, before it counts.
class THeardSpotter {
 public:
  // nullptr with AError set when the model does not load or a word of a
  // phrase is not in the pronunciation dictionary (it cannot be heard).
  static std::unique_ptr<THeardSpotter> New(const TPocketModel& AModel, const QStringList& APhrases, QString& AError);

  // Each stretch of speech is an utterance of its own: the spotter's times
  // are only right within the first stretch of an utterance.
  void Feed(std::span<const int16_t> ASamples);
  void Finish() { FFeed.Finish(); }
  // The hits found, in order of time; complete after Finish.
  std::vector<THeardHit> TakeHits();
  int64_t FedMs() const { return FFeed.FedMs(); }

 private:
  THeardSpotter(TPocketDecoderPtr ADecoder, TPocketDecoderPtr AChecker, QStringList APhrases);
  void Collect();
  // Hears again each candidate of this utterance not judged yet that ends
  // before frame ABefore (all when none) and keeps those that score.
  void Judge(std::optional<int> ABefore);
  // The checker's score per frame for phrase AIndex heard again around
  // frames AFirst..ALast; nothing when that sound is no longer kept.
  std::optional<double> Recheck(qsizetype AIndex, int AFirst, int ALast);
  // Lets go of the sound before sample ASample.
  void KeepFrom(int64_t ASample);

  TPocketDecoderPtr FDecoder;  // the quick pass over everything
  TPocketDecoderPtr FChecker;  // every frame, one phrase at a time
  QStringList FPhrases;
  TPocketFeed FFeed;
  std::vector<int16_t> FSound;  // the current utterance and a second before it
  int64_t FSoundFrom = 0;       // the sample FSound starts at
  std::vector<std::pair<qsizetype, int>> FJudged;  // this utterance's candidates judged: phrase, first frame
  std::vector<THeardHit> FHits;
};

// Spots APhrases in the first sound track of AFile. Returns an empty string
// when done or cancelled, else why not.
QString HeardSearchFile(const QString& AFile, const QStringList& APhrases, std::vector<THeardHit>& AHits,
                        const std::atomic<bool>* ACancel = nullptr);
