// What the index knows of a run of entries: its grams. A run's grams are
// every distinct piece of one, two and three characters of its folded text
// that lies within one line of one entry, and for every space within a line
// the characters around it: up to three before it and up to three after it,
// each side stopping at another space or the line's end ("the old" in "bathe
// old mansion", "an. fro" in "man. from"). A text of three characters or more
// can only occur in a run that holds all its three-character pieces and the
// spaces it holds with what is around them; a shorter one only in a run that
// holds it whole. The index finds the runs that may match, the caller checks
// them. Each gram is a number: a piece its code points packed, a space with
// its sides a hash of them, marked by the top bit (two may share a number:
// the index then finds a few runs more, never fewer).
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

using TLibraryGram = uint64_t;

// The grams of folded text (UTF-8: runs of entries as TLibraryFolder makes
// them), each once, in no order.
class TLibraryGrammar {
public:
  TLibraryGrammar();
  ~TLibraryGrammar();
  TLibraryGrammar(const TLibraryGrammar&) = delete;
  TLibraryGrammar& operator=(const TLibraryGrammar&) = delete;
  const std::vector<TLibraryGram>& Grams(std::string_view folded);

private:
  struct TState;
  TState* F;
};

// A run of folded text that every match holds, position by position: each
// position the characters it may be (one, for plain text).
using TGramPiece = std::vector<std::vector<char32_t>>;

// What a run must hold to contain piece: every group, each group any one of
// its grams. None when the piece tells nothing; a position of many
// characters leaves out the pieces it lies in.
std::vector<std::vector<TLibraryGram>> LibraryGramGroups(const TGramPiece& piece);

// The piece of plain folded text.
TGramPiece LibraryPlainPiece(const QString& folded);
