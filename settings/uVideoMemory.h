#pragma once
// What the program remembers of the videos it opened: where playback stood,
// the subtitles chosen with their offset, the speed; and which videos were
// opened last. Videos are known by their path as bytes, as the file system
// names them, UTF-8 or not. Kept in one JSON file that is replaced whole on
// every save, so a killed program leaves the old file or the new one.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Subtitle times fitted to the speech: an entry's time times Ratio, plus the
// offset of the run of entries it belongs to.
struct TSubtitleFit {
  double Ratio = 1;
  int64_t Entries = 0;  // how many entries the subtitles had (others are not these); 0: no fit
  QList<QPair<qint64, qint64>> Runs;  // (first entry, offset ms), in entry order
  bool operator==(const TSubtitleFit&) const = default;
};

struct TVideoState {
  int64_t PositionMs = 0;
  QString Subtitle;   // a subtitle file's path or "video#track"; empty: none
  QString Subtitle2;  // the second subtitle, likewise
  int64_t SubtitleOffsetMs = 0;  // after the fit, when there is one
  double Speed = 1.0;
  TSubtitleFit SubtitleFit;
  bool operator==(const TVideoState&) const = default;
};

class TVideoMemory {
 public:
  static constexpr qsizetype MaxVideos = 1000, MaxRecent = 20;
  // Told, in words for the user, of a damaged or foreign file moved aside
  // and of a file that cannot be written (once, until a write succeeds).
  using TReport = std::function<void(const QString&)>;

  // Reads AFileName; a missing file is an empty memory. Anything there that
  // is not ours is moved aside (NAME.damaged-N) and the memory starts empty.
  explicit TVideoMemory(const QString& AFileName = DefaultFileName(), TReport AReport = {});
  // Saves what changed.
  ~TVideoMemory();
  TVideoMemory(const TVideoMemory&) = delete;
  TVideoMemory& operator=(const TVideoMemory&) = delete;

  // $XDG_DATA_HOME/quennel/videos.json.
  static QString DefaultFileName();
  QString FileName() const { return FFileName; }

  // Nothing for a video never remembered.
  std::optional<TVideoState> Recall(const QByteArray& APath) const;
  std::optional<TVideoState> Recall(const QString& APath) const { return Recall(QFile::encodeName(APath)); }
  // The video was opened: it becomes the newest, and the oldest beyond
  // MaxVideos is forgotten.
  void Opened(const QByteArray& APath);
  void Opened(const QString& APath) { Opened(QFile::encodeName(APath)); }
  // A video not opened before counts as opened now.
  void Remember(const QByteArray& APath, const TVideoState& AState);
  void Remember(const QString& APath, const TVideoState& AState) { Remember(QFile::encodeName(APath), AState); }

  // The last MaxRecent videos opened, newest first: as bytes, and as names
  // to show and open.
  QList<QByteArray> RecentPaths() const;
  QStringList Recent() const;

  // Writes the file when something changed, creating its folder. False when
  // the file does not hold what is remembered; the memory goes on regardless.
  bool Save();

 private:
  struct TEntry {
    QByteArray Path;
    std::optional<TVideoState> State;
  };

  void Load();
  void MoveAside(const QString& AWhy);
  void Fail(const QString& AMessage);
  // The entry of APath made the newest, created when missing.
  TEntry& Touch(const QByteArray& APath);

  QString FFileName;
  TReport FReport;
  QList<TEntry> FEntries;  // newest first
  bool FisDirty = false;
  bool FisWritable = true;  // false: the file there is not ours to replace
  bool FisFailReported = false;
};
