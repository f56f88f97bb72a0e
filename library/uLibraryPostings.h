// The index: for every gram (uLibraryGrams.h), the ids of the runs of
// entries that hold it, in ascending order. Kept in segments: each update's
// batch adds one, holding the runs it wrote. A video read again or removed
// leaves its old runs' ids behind (no run has them any more: a video gets a
// new id whenever it is written); a query passes over them, and once they
// are a quarter of all, the index is written again without them. Videos
// are numbered in the order they are written, so a segment's runs all come
// after those of the segments before it: a gram's runs are its segments'
// lists one after the other, and two neighbouring segments become one by
// putting the later one's parts into the earlier.
#pragma once

#include "library/uLibraryDb.h"
#include "library/uLibraryGrams.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// Gathers the grams of the runs a batch writes, and writes them out.
class TLibraryPostingsWriter {
public:
  explicit TLibraryPostingsWriter(TLibraryDb& db);
  ~TLibraryPostingsWriter();

  // A run just written; runs come in ascending order of their ids.
  void Add(int64_t run, const std::vector<TLibraryGram>& grams);
  // What was added since the last flush: the number of (gram, run) pairs.
  int64_t Pending() const { return FPending; }
  // Writes what was added as a segment, in the transaction that wrote its
  // runs; joins the newest segments when they are alike in size.
  void Flush();
  // Runs of videos that were removed or read again: postings that only
  // take room until the index is written again without them.
  void Forget(int64_t postings);

private:
  struct TList;
  void Join();
  void Purge();

  TLibraryDb& FDb;
  std::vector<TList> FLists;
  std::vector<uint64_t> FSlots;  // gram; 0: free
  std::vector<uint32_t> FIndex;  // of the slot's list
  int FShift = 0;
  int64_t FPending = 0;
  int64_t FLastRun = -1;
  bool isOrdered = true;
};

// Reads a gram's runs.
class TLibraryPostingsReader {
public:
  explicit TLibraryPostingsReader(TLibraryDb& db);
  ~TLibraryPostingsReader();
  // The runs that hold any of grams, ascending.
  std::vector<int64_t> Runs(const std::vector<TLibraryGram>& grams);
  // About how many runs hold any of grams, without reading them.
  int64_t Estimate(const std::vector<TLibraryGram>& grams);
  // Runs gives only the runs from low to high (and reads little more).
  void Within(int64_t low, int64_t high);

private:
  TLibraryDb& FDb;
  std::vector<int64_t> FSegments;
  std::unique_ptr<TLibraryStmt> FList, FSize;
  int64_t FLow = 0, FHigh = std::numeric_limits<int64_t>::max();
};
