#pragma once
// The heard part of quennel --search TEXT --heard PATH...: TEXT spotted in
// the speech of each video, printed like the search's own hits.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Prints the heard hits of AText in AVideos (paths as bytes) on standard
// output, as plain lines (PATH<TAB>HH:MM:SS.mmm<TAB>[heard 0.87] TEXT) or as
// JSON objects with "source":"heard" and "confidence". Returns the number
// of hits, or -1 after saying on standard error why nothing could be
// listened for (no model, a word the model does not know). A video that
// cannot be decoded is named on standard error and skipped.
int64_t PrintHeardHits(const QString& AText, const QList<QByteArray>& AVideos, bool AisJson);
