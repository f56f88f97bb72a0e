#pragma once
// Small pictures of a video at given times, for the rows of the lines panel;
// their owner holds them back while the jumps' frames are being made, and
// takes each time that arrived.
#include "player/uFramesAhead.h"

class TThumbnailMaker : public TFramesAhead {
 public:
  static constexpr int64_t BudgetBytes = 32 * 1024 * 1024;

  explicit TThumbnailMaker(const QString& AFile, TSeek ASeek = TSeek::Exact)
      : TFramesAhead(AFile, {.BudgetBytes = BudgetBytes, .Seek = ASeek, .isScaledToBox = true, .isArrivalListed = true}) {}
};
