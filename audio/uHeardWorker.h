#pragma once
// Heard search for the window: a phrase spotted in a video's sound on a
// thread of its own, and what was heard kept for each video and phrase while
// the worker lives, so that a search asked again is answered at once.
#include "audio/uHeardSearch.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class TTranscriptWorker;

class THeardWorker : public QObject {
  Q_OBJECT
 public:
  explicit THeardWorker(QObject* AParent = nullptr);
  // Stops the spotting under way and waits for its thread.
  ~THeardWorker() override;

  // The hits of APhrase (HeardPhrase's spelling) in AVideo, when they were
  // spotted before; nullptr otherwise.
  const std::vector<THeardHit>* Known(const QString& AVideo, const QString& APhrase) const;
  // Starts spotting; the spotting under way, if any, is dropped.
  void Start(const QString& AVideo, const QString& APhrase);
  // The spotting under way stops and is never reported.
  void Cancel();
  bool isBusy() const;
  // The newest progress in percent; -1 while the length is unknown.
  int Percent() const;
  // What is being spotted (or was last).
  const QString& Video() const { return FVideo; }
  const QString& Phrase() const { return FPhrase; }

 signals:
  void Progress();
  // Spotting ended: the hits are Known, or AError says why not.
  void Done(const QString& AError);

 private:
  TTranscriptWorker* FWorker;
  QString FVideo;
  QString FPhrase;
  // The running job's hits: written by its thread, read once it is reported done.
  std::shared_ptr<std::vector<THeardHit>> FHits;
  std::map<std::pair<QString, QString>, std::vector<THeardHit>> FKnown;
};
