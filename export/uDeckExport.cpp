/*
 * Makes one note per line by cutting its sound and taking its picture into a temporary folder,
 * using a pool of threads that share an atomic counter. The finished notes are then cut down to
 * one per line key, in the order lines first appeared. All of them are written in one call to the
 * deck file or the add-on. TDeckExportJob runs the same function on a thread of its own.
 */
#include "export/uDeckExport.h"

#include "export/uAnkiConnect.h"
#include "export/uDeckFile.h"
#include "export/uDeckNote.h"
#include "export/uMediaCut.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace {

// The frame on screen as the card's picture: no wider than a card's.
QString SavePicture(const QImage& picture, const QString& path) {
  // scaledToWidth keeps the aspect ratio; narrower pictures are saved unscaled.
  const QImage scaled = picture.width() > CutFrameMaxWidth
                            ? picture.scaledToWidth(CutFrameMaxWidth, Qt::SmoothTransformation)
                            : picture;
  // The conversion to RGB32 drops any alpha before JPEG encoding at quality 90; success is the
  // empty string.
  return scaled.convertToFormat(QImage::Format_RGB32).save(path, "JPG", 90)
             ? QString()
             : QStringLiteral("cannot write %1").arg(path);
}

// The line's note with its media made in FOLDER; the error when they could not be.
QString MakeNote(const TExportLine& line, const QString& folder, int64_t paddingMs, const std::atomic<bool>& cancel,
                 TDeckNote& note) {
  // The absolute path makes the key and the source text the same whatever relative path named the
  // video.
  const QString video = QFileInfo(line.Video).absoluteFilePath();
  note.Key = DeckLineKey(QFile::encodeName(video), line.StartMs, line.EndMs);
  note.Sentence = line.Text;
  note.Translation = line.Translation;
  note.Source = DeckSource(video, line.StartMs);
  // Media names come from the key's stem, so the same line always gets the same file names.
  note.AudioFile = folder + u'/' + note.Key.MediaStem + QStringLiteral(".mp3");
  note.PictureFile = folder + u'/' + note.Key.MediaStem + QStringLiteral(".jpg");
  QString error = CutLineAudio(video, line.StartMs, line.EndMs, paddingMs, note.AudioFile, &cancel);
  // The picture is only attempted when the sound was cut.
  if (error.isEmpty())
    error = line.Picture.isNull() ? GrabFrameJpeg(video, line.StartMs, note.PictureFile, &cancel)
                                  : SavePicture(line.Picture, note.PictureFile);
  if (!error.isEmpty()) return QStringLiteral("%1: %2").arg(note.Source, error);
  return {};
}

}  // namespace

TDeckExportResult ExportLinesToDeck(const std::vector<TExportLine>& lines, const TDeckExportOptions& options,
                                    const std::atomic<bool>& cancel,
                                    const std::function<void(int done, int total)>& onProgress) {
  TDeckExportResult result;
  using TTarget = TDeckExportOptions::TTarget;
  TAnkiConnect addOn(options.AddOnPort);
  // AddOn is taken without checking; AddOnOrFile probes the add-on and falls back to the file.
  result.isAddOn = options.Target == TTarget::AddOn || (options.Target == TTarget::AddOnOrFile && addOn.isAvailable());
  if (!result.isAddOn && options.DeckPath.isEmpty()) {
    result.Error = QStringLiteral("no deck file is set");
    return result;
  }
  // The folder and its media are removed when this function returns, after the deck has taken
  // them.
  QTemporaryDir folder;
  if (!folder.isValid()) {
    result.Error = QStringLiteral("cannot make a temporary folder: %1").arg(folder.errorString());
    return result;
  }

  // Workers take the next line until none is left; each note lands in its line's place.
  const int total = int(lines.size());
  std::vector<std::optional<TDeckNote>> notes(lines.size());
  std::vector<QString> errors(lines.size());
  std::atomic<int> next = 0, done = 0;
  auto work = [&] {
    // next++ is atomic, so each index goes to exactly one worker; each worker writes only its own
    // slot of notes and errors, so no lock is needed. A cancel ends the loop before the next line
    // is taken.
    for (int i; !cancel && (i = next++) < total;) {
      TDeckNote note;
      errors[i] = MakeNote(lines[i], folder.path(), options.PaddingMs, cancel, note);
      if (errors[i].isEmpty()) notes[i] = std::move(note);
      const int count = ++done;
      if (onProgress) onProgress(count, total);
    }
  };
  std::vector<std::thread> workers;
  // The calling thread is one of the workers, so threads start at w = 1. With Workers 4 and 10
  // lines there are 3 threads plus the caller; with 1 line there are no extra threads.
  for (int w = 1; w < std::clamp(options.Workers, 1, std::max(total, 1)); ++w) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  result.isCancelled = cancel;

  // One note per line key: a line given twice is written once.
  std::vector<TDeckNote> ready;
  QHash<int64_t, size_t> placeOf;
  for (size_t i = 0; i < notes.size(); ++i) {
    if (!notes[i]) {
      // A line cut short by the cancel is no failure.
      if (!errors[i].isEmpty() && !(result.isCancelled && errors[i].endsWith(QLatin1String("cancelled")))) {
        ++result.Failed;
        if (result.Error.isEmpty()) result.Error = errors[i];
      }
      continue;
    }
    // A later duplicate replaces the earlier note in the earlier one's place.
    if (const auto it = placeOf.constFind(notes[i]->Key.Id); it != placeOf.cend()) {
      ready[*it] = std::move(*notes[i]);
    } else {
      placeOf.insert(notes[i]->Key.Id, ready.size());
      ready.push_back(std::move(*notes[i]));
    }
  }
  // Written stays 0 here; Error may hold the first failure.
  if (ready.empty()) return result;
  try {
    if (result.isAddOn)
      addOn.AddNotes(DeckNameFor(options.DeckPath), ready);
    else
      AddToDeckFile(options.DeckPath, ready);
    // Written is set only once the write succeeded; a thrown message becomes Error instead.
    result.Written = int(ready.size());
  } catch (const std::exception& error) {
    result.Error = QString::fromUtf8(error.what());
  }
  return result;
}

TDeckExportJob::TDeckExportJob(std::vector<TExportLine> lines, TDeckExportOptions options, QObject* notify,
                               const char* slot)
    : TExportJob(
          int(lines.size()),
          // Copied, not moved: the count above may be taken after the move
          // (the texts and pictures are shared, not copied).
          [lines, options](const std::atomic<bool>& cancel, const std::function<void(int)>& onDone) {
            return ExportLinesToDeck(lines, options, cancel, [&](int done, int) { onDone(done); });
          },
          notify, slot) {}
