// Finding the subtitle files beside a video and ordering them with its
// embedded tracks.
#include "subtitles/uSubtitleCandidates.h"

#include "subtitles/uEmbeddedSubs.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

QString AsciiLower(QString text) {
  // Only A-Z fold, as for every extension test of the program.
  for (QChar& c : text)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + ('a' - 'A'));
  return text;
}

QLocale::Language LanguageOf(const QString& tag) {
  // Asked for every video of a library: no pattern is made for it.
  qsizetype end = 0;
  while (end < tag.size() && tag[end] != u'-' && tag[end] != u'_') ++end;
  const QString primary = tag.left(end);
  if (primary.isEmpty()) return QLocale::AnyLanguage;
  return QLocale::codeToLanguage(primary.toLower());
}

// 0: the user's language, 1: none, 2: another one.
int LanguageRank(const QString& tag, QLocale::Language user) {
  if (tag.isEmpty()) return 1;
  const QLocale::Language language = LanguageOf(tag);
  return language != QLocale::AnyLanguage && language == user ? 0 : 2;
}

struct TFound {
  TSubtitleCandidate Candidate;
  int Rank;
};

}  // namespace

bool HasFileExt(const QString& fileName, const QStringList& exts) {
  const QString name = QFileInfo(fileName).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot >= 0 && exts.contains(AsciiLower(name.mid(dot)));
}

bool HasFileExt(const char* name, const QStringList& exts) {
  const char* const dot = std::strrchr(name, '.');
  return dot && exts.contains(AsciiLower(QString::fromLatin1(dot)));
}

QString UserSubtitleLanguage() { return QLocale::system().name().section(u'_', 0, 0); }

namespace {

// A name as a folder listing's wildcard pattern that matches only itself:
// the pattern characters in brackets. Spaces and other characters stand for
// themselves there.
QString WildcardEscaped(const QString& name) {
  QString pattern;
  for (const QChar c : name) {
    if (c == u'*' || c == u'?' || c == u'[' || c == u']')
      pattern += u'[' + QString(c) + u']';
    else
      pattern += c;
  }
  return pattern;
}

}  // namespace

std::vector<TSubtitleCandidate> SubtitleFileCandidates(const QString& videoFile, const QString& language) {
  const QFileInfo video(videoFile);
  const QString name = video.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot < 0 ? name : name.left(dot);
  QStringList names;
  for (const QFileInfo& info : video.dir().entryInfoList({WildcardEscaped(base) + QStringLiteral(".*")},
                                                         QDir::Files | QDir::Readable, QDir::Name)) {
    // A link to a FIFO is listed with the files; reading it would block.
    if (info.isFile()) names << info.fileName();
  }
  return SubtitleFileCandidatesAmong(videoFile, names, language);
}

std::vector<TSubtitleCandidate> SubtitleFileCandidatesAmong(const QString& videoFile, QStringList folderFiles,
                                                            const QString& language) {
  const QLocale::Language user = LanguageOf(language);
  const QFileInfo video(videoFile);
  const QString name = video.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot < 0 ? name : name.left(dot);

  // By name as a folder listing sorts it (code units, case first), before
  // the language ranks; the names of the video's come one after the other.
  if (!std::is_sorted(folderFiles.begin(), folderFiles.end())) std::sort(folderFiles.begin(), folderFiles.end());
  const QString prefix = base + u'.';
  // Talk.srt, or Talk.<language tag>.srt: "Talk.mp4.srt" is not the video's.
  static const QRegularExpression languageTag(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})*$"));
  std::vector<TFound> files;
  const QDir dir = video.dir();
  for (auto at = std::lower_bound(folderFiles.cbegin(), folderFiles.cend(), prefix);
       at != folderFiles.cend() && at->startsWith(prefix); ++at) {
    const QString& file = *at;
    // Hidden files are not listed: a hidden video has no siblings.
    if (file.startsWith(u'.') || !HasFileExt(file, SubtitleFileExts())) continue;
    const QString middle = file.mid(base.size() + 1, file.lastIndexOf(u'.') - base.size() - 1);
    if (file.lastIndexOf(u'.') == base.size()) {
      files.push_back({{dir.filePath(file), -1, QString(), file}, 1});
    } else if (languageTag.match(middle).hasMatch()) {
      files.push_back({{dir.filePath(file), -1, middle, file}, LanguageRank(middle, user)});
    }
  }
  std::stable_sort(files.begin(), files.end(), [](const TFound& a, const TFound& b) { return a.Rank < b.Rank; });
  std::vector<TSubtitleCandidate> result;
  for (TFound& f : files) result.push_back(std::move(f.Candidate));
  return result;
}

std::vector<TSubtitleCandidate> SubtitleCandidates(const QString& videoFile, const QString& language,
                                                   const TCancelCheck& isCancelled) {
  const QLocale::Language user = LanguageOf(language);
  const QFileInfo video(videoFile);
  const QString name = video.fileName();
  std::vector<TFound> tracks;
  if (video.isFile() && HasFileExt(name, VideoFileExts())) {
    const std::vector<TEmbeddedTrack> embedded = ListEmbeddedTracks(videoFile, isCancelled);
    for (const TEmbeddedTrack& track : embedded) {
      QString label = QStringLiteral("Embedded track %1").arg(track.Number + 1);
      QStringList about;
      if (!track.Language.isEmpty()) about << track.Language;
      if (!track.Title.isEmpty()) about << track.Title;
      about << track.Codec;
      label += QStringLiteral(" (") + about.join(QStringLiteral(", ")) + u')';
      // Untagged tracks rank with other languages: only a tag says it is the user's.
      tracks.push_back({{videoFile, track.Number, track.Language, label},
                        LanguageRank(track.Language, user) == 0 ? 0 : 1});
    }
    std::stable_sort(tracks.begin(), tracks.end(), [](const TFound& a, const TFound& b) { return a.Rank < b.Rank; });
  }

  std::vector<TSubtitleCandidate> result = SubtitleFileCandidates(videoFile, language);
  for (TFound& t : tracks) result.push_back(std::move(t.Candidate));
  return result;
}

TSubtitleText ReadSubtitleCandidate(const TSubtitleCandidate& candidate, const QByteArray& encodingName,
                                    const TCancelCheck& isCancelled) {
  if (candidate.Track < 0) return ReadSubtitleFile(candidate.File, encodingName);
  return ReadEmbeddedTrack(candidate.File, candidate.Track, isCancelled);
}

TSubtitleText ReadSubtitlesFor(const QString& file, int track) {
  if (!HasFileExt(file, VideoFileExts())) return ReadSubtitleFile(file);
  RequireRegularFile(file);  // a FIFO named like a video is no video
  const std::vector<TSubtitleCandidate> candidates = SubtitleCandidates(file);
  const QString name = QDir::toNativeSeparators(file);
  if (candidates.empty())
    throw std::runtime_error("no subtitles found for \"" + name.toStdString() +
                             "\": no subtitle file beside it and no text track inside it");
  if (track > int(candidates.size()))
    throw std::runtime_error("\"" + name.toStdString() + "\" has " + std::to_string(candidates.size()) +
                             " subtitle candidates, not " + std::to_string(track));
  return ReadSubtitleCandidate(candidates[size_t(std::max(track, 1) - 1)]);
}
