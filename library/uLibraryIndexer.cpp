// Walking the folders, telling changed videos from unchanged ones, and
// writing a video's entries with their index rows.
#include "library/uLibraryIndexer.h"

#include "audio/uTranscriptCache.h"
#include "library/uLibraryChunks.h"
#include "library/uLibraryFiles.h"
#include "library/uLibraryGrams.h"
#include "library/uLibraryPostings.h"
#include "library/uLibraryScope.h"
#include "subtitles/uMkvTextTracks.h"
#include "subtitles/uMp4TextSamples.h"
#include "units/uNativePath.h"
#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSubtitleCandidates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace {

// What the database says of one video.
struct TVideoRow {
  int64_t Id = 0;
  TLibraryStamp Video;
  QByteArray Source;
  TLibraryStamp SourceStamp;
};

// One stamp for all the subtitle files of a video: their sizes added up and
// their names, sizes and times mixed, so that any of them changed, added or
// gone changes it. None when there are no files.
std::optional<TLibraryStamp> FilesStamp(const QList<QByteArray>& paths, const TLibraryWalk& walk) {
  std::optional<TLibraryStamp> all;
  uint64_t mix = 1469598103934665603ull;  // FNV-1a
  auto add = [&mix](const void* AData, size_t ASize) {
    for (size_t i = 0; i < ASize; ++i) mix = (mix ^ static_cast<const unsigned char*>(AData)[i]) * 1099511628211ull;
  };
  for (const QByteArray& path : paths) {
    const std::optional<TLibraryStamp> one = walk.StampOf(path);
    if (!one) continue;
    if (!all) all = TLibraryStamp{};
    all->Size += one->Size;
    add(path.constData(), size_t(path.size()) + 1);
    add(&one->Size, sizeof one->Size);
    add(&one->MTime, sizeof one->MTime);
  }
  if (all) all->MTime = int64_t(mix >> 1);
  return all;
}

// The text tracks inside a video. Beside files, only where a container's
// own reader looks (MP4, Matroska): the media framework costs milliseconds
// a video even to say that a file holds no text, and other containers
// rarely do. A video with nothing beside it is looked into fully.
std::vector<TEmbeddedTrack> TracksInside(const QString& video, bool hasFiles, const TCancelCheck& isCancelled) {
  if (!hasFiles) return ListEmbeddedTracks(video, isCancelled);
  try {
    if (std::optional<std::vector<TEmbeddedTrack>> mp4 = ListMp4TextTracks(video)) return std::move(*mp4);
    if (isMatroskaFile(video)) return ListMkvTextTracks(video, isCancelled);
  } catch (const std::exception&) {
    // A video that cannot be looked into has no tracks to offer.
  }
  return {};
}

// Every subtitle of a video, one list: the files beside it and the text
// tracks inside it, so that a line is found in any of its languages. An
// entry said alike by two of them (the same file twice under two names) is
// kept once. One that cannot be read is told in problems; the others are
// still taken. Raises only when cancelled.
TSrtLists ReadAllSubtitles(const QString& video, const std::vector<TSubtitleCandidate>& files,
                           const TCancelCheck& isCancelled, QStringList& problems) {
  TSrtLists all;
  auto take = [&](const std::function<TSubtitleText()>& ARead) {
    try {
      TSubtitleText text = ARead();
      if (all.empty()) {
        all = std::move(text.Entries);
      } else {
        all.insert(all.end(), std::make_move_iterator(text.Entries.begin()), std::make_move_iterator(text.Entries.end()));
      }
    } catch (const std::exception& error) {
      if (isCancelled && isCancelled()) throw;
      problems << QString::fromLocal8Bit(error.what());
    }
  };
  for (const TSubtitleCandidate& file : files) take([&] { return ReadSubtitleCandidate(file, {}, isCancelled); });
  for (const TEmbeddedTrack& track : TracksInside(video, !files.empty(), isCancelled))
    take([&] { return ReadEmbeddedTrack(video, track.Number, isCancelled); });
  std::sort(all.begin(), all.end(), [](const TSrtList& a, const TSrtList& b) {
    return std::tie(a.Time0, a.Time1, a.SubStr) < std::tie(b.Time0, b.Time1, b.SubStr);
  });
  all.erase(std::unique(all.begin(), all.end(),
                        [](const TSrtList& a, const TSrtList& b) {
                          return a.Time0 == b.Time0 && a.Time1 == b.Time1 && a.SubStr == b.SubStr;
                        }),
            all.end());
  return all;
}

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

