// Text folding for search: what the user types and what a subtitle says are
// compared after both went through FoldText, so that case, accents and the
// width of a character do not matter.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <utility>
#include <vector>

// Full Unicode case folding ("Straße" and "STRASSE" both give "strasse"),
// compatibility decomposition (full-width "Ａ" gives "A", half-width "ｶ"
// gives "カ", "ﬁ" gives "fi"), then the diacritics of Latin, Greek, Cyrillic,
// Hebrew and Arabic are dropped ("não" gives "nao"); each character is then
// composed again, so Hangul syllables and kana with their voicing marks stay
// whole ("が" and "ｶﾞ" both give "が").
//
// With source given, (*source)[k] is the position in text of the character
// that gave unit k of the result; one more element at the end holds
// text.size(). Safe to call from any thread.
QString FoldText(QStringView text, std::vector<int32_t>* source = nullptr);

// The range of text (begin, end) that the folded units [begin, end) came
// from, for highlighting a match found in the folded text. A match that
// covers part of what one character gave covers that whole character.
std::pair<qsizetype, qsizetype> FoldedToSource(const std::vector<int32_t>& source, qsizetype begin, qsizetype end);
