#include "audio/uSpeechFit.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace {

struct TRatio {
  double Value;
  const char* Text;
};

// Frame-rate changes between releases of the same film. 30/29.97 is the
// same factor as 24/23.976, so it is found under that name.
const TRatio Ratios[] = {
    {1.0, ""},
    {25.0 / 23.976, "25 \u2192 23.976 fps"},
    {23.976 / 25.0, "23.976 \u2192 25 fps"},
    {24.0 / 23.976, "24 \u2192 23.976 fps"},
    {23.976 / 24.0, "23.976 \u2192 24 fps"},
    {25.0 / 24.0, "25 \u2192 24 fps"},
    {24.0 / 25.0, "24 \u2192 25 fps"},
};

// The running sum of +1 per speech frame and -1 per other frame, over a
// range wide enough for every entry at every offset; outside the sound
// counts as silence.
class TPrefix {
 public:
  TPrefix(const std::vector<uint8_t>& speech, int64_t from, int64_t to) : FFrom(from), FSums(size_t(to - from + 1)) {
    const int64_t n = int64_t(speech.size());
    int64_t sum = 0;
    // Sum over [0, k) for k >= 0; for k < 0 it is -(sum over [k, 0)) = -k.
    for (int64_t k = from; k <= to; ++k) {
      if (k <= 0) {
        FSums[size_t(k - from)] = -k;
        continue;
      }
      sum += (k - 1 < n && speech[size_t(k - 1)]) ? 1 : -1;
      FSums[size_t(k - from)] = sum;
    }
  }
  const int32_t* At(int64_t k) const { return FSums.data() + (k - FFrom); }

 private:
  int64_t FFrom;
  std::vector<int32_t> FSums;
};

struct TFrames {
  int64_t Start, End;
};

// Best piecewise-constant offsets for entries in time order: each entry's
// gain at each offset, a split costing ACost. Returns the score; with
// AOffsets, the chosen offset (in frames) of each entry; with ATotals, the
// sum of all gains at each single offset.
// A line's start sits where speech begins: the onset frames just after it
// count once more, those just before it once against. Lines end anywhere
// after their speech, so only their starts pin them down.
int64_t BestOffsets(const TPrefix& prefix, const std::vector<TFrames>& entries, int64_t maxOffset, int64_t cost,
                    int64_t onset, std::vector<int64_t>* offsets, std::vector<int64_t>* totals = nullptr) {
  const size_t width = size_t(2 * maxOffset + 1);
  const size_t n = entries.size();
  std::vector<int64_t> row(width, 0), next(width);
  std::vector<uint64_t> switched;  // a bit per entry and offset: came from a split
  std::vector<size_t> bestOfRow;   // the best offset of each row, where a split came from
  const size_t words = (width + 63) / 64;
  if (offsets) {
    switched.assign(n * words, 0);
    bestOfRow.assign(n, 0);
  }
  size_t bestAt = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t* end = prefix.At(entries[i].End - maxOffset);
    const int32_t* start = prefix.At(entries[i].Start - maxOffset);
    const int32_t* before = prefix.At(entries[i].Start - onset - maxOffset);
    const int32_t* after = prefix.At(std::min(entries[i].End, entries[i].Start + onset) - maxOffset);
    const int64_t splitFrom = i == 0 ? 0 : row[bestAt] - cost;
    uint64_t* bits = offsets ? switched.data() + i * words : nullptr;
    for (size_t o = 0; o < width; ++o) {
      const int64_t stay = row[o];
      const bool isSplit = i > 0 && splitFrom > stay;
      const int64_t gain = int64_t(end[o]) + int64_t(after[o]) - 3 * int64_t(start[o]) + int64_t(before[o]);
      next[o] = gain + (isSplit ? splitFrom : stay);
      if (totals) (*totals)[o] += gain;
      if (bits && isSplit) bits[o / 64] |= uint64_t(1) << (o % 64);
    }
    if (offsets) bestOfRow[i] = bestAt;
    row.swap(next);
    bestAt = size_t(std::max_element(row.begin(), row.end()) - row.begin());
  }
  if (offsets) {
    offsets->assign(n, 0);
    size_t o = bestAt;
    for (size_t i = n; i-- > 0;) {
      (*offsets)[i] = int64_t(o) - maxOffset;
      if (switched[i * words + o / 64] >> (o % 64) & 1) o = bestOfRow[i];
    }
  }
  return n ? row[bestAt] : 0;
}

