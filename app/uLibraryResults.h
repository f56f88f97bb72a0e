#pragma once
// The library's hits as the lines panel lists them: grouped by video, a
// heading row (the video's name and its number of hits) before the hits of
// each, in the order the search delivers them (by path, then time).

#include "library/uLibrarySearch.h"

#include <QAbstractListModel>

#include <vector>

class TLibraryResults : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TLibraryResults(QObject* parent = nullptr);

  void Clear();
  // Hits that follow the ones already there.
  void Append(const std::vector<TLibraryHit>& AHits);

  int VideoCount() const { return int(FVideos.size()); }
  int HitCount() const { return int(FHits.size()); }
  // The hit of a row; nullptr for a heading or a row out of range.
  const TLibraryHit* HitAt(int ARow) const;
  // The row of the hit in APath starting at AStartMs, or -1.
  int RowOfHit(const QString& APath, int64_t AStartMs) const;
  // The next hit's row after ARow (ADirection 1) or before it (-1),
  // headings skipped; ARow itself when there is none.
  int StepHit(int ARow, int ADirection) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  struct TVideo {
    QString Path;
    int Row;   // its heading
    int Hits;
  };
  struct TRow {
    int Video;
    int Hit;  // -1: the heading
  };
  std::vector<TVideo> FVideos;
  std::vector<TLibraryHit> FHits;
  std::vector<TRow> FRows;
};
