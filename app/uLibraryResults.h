#pragma once
// The library's hits as the lines panel lists them: grouped by video, in
// path order, a heading row (the video's name and its number of hits) before
// the hits listed of each, and after them, while the video has more, a row
// that lists more when activated. A heading's count is exact once known; one
// shown before it is known asks for it (CountWanted).

#include "library/uLibrarySearch.h"

#include <QAbstractListModel>
#include <QHash>

#include <vector>

class TLibraryResults : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TLibraryResults(QObject* parent = nullptr);

  void Clear();
  // The next videos, after those already there.
  void AppendVideos(const std::vector<TLibraryVideoHits>& AVideos);
  // Every matching video is there.
  void SetListed() { isListed = true; }
  bool isAllListed() const { return isListed; }
  // More hits of one video, after those it lists.
  void AppendHits(const std::vector<TLibraryHit>& AHits);
  // The exact number of hits of a video.
  void SetCount(const QByteArray& AFile, qint64 ACount);

  int VideoCount() const { return int(FGroups.size()); }
  int HitCount() const { return FHitCount; }  // listed
  // The hits of every video: the exact count where known, else those listed.
  qint64 KnownTotal() const { return FKnownTotal; }
  // Every video listed, and the count of each known.
  bool isTotalExact() const { return isListed && FUncounted == 0; }

  // The hit of a row; for a video's "more" row the last hit listed before it
  // (it is activated like a hit); nullptr for a heading or a row out of range.
  const TLibraryHit* HitAt(int ARow) const;
  // The row that lists more of a video's hits, and the video and how many
  // it lists so far.
  bool isMoreRow(int ARow) const;
  QByteArray FileAt(int ARow) const;
  int ListedAt(int ARow) const;
  // Whether more of the row's video should be asked for now; once for each
  // number listed, so a second press does not list the same hits twice.
  bool TakeMoreAsk(int ARow);
  // The row of the hit in APath starting at AStartMs, or -1.
  int RowOfHit(const QString& APath, int64_t AStartMs) const;
  // The next hit's row after ARow (ADirection 1) or before it (-1),
  // headings skipped; ARow itself when there is none.
  int StepHit(int ARow, int ADirection) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 signals:
  // A heading was shown whose video's count is not known yet; once a video.
  void CountWanted(const QByteArray& AFile);

 private:
  struct TGroup {
    QByteArray File;
    QString Path;
    std::vector<TLibraryHit> Hits;
    qint64 Count = -1;  // -1: not known
    bool isMore = true;  // its "more" row is there
    qint64 MoreAsked = -1;  // the number listed when more were asked
    mutable bool isAsked = false;
    bool isComplete() const { return Count >= 0 && qint64(Hits.size()) >= Count; }
  };
  struct TRow {
    int Group;
    int Hit;  // HeadingRow, MoreRow, or the hit's index in the group
  };
  static constexpr int HeadingRow = -1, MoreRow = -2;
  // The rows of a group as they are now.
  static int RowsOf(const TGroup& AGroup) { return 1 + int(AGroup.Hits.size()) + (AGroup.isMore ? 1 : 0); }
  void Rebuild();
  // Takes out a group's "more" row once its hits are all listed.
  void UpdateMore(int AGroup);
  void Recount();

  std::vector<TGroup> FGroups;
  QHash<QByteArray, int> FGroupOf;
  std::vector<TRow> FRows;
  std::vector<int> FFirstRow;  // of each group: its heading
  int FHitCount = 0;
  qint64 FKnownTotal = 0;
  int FUncounted = 0;
  bool isListed = false;
};
