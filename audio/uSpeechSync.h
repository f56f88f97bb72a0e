#pragma once
// Subtitles fitted to a video's speech: its sound decoded, the speech found
// in it, the lines' times fitted to it. Everything runs on the calling thread.
#include "audio/uSpeechFit.h"
#include "subtitles/uQuennelUtils.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// Fits AEntries to the speech of AVideo. AProgress, when given, hears the
// share done (0..1) now and then. A cancel ends it with the error "cancelled".
TSpeechFit FitSubtitlesToSpeech(const QString& AVideo, const TSrtLists& AEntries,
                                const std::atomic<bool>* ACancel = nullptr,
                                const std::function<void(double AShare)>& AProgress = {});

// The entries' times as spans for the fit.
std::vector<TTimeSpan> EntrySpans(const TSrtLists& AEntries);
// AEntries with the fit's times (the same entries when it did not fit).
TSrtLists RetimedEntries(const TSrtLists& AEntries, const TSpeechFit& AFit);
// AEntries as an SRT file in UTF-8 with CR LF line ends, numbered from 1.
QByteArray SrtFileBytes(const TSrtLists& AEntries);
