// Walking the lines of a decoded subtitle file. Templates, so the readers'
// per-line work is inlined into the walk. Internal to the subtitle engine.
#pragma once

#include "subtitles/uSubEncoding.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The fuzzer builds with tiny pieces so that its short inputs cross piece
// boundaries too.
#ifndef QUENNEL_SRT_PIECE_BYTES
#define QUENNEL_SRT_PIECE_BYTES (64 * 1024)
#endif

// Decodes UTF-8 a piece at a time into one reused buffer, so the text is
// walked while it is still in the cache. Pieces end just after a line break:
// CR and LF never occur inside a UTF-8 sequence, so a piece decodes exactly
// as it would inside the whole file, invalid bytes (U+FFFD) included.
class TUtf8Pieces {
public:
  explicit TUtf8Pieces(QByteArrayView bytes) : FRest(bytes) {}
  // The next piece, or an empty view at the end; valid until the next call.
  QStringView Next() {
    constexpr qsizetype PieceBytes = QUENNEL_SRT_PIECE_BYTES;
    qsizetype end = std::min(PieceBytes, FRest.size());
    // Never between the CR and the LF of a pair.
    while (end < FRest.size() && !(FRest[end - 1] == '\n' || (FRest[end - 1] == '\r' && FRest[end] != '\n')))
      ++end;
    const QByteArrayView piece = FRest.first(end);
    FRest = FRest.sliced(end);
    if (FBuffer.size() < piece.size()) FBuffer.resize(piece.size());
    QChar* const out = FBuffer.data();
    return QStringView(out, FDecoder.appendToBuffer(out, piece) - out);
  }
  // Whether a piece so far held bytes that are not UTF-8 (each became U+FFFD).
  bool hasError() const { return FDecoder.hasError(); }

private:
  QByteArrayView FRest;
  QString FBuffer;  // UTF-8 never decodes to more code units than bytes
  // Each piece ends at a line break, so nothing is carried between pieces.
  QStringDecoder FDecoder{QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// Calls onLine for every line of text; CR LF, LF and a lone CR end a line,
// and a break at the very end adds no empty line.
template <typename F>
void ForEachSubLine(QStringView text, F&& onLine) {
  const char16_t* const data = text.utf16();
  const qsizetype size = text.size();
  qsizetype lineStart = 0;
  auto onBreak = [&](qsizetype at) {
    if (at < lineStart) return;  // the LF of a CR LF
    onLine(QStringView(data + lineStart, at - lineStart));
    lineStart = at + ((data[at] == u'\r' && at + 1 < size && data[at + 1] == u'\n') ? 2 : 1);
  };
  qsizetype i = 0;
#ifdef __SSE2__
  // Eight code units at a time, every break of a block from one mask: lines
  // are short, so restarting a search after each one would cost more.
  const __m128i cr = _mm_set1_epi16(u'\r');
  const __m128i lf = _mm_set1_epi16(u'\n');
  for (; i + 8 <= size; i += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // Two mask bits per code unit.
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, cr), _mm_cmpeq_epi16(chunk, lf))));
    while (mask) {
      const int bit = __builtin_ctz(mask);
      onBreak(i + bit / 2);
      mask &= ~(3u << bit);
    }
  }
#endif
  for (; i < size; ++i)
    if (data[i] == u'\r' || data[i] == u'\n') onBreak(i);
  if (lineStart < size) onLine(QStringView(data + lineStart, size - lineStart));
}

// Decodes bytes in the given encoding and calls onPiece for each piece of
// text, whole lines. UTF-8 goes a piece at a time; other encodings are
// converted whole first.
template <typename F>
void ForEachDecodedPiece(QByteArrayView bytes, const TSubEncoding& encoding, F&& onPiece) {
  if (encoding.isUtf8()) {
    TUtf8Pieces pieces(bytes.sliced(std::min(encoding.BomSize, bytes.size())));
    for (QStringView piece = pieces.Next(); !piece.isEmpty(); piece = pieces.Next()) {
      if (encoding.isUnchecked && pieces.hasError()) throw TNotUtf8();
      onPiece(piece);
    }
    return;
  }
  onPiece(QStringView(DecodeSubText(bytes, encoding)));
}

// Calls onLine for each line of the bytes decoded.
template <typename F>
void ForEachDecodedLine(QByteArrayView bytes, const TSubEncoding& encoding, F&& onLine) {
  ForEachDecodedPiece(bytes, encoding, [&](QStringView piece) { ForEachSubLine(piece, onLine); });
}
