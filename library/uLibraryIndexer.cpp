// Walking the folders, telling changed videos from unchanged ones, and
// writing a video's entries with their index rows.
#include "library/uLibraryIndexer.h"

#include "library/uLibraryFiles.h"
#include "library/uLibraryScope.h"
#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSubtitleCandidates.h"
#include "subtitles/uTextFold.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace {

struct TFileStamp {
  int64_t Size = 0;
  int64_t MTime = 0;  // nanoseconds since the epoch
  bool operator==(const TFileStamp&) const = default;
};

std::optional<TFileStamp> Stamp(const QByteArray& path) {
  struct stat info {};
  if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return TFileStamp{int64_t(info.st_size), int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// What the database says of one video.
struct TVideoRow {
  int64_t Id = 0;
  TFileStamp Video;
  QByteArray Source;
  TFileStamp SourceStamp;
};

// The subtitles the window would open with a video: its best file beside
// it, else its first embedded track. Raises as ReadSubtitleCandidate.
TSrtLists ReadChosenSubtitles(const QString& video, const std::vector<TSubtitleCandidate>& files,
                              const TCancelCheck& isCancelled) {
  if (!files.empty()) return ReadSubtitleCandidate(files.front()).Entries;
  const std::vector<TSubtitleCandidate> all = SubtitleCandidates(video, UserSubtitleLanguage(), isCancelled);
  return all.empty() ? TSrtLists() : ReadSubtitleCandidate(all.front(), {}, isCancelled).Entries;
}

class TWriter {
public:
  explicit TWriter(TLibraryDb& db)
      : FDb(db),
        FFindVideo(db, "SELECT id FROM videos WHERE path=?"),
        FDeleteGrams(db, "DELETE FROM grams WHERE rowid BETWEEN ? AND ?"),
        FDeleteEntries(db, "DELETE FROM entries WHERE id BETWEEN ? AND ?"),
        FDeleteVideo(db, "DELETE FROM videos WHERE id=?"),
        FUpdateVideo(db, "UPDATE videos SET size=?, mtime=?, source=?, source_size=?, source_mtime=? WHERE id=?"),
        FInsertVideo(db, "INSERT INTO videos(path, size, mtime, source, source_size, source_mtime) "
                         "VALUES(?, ?, ?, ?, ?, ?)"),
        FInsertEntry(db, "INSERT INTO entries(id, start_ms, end_ms, text) VALUES(?, ?, ?, ?)"),
        FInsertGrams(db, "INSERT INTO grams(rowid, folded) VALUES(?, ?)") {}

  // Replaces what the database holds for path, in the transaction of the
  // current batch.
  void Write(const QByteArray& path, const TFileStamp& video, const QByteArray& source, const TFileStamp* sourceStamp,
             const TSrtLists& entries) {
    Begin();
    int64_t id = FindVideo(path);
    if (id != 0) {
      ClearEntries(id);
      FUpdateVideo.Bind(1, video.Size).Bind(2, video.MTime);
      BindSource(FUpdateVideo, 3, source, sourceStamp);
      FUpdateVideo.Bind(6, id).Run();
      FUpdateVideo.Reset();
    } else {
      FInsertVideo.Bind(1, path).Bind(2, video.Size).Bind(3, video.MTime);
      BindSource(FInsertVideo, 4, source, sourceStamp);
      FInsertVideo.Run();
      FInsertVideo.Reset();
      id = sqlite3_last_insert_rowid(FDb.Handle());
    }
    InsertEntries(id, entries);
    FPending += int64_t(entries.size()) + 1;
  }

  void Remove(const QByteArray& path) {
    Begin();
    if (const int64_t id = FindVideo(path)) {
      ClearEntries(id);
      FDeleteVideo.Bind(1, id).Run();
      FDeleteVideo.Reset();
    }
    ++FPending;
  }

  // Videos are written in batches, each batch one transaction, so that a
  // crash leaves every video whole or untouched. A batch of many small
  // transactions would cost most of the time: the index writes out what it
  // gathered at every commit. A batch ends after enough entries or time, so
  // another process waiting to write is not held up long.
  void CommitIfDue() {
    if (FPending >= 40000 || (FTransaction && FClock.elapsed() >= 1000)) Commit();
  }
  void Commit() {
    if (FTransaction) FTransaction->Commit();
    FTransaction.reset();
    FPending = 0;
  }

private:
  void Begin() {
    if (FTransaction) return;
    FTransaction = std::make_unique<TLibraryTransaction>(FDb);
    FClock.start();
  }

  int64_t FindVideo(const QByteArray& path) {
    FFindVideo.Bind(1, path);
    const int64_t id = FFindVideo.Step() ? FFindVideo.Int(0) : 0;
    FFindVideo.Reset();
    return id;
  }

  static void BindSource(TLibraryStmt& stmt, int index, const QByteArray& source, const TFileStamp* stamp) {
    if (!stamp) {
      stmt.BindNull(index).BindNull(index + 1).BindNull(index + 2);
      return;
    }
    stmt.Bind(index, source).Bind(index + 1, stamp->Size).Bind(index + 2, stamp->MTime);
  }

  void ClearEntries(int64_t video) {
    const int64_t first = video << LibraryEntryBits;
    const int64_t last = first + LibraryMaxEntries - 1;
    FDeleteGrams.Bind(1, first).Bind(2, last).Run();
    FDeleteGrams.Reset();
    FDeleteEntries.Bind(1, first).Bind(2, last).Run();
    FDeleteEntries.Reset();
  }

  void InsertEntries(int64_t video, const TSrtLists& entries) {
    const int64_t first = video << LibraryEntryBits;
    const int64_t count = std::min<int64_t>(int64_t(entries.size()), LibraryMaxEntries);
    QString folded;
    for (int64_t n = 0; n < count; ++n) {
      const TSrtList& entry = entries[size_t(n)];
      const QString text = EntryText(entry.SubStr);
      FInsertEntry.Bind(1, first + n).Bind(2, int64_t(entry.Time0)).Bind(3, int64_t(entry.Time1)).Bind(4, text);
      FInsertEntry.Run();
      FInsertEntry.Reset();
      if (n % LibraryChunkEntries != 0) folded += LibraryEntrySeparator;
      folded += FoldText(text).replace(LibraryEntrySeparator, u' ');
      if (n % LibraryChunkEntries == LibraryChunkEntries - 1 || n == count - 1) {
        FInsertGrams.Bind(1, first + (n & ~(LibraryChunkEntries - 1))).Bind(2, folded).Run();
        FInsertGrams.Reset();
        folded.clear();
      }
    }
  }

  TLibraryDb& FDb;
  TLibraryStmt FFindVideo, FDeleteGrams, FDeleteEntries, FDeleteVideo, FUpdateVideo, FInsertVideo,
      FInsertEntry, FInsertGrams;
  std::unique_ptr<TLibraryTransaction> FTransaction;
  int64_t FPending = 0;
  QElapsedTimer FClock;
};

std::map<QByteArray, TVideoRow> KnownVideos(TLibraryDb& db, const QList<QByteArray>& roots) {
  std::map<QByteArray, TVideoRow> known;
  TLibraryStmt select(db, "SELECT id, path, size, mtime, source, source_size, source_mtime FROM videos "
                          "WHERE path=?1 OR (path>=?2 AND path<?3)");
  for (const QByteArray& root : roots) {
    const TLibraryScope scope(root);
    select.Bind(1, scope.Path).Bind(2, scope.From).Bind(3, scope.To);
    while (select.Step()) {
      TVideoRow row{select.Int(0), {select.Int(2), select.Int(3)}, {}, {}};
      if (!select.isNull(4)) row.Source = select.Bytes(4), row.SourceStamp = {select.Int(5), select.Int(6)};
      known[select.Bytes(1)] = row;
    }
    select.Reset();
  }
  return known;
}

}  // namespace

bool isLibraryVideoName(const QString& fileName) {
  return HasFileExt(fileName, VideoFileExts());
}

QString LibraryPath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

TLibraryUpdate UpdateLibrary(TLibraryDb& db, const QStringList& roots,
                             const std::function<bool(const TLibraryProgress&)>& onProgress,
                             const TCancelCheck& isCancelled) {
  QList<QByteArray> native;
  for (const QString& root : roots) native << QFile::encodeName(root);
  return UpdateLibrary(db, native, onProgress, isCancelled);
}

TLibraryUpdate UpdateLibrary(TLibraryDb& db, const QList<QByteArray>& roots,
                             const std::function<bool(const TLibraryProgress&)>& onProgress,
                             const TCancelCheck& isCancelled) {
  TLibraryUpdate update;
  if (db.isReadOnly()) {
    update.Problems << QStringLiteral("The library database %1 may not be written: it is searched as it is, "
                                      "without the changes on disk")
                           .arg(db.FileName());
    return update;
  }
  QList<QByteArray> cleanRoots;
  for (const QByteArray& root : roots) cleanRoots << LibraryNativePath(root);
  TLibraryWalk walk = WalkLibrary(cleanRoots);
  update.Problems = std::move(walk.Problems);
  const QList<QByteArray>& videos = walk.Videos;
  std::map<QByteArray, TVideoRow> known = KnownVideos(db, cleanRoots);
  // Should this process end mid-update, the next open checks the file.
  db.MarkWriting(true);
  TWriter writer(db);
  TLibraryAlias alias;
  const QString language = UserSubtitleLanguage();
  TLibraryProgress progress;
  progress.Total = videos.size();
  auto finish = [&] {
    writer.Commit();
    db.MarkWriting(false);
    return update;
  };
  for (const QByteArray& path : videos) {
    progress.Folder = LibraryShownPath(path.left(path.lastIndexOf('/')));
    auto stop = [&] {
      update.isCancelled = true;
      return finish();
    };
    if ((onProgress && !onProgress(progress)) || (isCancelled && isCancelled())) return stop();
    ++progress.Done;
    const std::optional<TFileStamp> video = Stamp(path);
    if (!video) continue;  // gone since the walk: removed below
    ++update.Videos;
    // The files beside it are looked at every time: one added, even under
    // another name (Talk.en.vtt), may now be the one chosen. An embedded
    // track's source is the video itself.
    const QString name = alias.For(path);
    // The folder was listed once by the walk; a video reached through links
    // (a name that is not text) has its own folder of them.
    const auto listed = walk.Subtitles.find(path.left(path.lastIndexOf('/') + 1));
    const std::vector<TSubtitleCandidate> files =
        alias.isLinked() || listed == walk.Subtitles.end() ? SubtitleFileCandidates(name, language)
                                                            : SubtitleFileCandidatesAmong(name, listed->second, language);
    const QByteArray source = files.empty() ? path : alias.Real(files.front().File);
    const std::optional<TFileStamp> sourceStamp = files.empty() ? video : Stamp(source);
    const auto row = known.find(path);
    if (row != known.end()) {
      const TVideoRow& was = row->second;
      const bool isSame = was.Video == *video && (sourceStamp ? (was.Source == source && was.SourceStamp == *sourceStamp)
                                                              : was.Source.isEmpty());
      known.erase(row);
      if (isSame) continue;
    }
    TSrtLists entries;
    if (sourceStamp) {
      try {
        entries = ReadChosenSubtitles(name, files, isCancelled);
      } catch (const std::exception& error) {
        if (isCancelled && isCancelled()) return stop();
        // Kept with no entries and the file's stamp, so it is tried again
        // only once it changes.
        update.Problems << alias.Told(QString::fromLocal8Bit(error.what()));
        entries.clear();
      }
      // A read cut short is no answer: the video stays as it was.
      if (isCancelled && isCancelled()) return stop();
      std::stable_sort(entries.begin(), entries.end(),
                       [](const TSrtList& a, const TSrtList& b) { return a.Time0 < b.Time0; });
    }
    writer.Write(path, *video, source, sourceStamp ? &*sourceStamp : nullptr, entries);
    writer.CommitIfDue();
    ++update.Read;
  }
  // What the database knows under roots and the walk did not find.
  for (const auto& [path, row] : known) {
    writer.Remove(path);
    writer.CommitIfDue();
    ++update.Removed;
  }
  finish();
  // After a large update the index is in many pieces, each of which a query
  // has to visit: merge them into one. Small updates leave that to the
  // index's own gradual merging.
  if (update.Read >= 100) db.Exec("INSERT INTO grams(grams) VALUES('optimize')");
  return update;
}
