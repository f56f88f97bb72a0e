// The WebVTT and ASS/SSA readers and the pieces of them that the embedded
// tracks reuse. Internal to the subtitle engine.
#pragma once

#include "subtitles/uSubText.h"

// Appends the entries of an SRT text.
void ReadSrtText(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding);
// Appends the cues of a WebVTT text / the Dialogue lines of an ASS or SSA
// script; fileName only names the file in a refusal.
void ReadVttText(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding);
void ReadAssText(TSrtLists& list, const QString& fileName, QByteArrayView bytes, const TSubEncoding& encoding);

// A cue's text or an ASS event's Text field, markup taken out.
void AddVttCueLine(TSubTextBuilder& text, QStringView line);
void AddAssEventText(TSubTextBuilder& text, QStringView field);
// The Text field of an ASS event line from a Matroska block:
// ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text.
QStringView AssBlockText(QStringView block);