QString Clock(int64_t ms) {
  const int64_t s = std::max<int64_t>(0, ms) / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Seconds(int64_t ms) {
  return (ms < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + QString::number(std::abs(ms) / 1000.0, 'f', 2) +
         QStringLiteral(" s");
}

// How long the onset of a line's speech is, before and after its start.
constexpr int64_t OnsetMs = 300;
// Frames joined into one for the choice of the ratio.
constexpr int Coarse = 10;

// A true fit stands out many spreads above the other offsets (about ten for
// one piece, six for two); lines laid on unrelated speech reach three. A fit
// of many pieces may stand out less but then lands far more lines on speech.
constexpr double MinProminence = 5;
constexpr double MinGainOverChance = 0.25;

}  // namespace

int64_t TSpeechFit::Map(size_t AEntry, int64_t AMs) const {
  const int64_t offset = AEntry < EntryOffsetMs.size() ? EntryOffsetMs[AEntry] : 0;
  return std::max<int64_t>(0, std::llround(double(AMs) * Ratio) + offset);
}

TSpeechFit FitToSpeech(const std::vector<uint8_t>& ASpeech, int AFrameMs, const std::vector<TTimeSpan>& AEntries,
                       const TFitOptions& AOptions) {
  TSpeechFit fit;
  fit.EntryOffsetMs.assign(AEntries.size(), 0);
  fit.Chance = [&] {
    if (ASpeech.empty()) return 0.0;
    return double(std::count(ASpeech.begin(), ASpeech.end(), 1)) / double(ASpeech.size());
  }();
  // Lines with a time span, in time order; the rest follow their neighbours.
  std::vector<size_t> order;
  for (size_t i = 0; i < AEntries.size(); ++i)
    if (AEntries[i].EndMs > AEntries[i].StartMs) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return AEntries[a].StartMs < AEntries[b].StartMs; });
  if (fit.Chance < 0.01) {
    fit.Error = QStringLiteral("no speech found in the sound");
    return fit;
  }
  if (order.size() < 2) {
    fit.Error = QStringLiteral("too few subtitle lines to fit");
    return fit;
  }
  auto framesFor = [&](double ratio, int frameMs) {
    std::vector<TFrames> frames;
    frames.reserve(order.size());
    for (size_t i : order)
      frames.push_back({std::llround(double(AEntries[i].StartMs) * ratio / frameMs),
                        std::llround(double(AEntries[i].EndMs) * ratio / frameMs)});
    return frames;
  };
  // Wide enough for every entry at every ratio and offset.
  auto prefixFor = [&](const std::vector<uint8_t>& speech, int frameMs, int64_t maxOffset, int64_t onset) {
    int64_t low = 0, high = int64_t(speech.size());
    for (const TRatio& r : Ratios)
      for (const TFrames& f : framesFor(r.Value, frameMs)) {
        low = std::min(low, f.Start - onset - maxOffset);
        high = std::max(high, f.End + maxOffset);
      }
    return TPrefix(speech, low, high);
  };

  // The ratio first, on frames ten times as long: each ratio with its best
  // pieces; another than 1 must earn its cost. Ratios a thousandth apart
  // (25/24 and 25/23.976) are told apart only at full resolution, so the
  // best two go on to it.
  const TRatio* candidates[2] = {&Ratios[0], &Ratios[0]};
  {
    std::vector<uint8_t> coarse((ASpeech.size() + Coarse - 1) / Coarse, 0);
    for (size_t k = 0; k < coarse.size(); ++k) {
      int on = 0;
      for (size_t i = k * Coarse; i < std::min(ASpeech.size(), (k + 1) * Coarse); ++i) on += ASpeech[i];
      coarse[k] = on * 2 >= Coarse;
    }
    const int frameMs = AFrameMs * Coarse;
    const int64_t maxOffset = AOptions.MaxOffsetMs / frameMs, cost = AOptions.SplitCost / Coarse;
    const int64_t onset = std::max<int64_t>(1, OnsetMs / frameMs);
    const TPrefix prefix = prefixFor(coarse, frameMs, maxOffset, onset);
    int64_t scores[2] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
    for (const TRatio& r : Ratios) {
      const int64_t score = BestOffsets(prefix, framesFor(r.Value, frameMs), maxOffset, cost, onset, nullptr) -
                            (r.Value == 1.0 ? 0 : cost);
      if (score > scores[0]) {
        scores[1] = scores[0], candidates[1] = candidates[0];
        scores[0] = score, candidates[0] = &r;
      } else if (score > scores[1]) {
        scores[1] = score, candidates[1] = &r;
      }
    }
  }
  // Then the pieces at full resolution.
  const int64_t maxOffset = AOptions.MaxOffsetMs / AFrameMs;
  const int64_t onset = std::max<int64_t>(1, OnsetMs / AFrameMs);
  const TPrefix prefix = prefixFor(ASpeech, AFrameMs, maxOffset, onset);
  int64_t bestScore = std::numeric_limits<int64_t>::min();
  for (const TRatio* r : candidates) {
    const int64_t score = BestOffsets(prefix, framesFor(r->Value, AFrameMs), maxOffset, AOptions.SplitCost, onset,
                                      nullptr) - (r->Value == 1.0 ? 0 : AOptions.SplitCost);
    if (score > bestScore) bestScore = score, fit.Ratio = r->Value, fit.RatioText = QString::fromUtf8(r->Text);
  }
  const std::vector<TFrames> frames = framesFor(fit.Ratio, AFrameMs);
  std::vector<int64_t> offsets, totals(size_t(2 * maxOffset + 1), 0);
  BestOffsets(prefix, frames, maxOffset, AOptions.SplitCost, onset, &offsets, &totals);
  // How far the best single offset stands out of all the others, in their spread.
  const double mean = std::accumulate(totals.begin(), totals.end(), 0.0) / double(totals.size());
  double spread = 0;
  for (int64_t t : totals) spread += (double(t) - mean) * (double(t) - mean);
  spread = std::sqrt(spread / double(totals.size()));
  fit.Prominence = spread > 0 ? (double(*std::max_element(totals.begin(), totals.end())) - mean) / spread : 0;

  int64_t onSpeech = 0, total = 0, lastEnd = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const int64_t startMs = (frames[k].Start + offsets[k]) * AFrameMs;
    if (k == 0 || offsets[k] != offsets[k - 1])
      fit.Pieces.push_back({order[k], offsets[k] * AFrameMs, std::max<int64_t>(0, std::max(startMs, lastEnd))});
    lastEnd = std::max(lastEnd, (frames[k].End + offsets[k]) * AFrameMs);
    for (int64_t t = std::max<int64_t>(0, frames[k].Start + offsets[k]);
         t < std::min<int64_t>(int64_t(ASpeech.size()), frames[k].End + offsets[k]); ++t)
      onSpeech += ASpeech[size_t(t)];
    total += frames[k].End - frames[k].Start;
  }
  // Entries without a span take the offset of the line before them in time.
  std::vector<int64_t> starts;
  for (size_t i : order) starts.push_back(AEntries[i].StartMs);
  for (size_t i = 0; i < AEntries.size(); ++i) {
    const size_t after = size_t(std::upper_bound(starts.begin(), starts.end(), AEntries[i].StartMs) - starts.begin());
    fit.EntryOffsetMs[i] = offsets[after == 0 ? 0 : after - 1] * AFrameMs;
  }
  for (size_t k = 0; k < order.size(); ++k) fit.EntryOffsetMs[order[k]] = offsets[k] * AFrameMs;
  fit.Agreement = total ? double(onSpeech) / double(total) : 0;
  // Speech that the lines fit no better than anywhere else: music, another
  // film's subtitles. The lines stay as they were.
  if (fit.Prominence < MinProminence && fit.Agreement < fit.Chance + MinGainOverChance) {
    fit.Error = QStringLiteral("the speech does not match the subtitles");
    fit.Pieces.clear();
    fit.EntryOffsetMs.assign(AEntries.size(), 0);
    fit.Ratio = 1;
    fit.RatioText.clear();
  }
  return fit;
}

QString FitSummary(const TSpeechFit& AFit) {
  if (!AFit.isFitted()) return AFit.Error;
  QStringList parts;
  const int64_t first = AFit.Pieces.empty() ? 0 : AFit.Pieces.front().OffsetMs;
  parts << QStringLiteral("Subtitles moved ") + Seconds(first);
  if (!AFit.RatioText.isEmpty()) parts << AFit.RatioText;
  if (AFit.Pieces.size() > 1) {
    QStringList at;
    for (size_t p = 1; p < AFit.Pieces.size(); ++p)
      at << Clock(AFit.Pieces[p].AtMs) + QStringLiteral(" (") + Seconds(AFit.Pieces[p].OffsetMs) + QLatin1Char(')');
    parts << QStringLiteral("%1 split%2 at %3")
                 .arg(AFit.Pieces.size() - 1)
                 .arg(AFit.Pieces.size() > 2 ? QStringLiteral("s") : QString())
                 .arg(at.join(QStringLiteral(", ")));
  }
  return parts.join(QStringLiteral("; "));
}
