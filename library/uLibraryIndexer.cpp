// Walking the folders, telling changed videos from unchanged ones, and
// writing a video's entries with their index rows.
#include "library/uLibraryIndexer.h"

#include "library/uLibraryChunks.h"
#include "library/uLibraryFiles.h"
#include "library/uLibraryFolding.h"
#include "library/uLibraryGrams.h"
#include "library/uLibraryPostings.h"
#include "library/uLibraryScope.h"
#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSubtitleCandidates.h"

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
        FFindVideo(db, "SELECT id, postings FROM videos WHERE path=?"),
        FDeleteChunks(db, "DELETE FROM chunks WHERE id BETWEEN ? AND ?"),
        FDeleteVideo(db, "DELETE FROM videos WHERE id=?"),
        FInsertVideo(db, "INSERT INTO videos(path, size, mtime, source, source_size, source_mtime) "
                         "VALUES(?, ?, ?, ?, ?, ?)"),
        FSetPostings(db, "UPDATE videos SET postings=? WHERE id=?"),
        FInsertChunk(db, "INSERT INTO chunks(id, data) VALUES(?, ?)"),
        FPostings(db) {}

  // Replaces what the database holds for path, in the transaction of the
  // current batch. A video written again gets a new id: its runs in the
  // index are left behind (uLibraryPostings.h).
  void Write(const QByteArray& path, const TFileStamp& video, const QByteArray& source, const TFileStamp* sourceStamp,
             const TSrtLists& entries) {
    Begin();
    Delete(path);
    FInsertVideo.Bind(1, path).Bind(2, video.Size).Bind(3, video.MTime);
    BindSource(FInsertVideo, 4, source, sourceStamp);
    FInsertVideo.Run();
    FInsertVideo.Reset();
    const int64_t id = sqlite3_last_insert_rowid(FDb.Handle());
    const int64_t postings = InsertEntries(id, entries);
    FSetPostings.Bind(1, postings).Bind(2, id).Run();
    FSetPostings.Reset();
    ++FVideos;
  }

  void Remove(const QByteArray& path) {
    Begin();
    Delete(path);
    ++FVideos;
  }

  // Videos are written in batches, each batch one transaction, so that a
  // crash leaves every video whole or untouched. A batch adds a segment to
  // the index; a batch ends after enough of its grams or time, so another
  // process waiting to write is not held up long, and what it gathers
  // stays within bounds.
  void CommitIfDue() {
    if (FPostings.Pending() >= 16 << 20 || FVideos >= 2000 || (FTransaction && FClock.elapsed() >= 5000)) Commit();
  }
  void Commit() {
    if (!FTransaction) return;
    FPostings.Flush();
    FTransaction->Commit();
    FTransaction.reset();
    FVideos = 0;
  }

private:
  void Begin() {
    if (FTransaction) return;
    FTransaction = std::make_unique<TLibraryTransaction>(FDb);
    FClock.start();
  }

  void Delete(const QByteArray& path) {
    FFindVideo.Bind(1, path);
    const bool isThere = FFindVideo.Step();
    const int64_t id = isThere ? FFindVideo.Int(0) : 0, postings = isThere ? FFindVideo.Int(1) : 0;
    FFindVideo.Reset();
    if (!isThere) return;
    const int64_t first = id << LibraryEntryBits;
    FDeleteChunks.Bind(1, first).Bind(2, first + LibraryMaxEntries - 1).Run();
    FDeleteChunks.Reset();
    FDeleteVideo.Bind(1, id).Run();
    FDeleteVideo.Reset();
    FPostings.Forget(postings);
  }

  static void BindSource(TLibraryStmt& stmt, int index, const QByteArray& source, const TFileStamp* stamp) {
    if (!stamp) {
      stmt.BindNull(index).BindNull(index + 1).BindNull(index + 2);
      return;
    }
    stmt.Bind(index, source).Bind(index + 1, stamp->Size).Bind(index + 2, stamp->MTime);
  }

  // Returns the number of (gram, run) pairs the video's runs gave the index.
  int64_t InsertEntries(int64_t video, const TSrtLists& entries) {
    const int64_t first = video << LibraryEntryBits;
    const int64_t count = std::min<int64_t>(int64_t(entries.size()), LibraryMaxEntries);
    int64_t postings = 0;
    QByteArray chunk;
    int64_t previousStart = 0;
    for (int64_t n = 0; n < count; ++n) {
      const TSrtList& entry = entries[size_t(n)];
      const int64_t start = int64_t(entry.Time0);
      AppendLibraryEntry(chunk, previousStart, start, int64_t(entry.Time1), EntryText(entry.SubStr).toUtf8());
      previousStart = start;
      if (n % LibraryChunkEntries == LibraryChunkEntries - 1 || n == count - 1) {
        const int64_t id = first + (n & ~(LibraryChunkEntries - 1));
        FInsertChunk.Bind(1, id).BindBlob(2, chunk).Run();
        FInsertChunk.Reset();
        // The grams of the run as stored: a query folds it again alike.
        ReadLibraryChunk(chunk, FEntries);
        FFolder.Fold(FEntries);
        const std::vector<TLibraryGram>& grams = FGrammar.Grams(FFolder.Text());
        FPostings.Add(id, grams);
        postings += int64_t(grams.size());
        chunk.clear();
        previousStart = 0;
      }
    }
    return postings;
  }

  TLibraryDb& FDb;
  TLibraryStmt FFindVideo, FDeleteChunks, FDeleteVideo, FInsertVideo, FSetPostings, FInsertChunk;
  TLibraryPostingsWriter FPostings;
  TLibraryFolder FFolder;
  TLibraryGrammar FGrammar;
  std::vector<TLibraryEntry> FEntries;
  std::unique_ptr<TLibraryTransaction> FTransaction;
  int64_t FVideos = 0;  // written or removed in this batch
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
  db.MapFile(false);
  TWriter writer(db);
  TLibraryAlias alias;
  const QString language = UserSubtitleLanguage();
  TLibraryProgress progress;
  progress.Total = videos.size();
  auto finish = [&] {
    writer.Commit();
    db.MarkWriting(false);
    db.MapFile(true);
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
  // The index rewritten leaves pages free: the file shrinks by them.
  if (db.QueryInt("PRAGMA freelist_count") * 8 > db.QueryInt("PRAGMA page_count")) db.Exec("PRAGMA incremental_vacuum");
  return update;
}
