// Which subtitles go with a video: files beside it named like it (Talk.srt,
// Talk.en.srt, Talk.en-US.vtt, Talk.ja.ass) and the text tracks inside it,
// best first.
#pragma once

#include "subtitles/uEmbeddedSubs.h"
#include "subtitles/uSubtitleFile.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TSubtitleCandidate {
  QString File;      // the subtitle file, or the video for an embedded track
  int Track = -1;    // embedded: the text track's number among the video's (0-based); -1 for a file
  QString Language;  // as the name or the track tags it ("en-US", "jpn"), or empty
  QString Label;     // for a menu: "Talk.en.srt", "Embedded track 1 (eng)"
};

// The language of the user's interface, as a two-letter code ("en").
QString UserSubtitleLanguage();

// The candidates of a video: sibling files first (the user's language, then
// those without a language, then the rest, each group by name), then the
// embedded text tracks (the user's language first, then in file order).
// Never raises; a video it cannot look into simply has no embedded tracks.
std::vector<TSubtitleCandidate> SubtitleCandidates(const QString& videoFile,
                                                   const QString& language = UserSubtitleLanguage(),
                                                   const TCancelCheck& isCancelled = {});
// Only the sibling files of those, in the same order: a look at the folder,
// without opening the video.
std::vector<TSubtitleCandidate> SubtitleFileCandidates(const QString& videoFile,
                                                       const QString& language = UserSubtitleLanguage());
// The same, chosen among folderFiles: the names (not paths) of the readable
// regular files of the video's folder, in any order (sorted, they are not
// sorted again), as one listing of the folder gives them to every video in it.
std::vector<TSubtitleCandidate> SubtitleFileCandidatesAmong(const QString& videoFile, QStringList folderFiles,
                                                            const QString& language = UserSubtitleLanguage());

// Reads one candidate; encodingName overrides the detected encoding of a
// file. Raises as ReadSubtitleFile.
TSubtitleText ReadSubtitleCandidate(const TSubtitleCandidate& candidate, const QByteArray& encodingName = {},
                                    const TCancelCheck& isCancelled = {});

// What quennel --cues reads: a subtitle file as it is; a video's track-th
// candidate (from 1), or its first when track is 0. Raises
// std::runtime_error naming the file when a video has no subtitles or no
// such candidate.
TSubtitleText ReadSubtitlesFor(const QString& file, int track = 0);

// Whether a file name ends in one of the extensions (".srt", any ASCII case).
bool HasFileExt(const QString& fileName, const QStringList& exts);
// The same for a name's bytes as a folder listing gives them (no folder).
bool HasFileExt(const char* name, const QStringList& exts);
