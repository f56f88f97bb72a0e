// Searching the library: the same plain and regular-expression search as in
// one file, over every video of the database (or those under some folders).
#pragma once

#include "library/uLibraryBlocks.h"
#include "library/uLibraryDb.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

struct TLibraryHit {
  QByteArray File;     // the video, as the file system names it
  QString Path;        // the same as text (LibraryShownPath): for showing
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  QString Text;        // the entry's lines, joined by a line feed
  qsizetype MatchBegin = 0, MatchEnd = 0;  // where in Text the match lies
};

struct TLibraryQuery {
  QString Text;
  bool isRegEx = false;
  QList<QByteArray> Scope;  // files and folders (LibraryNativePath); empty: everything
};

// Why a query cannot run (an invalid regular expression); empty when it can.
QString LibraryQueryError(const TLibraryQuery& query);

// Whether the index narrows the query down to the runs of entries that may
// match. A regular expression that holds no literal text the index knows
// (".*", "\d{5}", an alternative at the top level) is checked against every
// entry of the scope instead.
bool isLibraryQueryIndexed(const TLibraryQuery& query);

// Every call reads one state of the database, even while another process
// writes to it; a call made from within another's callback reads the same.

// Calls onHit for every matching entry, ordered by path then start time,
// until it returns false; the first skip hits are passed over without a
// call. Returns the number of hits found (those passed over among them).
// A query with an error finds nothing (see LibraryQueryError). Without
// isMatchWanted, MatchBegin and MatchEnd are left 0 (they cost a fold).
int64_t SearchLibrary(TLibraryDb& db, const TLibraryQuery& query,
                      const std::function<bool(const TLibraryHit&)>& onHit, int64_t skip = 0,
                      bool isMatchWanted = true);
// A hit as the database keeps it, for writing it out; valid during the call.
struct TLibraryStoredHit {
  const QByteArray& File;
  int64_t StartMs;
  int64_t EndMs;
  QByteArrayView Text;  // UTF-8, the entry's lines joined by a line feed
  // The same as kept: its folded text and the patch that restores it
  // (ForEachLibraryPiece).
  std::string_view Folded;
  QByteArrayView Patch;
};
// SearchLibrary without making a TLibraryHit of each. Without isTextWanted,
// Text is left empty unless it is Folded as it is: the caller restores it
// from Folded and Patch, as it writes it out.
int64_t SearchLibraryStored(TLibraryDb& db, const TLibraryQuery& query,
                            const std::function<bool(const TLibraryStoredHit&)>& onHit, bool isTextWanted = true);

// Writes a hit (as SearchLibraryStored hands it without its text) into text.
using TLibraryHitWriter = std::function<void(TLibraryText& text, const TLibraryStoredHit& hit)>;

// How WriteLibraryHits shares its work between two threads.
struct TLibrarySharing {
  // What the index estimates of the query's rarest part, at least, for a
  // second connection to be opened in case (uLibraryPostings.h): a rare
  // word's is a few thousand in a library of thousands of videos, a common
  // one's ten times as much.
  int64_t Estimate = 16384;
  // Runs read on the calling thread alone before a second one helps.
  int64_t RunsAlone = 2048;
  // Videos in a block the threads take in turn.
  size_t BlockVideos = 4;
};

// Every hit of a query written as text, for printing them all. onText takes
// the text in result order, with the number of hits it holds, on the
// calling thread, a block at a time; what it raises stops the query. One
// that reads much of the library goes on with a second thread, on a
// connection of its own that reads the same state of the database (or on
// one alone, should another process have changed it meanwhile): the
// videos go in blocks to whichever thread is free, each thread writing
// with a writer makeWriter made for it (on the calling thread), and the
// blocks found ahead wait for those before them, a few at most. Returns the
// number of hits.
// first, when given, runs on the calling thread before the query (bringing
// the database up to date); it returns whether it changed what a query
// reads. Meanwhile the second thread begins the query on the database as
// it was (what it finds waiting up to TLibraryBlocks::MaxHeld bytes),
// which serves when first changed nothing, nor did another connection.
int64_t WriteLibraryHits(TLibraryDb& db, const TLibraryQuery& query, const std::function<TLibraryHitWriter()>& makeWriter,
                         const std::function<void(std::string_view text, int64_t hits)>& onText,
                         const TLibrarySharing& sharing = {}, const std::function<bool()>& first = {});

// The number of matching entries, without fetching them; counting stops
// once it reaches limit. onVideo is told each video's count once all its
// hits are counted (not the one the limit cut short).
int64_t CountLibrary(TLibraryDb& db, const TLibraryQuery& query,
                     int64_t limit = std::numeric_limits<int64_t>::max(),
                     const std::function<void(const QByteArray& file, int64_t count)>& onVideo = {});

// The hits of one video, as far as they were looked for.
struct TLibraryVideoHits {
  QByteArray File;
  QString Path;
  std::vector<TLibraryHit> Hits;  // its first ones
  bool isComplete = false;        // Hits are all of them
};

// Every video of the scope with a hit, in path order, until onVideo
// returns false: each with its first perVideo hits while those listed so
// far stay within budget, with its first hit only after that. A video's
// further hits are not looked for: SearchLibrary and CountLibrary with the
// video as the scope find them.
void SearchLibraryVideos(TLibraryDb& db, const TLibraryQuery& query, int perVideo, int64_t budget,
                         const std::function<bool(TLibraryVideoHits&)>& onVideo);