// What was found of one video, in the order of the walk.
struct TVideoRead {
  QByteArray Path;
  bool isGone = false;  // since the walk: removed with the others
  TLibraryStamp Video;
  bool isSame = false;  // as the database has it: nothing to write
  QByteArray Source;
  std::optional<TLibraryStamp> SourceStamp;  // none: no subtitles at all
  std::vector<QByteArray> Runs;                  // the entries as stored (uLibraryChunks.h)
  std::vector<std::vector<TLibraryGram>> Grams;  // of each run
  QStringList Problems;
  qint64 Bytes = 0;  // held, about
};

// Finds and reads the videos of a walk in a thread of its own, a few ahead
// of the writer: reading, folding and splitting into grams take about as
// long as writing. What waits to be written stays within bounds.
class TReader {
public:
  TReader(const TLibraryWalk& walk, std::map<QByteArray, TVideoRow> known, const TCancelCheck& isCancelled)
      : FWalk(walk), FKnown(std::move(known)), FIsCancelled(isCancelled), FThread(&TReader::Run, this) {}
  ~TReader() {
    {
      std::lock_guard lock(FLock);
      isStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

  // The next video, in the walk's order; none at the end of the walk, or
  // once the update is cancelled (isCancelled then says so). Raises what
  // the reader raised.
  std::optional<TVideoRead> Next() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return !FReads.empty() || isDone; });
    if (FReads.empty()) {
      if (FError) std::rethrow_exception(FError);
      return std::nullopt;
    }
    // The reader waits only while too much is held.
    const bool isReaderWaiting = FReads.size() >= MaxReads || FHeld >= MaxHeld;
    TVideoRead read = std::move(FReads.front());
    FReads.pop_front();
    FHeld -= read.Bytes;
    if (isReaderWaiting) FChanged.notify_all();
    return read;
  }
  bool isCancelled() const { return isCancelledRead; }

