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

// Runs in ascending order, read as they are asked for.
class TLibraryRuns {
public:
  virtual ~TLibraryRuns() = default;
  // The first run at or after from, into run; false when there is none.
  // Asked in ascending order it reads on; asked for an earlier one, it
  // starts again.
  bool Seek(int64_t from, int64_t& run);

protected:
  // Find is asked in ascending order, since the last Rewind.
  virtual bool Find(int64_t from, int64_t& run) = 0;
  virtual void Rewind() = 0;

private:
  bool isAsked = false, isFound = false;
  int64_t FFrom = 0, FRun = 0;  // the last asked, and its answer
};

// Reads the index.
class TLibraryPostingsReader {
public:
  explicit TLibraryPostingsReader(TLibraryDb& db);
  ~TLibraryPostingsReader();
  // The runs that hold, of every group, any of its grams. The first group
  // leads: the others are only asked about the runs it names, so it should
  // be the one with the fewest.
  std::unique_ptr<TLibraryRuns> Runs(const std::vector<std::vector<TLibraryGram>>& groups);
  // About how many runs hold any of grams, without reading them (a common
  // gram's count stops early).
  int64_t Estimate(const std::vector<TLibraryGram>& grams);

private:
  TLibraryDb& FDb;
  std::vector<int64_t> FSegments;
  std::unique_ptr<TLibraryStmt> FSize;
};
