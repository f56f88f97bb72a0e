// Exporting lines to a deck: each line's sound and picture made in a
// temporary folder, then its note added to the deck file or sent to the
// flash-card program's add-on API.
#pragma once

#include "export/uExportJob.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct TExportLine {
  QString Video;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  QString Text;
  QString Translation;  // the second subtitle's line; empty when none
  QImage Picture;       // the frame on screen; null: the line's first frame, grabbed from the video
};

struct TDeckExportOptions {
  QString DeckPath;  // the .apkg file
  int64_t PaddingMs = 250;
  enum class TTarget { File, AddOn, AddOnOrFile } Target = TTarget::File;
  quint16 AddOnPort = 8765;
  int Workers = 2;  // lines cut at once
};

struct TDeckExportResult {
  int Written = 0;       // notes in the deck now
  int Failed = 0;        // lines whose media could not be made
  QString Error;         // the first thing that went wrong; empty when nothing did
  bool isCancelled = false;
  bool isAddOn = false;  // the notes went to the add-on API, not the file
};

// Runs the export on the calling thread. onProgress(done, total) is called
// from the workers as lines are made (serialise in it what needs it). A
// cancel stops making media; the notes made by then are still written, so
// nothing done is lost. Lines of the same video and bounds are one note.
TDeckExportResult ExportLinesToDeck(const std::vector<TExportLine>& lines, const TDeckExportOptions& options,
                                    const std::atomic<bool>& cancel,
                                    const std::function<void(int done, int total)>& onProgress = {});

// The export on a thread of its own, for the window: progress and the result
// are read under a lock; NOTIFY's Q_INVOKABLE SLOT (no arguments) is called
// on its thread whenever they change. Destroying the job cancels and joins it.
class TDeckExportJob : public TExportJob<TDeckExportResult> {
public:
  TDeckExportJob(std::vector<TExportLine> lines, TDeckExportOptions options, QObject* notify, const char* slot);
};