private:
  static constexpr qint64 MaxHeld = 64 << 20;
  static constexpr size_t MaxReads = 64;
  static constexpr size_t Batch = 32;

  void Run() {
    try {
      TLibraryAlias alias;
      const QString language = UserSubtitleLanguage();
      for (const QByteArray& path : FWalk.Videos) {
        if (isStopped()) break;
        if (FIsCancelled && FIsCancelled()) {
          isCancelledRead = true;
          break;
        }
        std::optional<TVideoRead> read = Read(path, alias, language);
        if (!read) {
          isCancelledRead = true;
          break;
        }
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return isStopping || (FHeld < MaxHeld && FReads.size() < MaxReads); });
        if (isStopping) break;
        FHeld += read->Bytes;
        // Videos found unchanged are handed over a batch at a time: woken
        // for each, the writer would cost more than it has to do.
        const bool isWorth = !read->isSame || FReads.size() + 1 >= Batch;
        FReads.push_back(std::move(*read));
        if (isWorth) FChanged.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(FLock);
      FError = std::current_exception();
    }
    std::lock_guard lock(FLock);
    isDone = true;
    FChanged.notify_all();
  }

  bool isStopped() {
    std::lock_guard lock(FLock);
    return isStopping;
  }

  // None when the update was cancelled during the read.
  std::optional<TVideoRead> Read(const QByteArray& path, TLibraryAlias& alias, const QString& language) {
    TVideoRead read;
    read.Path = path;
    const std::optional<TLibraryStamp> video = FWalk.StampOf(path);
    if (!video) {
      read.isGone = true;
      return read;
    }
    read.Video = *video;
    // The files beside it are looked at every time: one added, even under
    // another name (Talk.en.vtt), may now be the one chosen. An embedded
    // track's source is the video itself.
    const QString name = alias.For(path);
    // The folder was listed once by the walk; a video reached through links
    // (a name that is not text) has its own folder of them.
    const auto listed = FWalk.Subtitles.find(path.left(path.lastIndexOf('/') + 1));
    const std::vector<TSubtitleCandidate> files =
        alias.isLinked() || listed == FWalk.Subtitles.end() ? SubtitleFileCandidates(name, language)
                                                             : SubtitleFileCandidatesAmong(name, listed->second, language);
    // Every file counts: a change to any of them is a change to the video's lines.
    QList<QByteArray> sources;
    for (const TSubtitleCandidate& file : files) sources << alias.Real(file.File);
    read.Source = files.empty() ? path : sources.front();
    read.SourceStamp = files.empty() ? video : FilesStamp(sources, FWalk);
    // A video without subtitle files whose speech was transcribed: its
    // transcript from the cache.
    const QString transcript = files.empty() ? TranscriptCachePath(path) : QString();
    const bool isTranscript = !transcript.isEmpty() && QFileInfo(transcript).isFile();
    if (isTranscript) read.Source = QFile::encodeName(transcript), read.SourceStamp = LibraryStamp(read.Source);
    if (const auto row = FKnown.find(path); row != FKnown.end()) {
      const TVideoRow& was = row->second;
      read.isSame = was.Video == *video && (read.SourceStamp ? (was.Source == read.Source && was.SourceStamp == *read.SourceStamp)
                                                             : was.Source.isEmpty());
      if (read.isSame) return read;
    }
    if (!read.SourceStamp) return read;
    // The reader also stops for a writer that stopped.
    const TCancelCheck isCancelled = [this] { return isStopped() || (FIsCancelled && FIsCancelled()); };
    TSrtLists entries;
    QStringList problems;
    try {
      // What cannot be read is kept with no entries and the files' stamp,
      // so it is tried again only once they change.
      if (isTranscript) {
        try {
          entries = ReadSubtitleFile(transcript).Entries;
        } catch (const std::exception& error) {
          if (!isCancelled()) problems << QString::fromLocal8Bit(error.what());
        }
      } else {
        entries = ReadAllSubtitles(name, files, isCancelled, problems);
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
    // A read cut short is no answer: the video stays as it was.
    if (isCancelled()) return std::nullopt;
    for (const QString& problem : problems) read.Problems << alias.Told(problem);
    Prepare(entries, read);
    return read;
  }

  // The runs of entries as stored, and the grams of each, made of the
  // folded text the run keeps.
  void Prepare(const TSrtLists& entries, TVideoRead& read) {
    const int64_t count = std::min<int64_t>(int64_t(entries.size()), LibraryMaxEntries);
    for (int64_t n = 0; n < count; ++n) {
      const TSrtList& entry = entries[size_t(n)];
      FWriter.Add(int64_t(entry.Time0), int64_t(entry.Time1), EntryText(entry.SubStr).toUtf8());
      if (n % LibraryChunkEntries == LibraryChunkEntries - 1 || n == count - 1) {
        read.Grams.push_back(FGrammar.Grams(FWriter.Folded()));
        read.Runs.push_back(FWriter.Take());
        read.Bytes += read.Runs.back().size() + qint64(read.Grams.back().size() * sizeof(TLibraryGram));
      }
    }
  }

  const TLibraryWalk& FWalk;
  const std::map<QByteArray, TVideoRow> FKnown;
  const TCancelCheck FIsCancelled;
  TLibraryChunkWriter FWriter;
  TLibraryGrammar FGrammar;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TVideoRead> FReads;  // under FLock
  qint64 FHeld = 0;               // under FLock
  bool isStopping = false;        // under FLock
  bool isDone = false;            // under FLock
  std::exception_ptr FError;      // under FLock
  std::atomic<bool> isCancelledRead{false};
  std::thread FThread;            // last: starts once the rest is made
};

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
  void Write(const TVideoRead& read) {
    Begin();
    Delete(read.Path);
    FInsertVideo.Bind(1, read.Path).Bind(2, read.Video.Size).Bind(3, read.Video.MTime);
    if (read.SourceStamp)
      FInsertVideo.Bind(4, read.Source).Bind(5, read.SourceStamp->Size).Bind(6, read.SourceStamp->MTime);
    else
      FInsertVideo.BindNull(4).BindNull(5).BindNull(6);
    FInsertVideo.Run();
    FInsertVideo.Reset();
    const int64_t first = sqlite3_last_insert_rowid(FDb.Handle()) << LibraryEntryBits;
    int64_t postings = 0;
    for (size_t i = 0; i < read.Runs.size(); ++i) {
      const int64_t id = first + int64_t(i) * LibraryChunkEntries;
      FInsertChunk.Bind(1, id).BindBlob(2, read.Runs[i]).Run();
      FInsertChunk.Reset();
      FPostings.Add(id, read.Grams[i]);
      postings += int64_t(read.Grams[i].size());
    }
    FSetPostings.Bind(1, postings).Bind(2, first >> LibraryEntryBits).Run();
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

  TLibraryDb& FDb;
  TLibraryStmt FFindVideo, FDeleteChunks, FDeleteVideo, FInsertVideo, FSetPostings, FInsertChunk;
  TLibraryPostingsWriter FPostings;
  std::unique_ptr<TLibraryTransaction> FTransaction;
  int64_t FVideos = 0;  // written or removed in this batch
  QElapsedTimer FClock;
};

}  // namespace

