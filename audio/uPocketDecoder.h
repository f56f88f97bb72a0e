#pragma once
// The speech recogniser's model, found at run time, and a decoder made from
// it. The program builds and runs without the model; only transcripts and
// heard search need it.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct ps_decoder_s;
using ps_decoder_t = ps_decoder_s;

// The English acoustic model, language model and pronunciation dictionary.
struct TPocketModel {
  QString Hmm;
  QString Lm;
  QString Dict;
};

// The Debian package that ships the model, for the message that asks for it.
inline constexpr const char* PocketModelPackage = "pocketsphinx-en-us";

// Where the model is: $QUENNEL_SPEECH_MODEL (a folder laid out as Debian's)
// when set, else Debian's folder. Nothing when a file is missing.
std::optional<TPocketModel> FindPocketModel();

struct TPocketDecoderFree {
  void operator()(ps_decoder_t* ADecoder) const;
};
using TPocketDecoderPtr = std::unique_ptr<ps_decoder_t, TPocketDecoderFree>;

// A decoder for AModel with the options AArguments ("-name", "value", ...)
// on top of ours; nullptr with AError set when the library refuses.
TPocketDecoderPtr NewPocketDecoder(const TPocketModel& AModel, const QStringList& AArguments, QString& AError);

// Feeds a decoder 16 kHz sound in whole pieces, whatever the pieces it is
// given: the speech detector decides per piece, so the same sound gives the
// same utterances every time. An utterance ends at each silence after
// speech: AOnEnd ends and reads it, and the next one starts.
class TPocketFeed {
 public:
  TPocketFeed(ps_decoder_t* ADecoder, std::function<void()> AOnEnd);
  void Feed(std::span<const int16_t> ASamples);
  // The last piece, however short, and the end of the last utterance.
  void Finish();
  int64_t FedMs() const { return FFedSamples / 16; }

 private:
  ps_decoder_t* FDecoder;
  std::function<void()> FOnEnd;
  std::vector<int16_t> FPending;  // less than a piece, waiting for more
  int64_t FFedSamples = 0;
  bool isInUtterance = false;
};
