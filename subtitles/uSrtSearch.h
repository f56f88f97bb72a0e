#pragma once
// The search without its program-wide state: what the search box's typing,
// Enter and the lines panel's highlighting share. Plain text is compared
// after FoldText (case, accents and width do not matter); a regular
// expression is PCRE2's, caseless.

#include "subtitles/uQuennelUtils.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

struct TSrtFound {
  std::vector<int32_t> Matches;  // list positions, in list order
  QString Error;                 // a regular expression's error, else empty
};
TSrtFound FindSrtMatches(const TSrtLists& list, const QString& text, bool regex);

// Folds the texts of a freshly loaded list ahead of the first plain search,
// which would otherwise pay for it.
void PrepareSrtSearch(const TSrtLists& list);

class TSrtRegex;

// Where a search text matches inside one entry's text, as ranges [begin,
// end) of that text; compiles a pattern once for many entries.
class TSrtHighlighter {
 public:
  TSrtHighlighter(const QString& text, bool regex);
  ~TSrtHighlighter();
  std::vector<std::pair<qsizetype, qsizetype>> Ranges(const QString& entryText) const;

 private:
  QString FNeedle;  // folded, plain mode only
  std::unique_ptr<TSrtRegex> FRegex;
};
