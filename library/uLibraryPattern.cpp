// A small reader of PCRE2 syntax that knows only what it needs: literal
// characters, \w and \d, plain classes, quantifiers, and where everything
// else begins and ends. Whatever it does not know breaks the run it is in:
// it may tell less than the pattern holds, never more.
#include "library/uLibraryPattern.h"

#include <algorithm>

namespace {

using TSet = std::vector<char32_t>;

struct TAtom {
  enum TKind { Chars, ZeroWidth, Unknown, GiveUp } Kind = Unknown;
  TSet Set;
};

// Without PCRE2_UCP, \w and \d are ASCII; caseless letters fold to lower case.
TSet WordSet() {
  TSet set;
  for (char32_t c = U'a'; c <= U'z'; ++c) set.push_back(c);
  for (char32_t c = U'0'; c <= U'9'; ++c) set.push_back(c);
  set.push_back(U'_');
  return set;
}

TSet DigitSet() {
  TSet set;
  for (char32_t c = U'0'; c <= U'9'; ++c) set.push_back(c);
  return set;
}

bool isPrintableAscii(QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }
char32_t Folded(QChar c) { return c >= u'A' && c <= u'Z' ? char32_t(c.unicode() + 32) : char32_t(c.unicode()); }

class TReader {
public:
  explicit TReader(const QString& pattern) : P(pattern) {}

  std::vector<TGramPiece> Pieces() {
    std::vector<TGramPiece> pieces;
    TGramPiece run;
    auto end = [&] {
      if (!run.empty()) pieces.push_back(std::move(run));
      run.clear();
    };
    while (I < P.size()) {
      const TAtom atom = Atom();
      if (atom.Kind == TAtom::GiveUp) return {};
      int min = 1, max = 1;  // max -1: no limit
      Quantifier(min, max);
      if (atom.Kind == TAtom::ZeroWidth) continue;
      if (atom.Kind == TAtom::Unknown || min == 0) {
        end();
        continue;
      }
      // Each repeat is a position; beyond a few, or when the count varies,
      // the last repeat still comes right before what follows.
      const int copies = std::min(min, 4);
      for (int k = 0; k < copies; ++k) run.push_back(atom.Set);
      if (max != min || min > copies) {
        end();
        run.push_back(atom.Set);
      }
    }
    end();
    return pieces;
  }

private:
  QChar At(qsizetype ahead = 0) const { return I + ahead < P.size() ? P[I + ahead] : QChar(); }

  TAtom Atom() {
    const QChar c = At();
    if (c == u'\\') return Escape();
    if (c == u'[') return Class();
    if (c == u'(') return Group();
    ++I;
    if (c == u'|' || c == u')' || c == u'*' || c == u'+' || c == u'?') return {TAtom::GiveUp, {}};
    if (c == u'^' || c == u'$') return {TAtom::ZeroWidth, {}};
    // '.' and a brace that is no quantifier (a newer PCRE2 may read more as one).
    if (c == u'.' || c == u'{' || !isPrintableAscii(c)) return {};
    return {TAtom::Chars, {Folded(c)}};
  }

  // Skips an escape's argument: {...}, <...>, '...', or count characters of set.
  void SkipArgument(const char* open, int count = 0, bool (*isPart)(QChar) = nullptr) {
    const QChar c = At();
    for (const char* o = open; *o; ++o) {
      if (c != QLatin1Char(*o)) continue;
      const QChar close = *o == '{' ? u'}' : *o == '<' ? u'>' : u'\'';
      const qsizetype end = P.indexOf(close, I + 1);
      I = end < 0 ? P.size() : end + 1;
      return;
    }
    for (int k = 0; k < count && isPart && isPart(At()); ++k) ++I;
  }

  TAtom Escape() {
    const QChar c = At(1);
    I += 2;
    if (c.isNull()) return {TAtom::GiveUp, {}};
    const char16_t u = c.unicode();
    auto isHex = [](QChar h) { return h.isDigit() || (h >= u'a' && h <= u'f') || (h >= u'A' && h <= u'F'); };
    auto isDigit = [](QChar d) { return d >= u'0' && d <= u'9'; };
    auto isName = [](QChar d) { return d.isLetterOrNumber() || d == u'+' || d == u'-'; };
    switch (u) {
      case u'w': return {TAtom::Chars, WordSet()};
      case u'd': return {TAtom::Chars, DigitSet()};
      case u'b': case u'B': case u'A': case u'z': case u'Z': case u'G': case u'K': case u'E':
        return {TAtom::ZeroWidth, {}};
      case u'Q': return {TAtom::GiveUp, {}};
      case u'x': SkipArgument("{", 2, isHex); return {};
      case u'o': case u'N': SkipArgument("{"); return {};
      case u'p': case u'P': SkipArgument("{", 1, [](QChar) { return true; }); return {};
      case u'g': SkipArgument("{<'", 4, isName); return {};
      case u'k': SkipArgument("{<'"); return {};
      case u'c': SkipArgument("", 1, [](QChar) { return true; }); return {};
      default: break;
    }
    if (isDigit(c)) {
      SkipArgument("", 3, isDigit);
      return {};
    }
    // \s, \n, \R and the rest; a non-ASCII character escaped is left to PCRE2.
    if (c.isLetterOrNumber() || !isPrintableAscii(c)) return {};
    return {TAtom::Chars, {Folded(c)}};
  }

