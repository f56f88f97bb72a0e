#pragma once
// English speech to timed lines of text, with the speech model Debian ships.
#include "audio/uPocketDecoder.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct TTranscriptLine {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  QString Text;
};

// Turns 16 kHz mono samples, fed in order, into lines: the recogniser ends
// an utterance at each silence, and a long utterance is cut at its widest
// pauses into lines of a sentence or so.
class TTranscriber {
 public:
  // nullptr with AError set when the model does not load.
  static std::unique_ptr<TTranscriber> New(const TPocketModel& AModel, QString& AError);

  void Feed(std::span<const int16_t> ASamples) { FFeed.Feed(ASamples); }
  // Ends the last utterance; no more samples after it.
  void Finish() { FFeed.Finish(); }
  // The lines finished since the last call, in order.
  std::vector<TTranscriptLine> TakeLines();
  int64_t FedMs() const { return FFeed.FedMs(); }

 private:
  explicit TTranscriber(TPocketDecoderPtr ADecoder);
  void EndUtterance();

  TPocketDecoderPtr FDecoder;
  TPocketFeed FFeed;
  std::vector<TTranscriptLine> FLines;
};

// The options the transcriber gives the recogniser (beams and pruning: the
// balance of speed and accuracy measured on the read-speech fixtures).
QStringList TranscriberArguments(const TPocketModel& AModel);

// Transcribes the first sound track of AFile. AProgress, when given, hears
// the milliseconds done and the length (-1 when unknown) now and then.
// Returns an empty string when done or cancelled (ACancel), else why not.
QString TranscribeFile(const QString& AFile, std::vector<TTranscriptLine>& ALines,
                       const std::atomic<bool>* ACancel = nullptr,
                       const std::function<void(int64_t ADoneMs, int64_t ALengthMs)>& AProgress = {});
