#pragma once
// Subtitle times fitted to where people speak: one frame-rate ratio for the
// whole file, and a constant offset per piece between split points (where
// the subtitles' version had something cut out or added).
#include <QString>

#include <cstdint>
#include <vector>

struct TTimeSpan {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
};

struct TFitOptions {
  int64_t MaxOffsetMs = 60000;
  // What a split, or a ratio other than 1, must win in agreement (frames
  // moved onto speech, twice) before it is taken over a simpler fit.
  int64_t SplitCost = 1000;
};

struct TSpeechFit {
  QString Error;           // empty when fitted; else why the lines stay as they are
  double Ratio = 1;        // a time in the subtitles times Ratio, plus the offset of its piece
  QString RatioText;       // "25 → 23.976 fps"; empty for 1
  struct TPiece {
    size_t FirstEntry;     // in the order given
    int64_t OffsetMs;
    int64_t AtMs;          // where it starts in the video: not before the last piece's lines end
  };
  std::vector<TPiece> Pieces;        // in time order
  std::vector<int64_t> EntryOffsetMs;  // per entry, in the order given
  double Agreement = 0;  // share of subtitle time on speech, fitted
  double Chance = 0;     // share of the sound that is speech
  double Prominence = 0; // how far the best single offset stands out of the others, in spreads

  bool isFitted() const { return Error.isEmpty(); }
  // Where a time of entry AEntry goes.
  int64_t Map(size_t AEntry, int64_t AMs) const;
};

// Fits AEntries (in subtitle time) to ASpeech (on/off per AFrameMs frame).
TSpeechFit FitToSpeech(const std::vector<uint8_t>& ASpeech, int AFrameMs, const std::vector<TTimeSpan>& AEntries,
                       const TFitOptions& AOptions = {});

// "Subtitles moved +3.21 s; 25 → 23.976 fps; 1 split at 00:41:10"; for a
// failed fit, its error.
QString FitSummary(const TSpeechFit& AFit);
