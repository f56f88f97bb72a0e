#pragma once
// Heard search: spotting spoken words in the sound itself, for lines that
// no subtitle or transcript holds.
#include "audio/uPocketDecoder.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct THeardHit {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  QString Phrase;     // as it was asked for, in the spotter's spelling
  double Confidence;  // 0..1: how far above the spotting threshold it scored
};

// The words of AText as the spotter spells them: lower case, letters,
// digits and apostrophes, single spaces. Empty when nothing is left.
QString HeardPhrase(const QString& AText);

// Spots APhrases in 16 kHz mono samples fed in order.
class THeardSpotter {
 public:
  // nullptr with AError set when the model does not load or a word of a
  // phrase is not in the pronunciation dictionary (it cannot be heard).
  static std::unique_ptr<THeardSpotter> New(const TPocketModel& AModel, const QStringList& APhrases, QString& AError);

  // Each stretch of speech is an utterance of its own: the spotter's times
  // are only right within the first stretch of an utterance.
  void Feed(std::span<const int16_t> ASamples) { FFeed.Feed(ASamples); }
  void Finish() { FFeed.Finish(); }
  // The hits found, in order of time; complete after Finish.
  std::vector<THeardHit> TakeHits();
  int64_t FedMs() const { return FFeed.FedMs(); }

 private:
  THeardSpotter(TPocketDecoderPtr ADecoder, QStringList APhrases);
  void Collect();

  TPocketDecoderPtr FDecoder;
  QStringList FPhrases;
  TPocketFeed FFeed;
  std::vector<THeardHit> FHits;
};

// Spots APhrases in the first sound track of AFile. Returns an empty string
// when done or cancelled, else why not.
QString HeardSearchFile(const QString& AFile, const QStringList& APhrases, std::vector<THeardHit>& AHits,
                        const std::atomic<bool>* ACancel = nullptr);