  TAtom Class() {
    ++I;
    bool isKnown = true;
    if (At() == u'^') isKnown = false, ++I;
    TSet set;
    auto add = [&](char32_t c) { set.push_back(c); };
    for (bool isFirst = true;; isFirst = false) {
      if (I >= P.size()) return {TAtom::GiveUp, {}};
      QChar c = At();
      if (c == u']' && !isFirst) {
        ++I;
        break;
      }
      if (c == u'[' && At(1) == u':') {
        const qsizetype end = P.indexOf(QStringLiteral(":]"), I + 2);
        if (end < 0) return {TAtom::GiveUp, {}};
        I = end + 2;
        isKnown = false;
        continue;
      }
      if (c == u'\\') {
        const TAtom escaped = Escape();
        if (escaped.Kind == TAtom::GiveUp) return escaped;
        if (escaped.Kind != TAtom::Chars) isKnown = false;
        for (char32_t e : escaped.Set) add(e);
        continue;
      }
      ++I;
      if (At() == u'-' && At(1) != u']' && !At(1).isNull() && At(1) != u'\\' && At(1) != u'[') {
        const QChar last = At(1);
        I += 2;
        if (!isPrintableAscii(c) || !isPrintableAscii(last) || last < c) {
          isKnown = false;
          continue;
        }
        for (char16_t r = c.unicode(); r <= last.unicode(); ++r) add(Folded(QChar(r)));
        continue;
      }
      if (!isPrintableAscii(c)) isKnown = false;
      else add(Folded(c));
    }
    if (!isKnown || set.empty()) return {};
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return {TAtom::Chars, set};
  }

  TAtom Group() {
    if (At(1) == u'*') return {TAtom::GiveUp, {}};  // a verb, (*UCP) among them
    if (At(1) == u'?') {
      // Options set for the rest of the pattern ("(?x)", "(?-i)") change what
      // every later character means.
      qsizetype k = I + 2;
      while (k < P.size() && (P[k].isLetter() || P[k] == u'-' || P[k] == u'^')) ++k;
      if (k < P.size() && P[k] == u')') return {TAtom::GiveUp, {}};
    }
    // The group is passed over whole: its parentheses, escapes and classes.
    int depth = 0;
    while (I < P.size()) {
      const QChar c = P[I];
      if (c == u'\\') {
        I += 2;
      } else if (c == u'[') {
        ++I;
        if (At() == u'^') ++I;
        if (At() == u']') ++I;
        while (I < P.size() && P[I] != u']') {
          if (P[I] == u'[' && At(1) == u':') {
            const qsizetype end = P.indexOf(QStringLiteral(":]"), I + 2);
            I = end < 0 ? P.size() : end + 2;
          } else {
            I += P[I] == u'\\' ? 2 : 1;
          }
        }
        ++I;
      } else {
        ++I;
        if (c == u'(') ++depth;
        if (c == u')' && --depth == 0) return {};
      }
    }
    return {TAtom::GiveUp, {}};
  }

  void Quantifier(int& min, int& max) {
    const QChar c = At();
    if (c == u'?') min = 0, max = 1, ++I;
    else if (c == u'*') min = 0, max = -1, ++I;
    else if (c == u'+') min = 1, max = -1, ++I;
    else if (c == u'{') {
      qsizetype k = I + 1;
      auto number = [&](int& out) {
        const qsizetype from = k;
        out = 0;
        while (k < P.size() && P[k] >= u'0' && P[k] <= u'9' && k - from < 6) out = out * 10 + (P[k++].unicode() - u'0');
        return k > from;
      };
      int low = 0, high = 0;
      if (!number(low)) {
        min = 0;  // not a quantifier here, but it might be one elsewhere
        return;
      }
      high = low;
      if (k < P.size() && P[k] == u',') {
        ++k;
        if (!number(high)) high = -1;
      }
      if (k >= P.size() || P[k] != u'}') {
        min = 0;
        return;
      }
      I = k + 1;
      min = low;
      max = high;
    } else {
      return;
    }
    if (At() == u'?' || At() == u'+') ++I;  // lazy, possessive
  }

  const QString& P;
  qsizetype I = 0;
};

}  // namespace

std::vector<TGramPiece> LibraryPatternPieces(const QString& pattern) { return TReader(pattern).Pieces(); }

QStringList LibraryPieceTexts(const TGramPiece& piece, qsizetype minimum) {
  QStringList texts;
  QString run;
  auto end = [&] {
    if (run.size() >= minimum && !texts.contains(run)) texts << run;
    run.clear();
  };
  for (const std::vector<char32_t>& position : piece) {
    if (position.size() == 1) run += QString::fromUcs4(&position[0], 1);
    else end();
  }
  end();
  return texts;
}