QString LibraryPath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

TLibraryUpdate UpdateLibrary(TLibraryDb& db, const QStringList& roots,
                             const std::function<bool(const TLibraryProgress&)>& onProgress,
                             const TCancelCheck& isCancelled) {
  QList<QByteArray> native;
  for (const QString& root : roots) native << NativePathBytes(root);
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
  // Made at the first change: an update that finds none writes nothing.
  std::optional<TWriter> writing;
  auto writer = [&]() -> TWriter& {
    if (!writing) {
      // Should this process end mid-update, the next open checks the file.
      db.MarkWriting(true);
      db.MapFile(false);
      writing.emplace(db);
    }
    return *writing;
  };
  TLibraryProgress progress;
  progress.Total = videos.size();
  auto finish = [&] {
    if (!writing) return update;
    writing->Commit();
    db.MarkWriting(false);
    db.MapFile(true);
    return update;
  };
  {
    TReader reader(walk, known, isCancelled);
    for (std::optional<TVideoRead> read; (read = reader.Next());) {
      progress.Folder = LibraryShownPath(read->Path.left(read->Path.lastIndexOf('/')));
      if (onProgress && !onProgress(progress)) {
        update.isCancelled = true;
        return finish();
      }
      ++progress.Done;
      if (read->isGone) continue;
      ++update.Videos;
      known.erase(read->Path);
      if (read->isSame) continue;
      update.Problems << read->Problems;
      writer().Write(*read);
      writer().CommitIfDue();
      ++update.Read;
    }
    if (reader.isCancelled()) {
      update.isCancelled = true;
      return finish();
    }
  }
  // What the database knows under roots and the walk did not find.
  for (const auto& [path, row] : known) {
    writer().Remove(path);
    writer().CommitIfDue();
    ++update.Removed;
  }
  if (!writing) return update;
  finish();
  // The index rewritten leaves pages free: the file shrinks by them.
  if (db.QueryInt("PRAGMA freelist_count") * 8 > db.QueryInt("PRAGMA page_count")) db.Exec("PRAGMA incremental_vacuum");
  return update;
}
