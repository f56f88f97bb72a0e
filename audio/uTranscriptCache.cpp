/*
 * Keeps one SRT transcript per video in the cache folder. Its name is the SHA-1 hex of the video's
 * absolute, cleaned path, size and modification time. TranscriptFor reads that file through
 * ReadSubtitleFile when it is there. Otherwise it transcribes the video and stores the lines with
 * WriteTranscriptCache, whose text comes from TranscriptSrt.
 */
#include "audio/uTranscriptCache.h"

#include "subtitles/uSubtitleFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>

namespace {

// SRT time HH:MM:SS,mmm; 3723004 ms gives 01:02:03,004. Hours are not wrapped, so past 99 the
// field just widens.
void AppendSrtTime(QByteArray& AOut, int64_t AMs) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(AMs / 3600000),
                static_cast<long long>(AMs / 60000 % 60), static_cast<long long>(AMs / 1000 % 60),
                static_cast<long long>(AMs % 1000));
  AOut += text;
}

}  // namespace

QString TranscriptCacheDir() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath(QStringLiteral("quennel/transcripts"));
}

QString TranscriptCachePath(const QByteArray& AVideo) {
  struct stat info {};
  // An empty path means the video cannot be looked at; WriteTranscriptCache reports that and
  // TranscriptFor transcribes without a cached copy.
  if (AVideo.isEmpty() || ::stat(AVideo.constData(), &info) != 0) return {};
  // The library names a video by its absolute, cleaned path; so does the key.
  const QByteArray absolute =
      QFile::encodeName(QDir::cleanPath(QFileInfo(QFile::decodeName(AVideo)).absoluteFilePath()));
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(absolute);
  // Newlines keep path, size and time apart in the hashed bytes; nanoseconds are padded to nine
  // digits, so 12 s and 5 ns give "12.000000005".
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "\n%lld\n%lld.%09ld", static_cast<long long>(info.st_size),
                static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
  hash.addData(QByteArrayView(stamp));
  // Forty hex characters plus ".srt".
  return QDir(TranscriptCacheDir()).filePath(QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".srt"));
}

QString TranscriptCachePath(const QString& AVideo) { return TranscriptCachePath(QFile::encodeName(AVideo)); }

bool isTranscriptCacheFile(const QString& AFile) {
  // Only a file directly in the cache folder counts, not one in a subfolder; links are not
  // resolved.
  return !AFile.isEmpty() && QFileInfo(AFile).absolutePath() == QFileInfo(TranscriptCacheDir()).absoluteFilePath();
}

QByteArray TranscriptSrt(const std::vector<TTranscriptLine>& ALines) {
  QByteArray srt;
  int n = 0;
  for (const TTranscriptLine& line : ALines) {
    // Numbered from 1, CR LF line ends, a blank line after each entry.
    srt += QByteArray::number(++n) + "\r\n";
    AppendSrtTime(srt, line.StartMs);
    srt += " --> ";
    AppendSrtTime(srt, line.EndMs);
    srt += "\r\n" + line.Text.toUtf8() + "\r\n\r\n";
  }
  return srt;
}

QString WriteTranscriptCache(const QByteArray& AVideo, const std::vector<TTranscriptLine>& ALines) {
  const QString path = TranscriptCachePath(AVideo);
  if (path.isEmpty()) return QStringLiteral("cannot look at %1").arg(QFile::decodeName(AVideo));
  // mkpath also makes missing parents and succeeds when the folder is already there.
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
  // QSaveFile writes beside the target and renames only on commit.
  QSaveFile file(path);
  const QByteArray srt = TranscriptSrt(ALines);
  // The write must be whole before commit renames it into place; without commit nothing replaces
  // the old file.
  if (!file.open(QIODevice::WriteOnly) || file.write(srt) != srt.size() || !file.commit())
    return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
  return {};
}

QString TranscriptFor(const QByteArray& AVideo, std::vector<TTranscriptLine>& ALines, const std::atomic<bool>* ACancel,
                      const std::function<void(int64_t, int64_t)>& AProgress, bool* AisCached) {
  const QString cached = TranscriptCachePath(AVideo);
  // Reset first so every return leaves it right.
  if (AisCached) *AisCached = false;
  if (!cached.isEmpty() && QFileInfo(cached).isFile()) {
    try {
      for (const TSrtList& entry : ReadSubtitleFile(cached).Entries)
        ALines.push_back({int64_t(entry.Time0), int64_t(entry.Time1), EntryText(entry.SubStr)});
      if (AisCached) *AisCached = true;
      return {};
    } catch (const std::exception&) {
      // Unreadable: made again below.
      ALines.clear();
    }
  }
  std::vector<TTranscriptLine> lines;
  QString error = TranscribeFile(QFile::decodeName(AVideo), lines, ACancel, AProgress);
  // A cancelled transcription returns before anything is cached, so no partial transcript is kept.
  if (!error.isEmpty() || (ACancel && ACancel->load())) return error;
  // Not kept is no failure: the lines are there all the same.
  WriteTranscriptCache(AVideo, lines);
  // Appended after whatever ALines already held.
  ALines.insert(ALines.end(), lines.begin(), lines.end());
  return {};
}
