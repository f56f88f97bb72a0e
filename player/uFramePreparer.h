#pragma once
// Frames made ahead for the jumps the user is likely to make next (the starts
// of search matches and of the lines around the position), at the size they
// are shown. A jump whose frame is ready can show it at once.
#include "player/uFramesAhead.h"

class TFramePreparer : public TFramesAhead {
 public:
  static constexpr int64_t BudgetBytes = 48 * 1024 * 1024;

  explicit TFramePreparer(const QString& AFile) : TFramesAhead(AFile, {.BudgetBytes = BudgetBytes}) {}
};
