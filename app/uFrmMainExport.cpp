// Lines taken away: to a flash-card deck, as video clips or one supercut;
// the keys, the lines panel's menu, and the exports' progress. The cutting
// and writing run on the exports' threads.
#include "app/uFrmMain.h"

#include "app/uImageView.h"
#include "app/uKeyTable.h"
#include "app/uLibraryResults.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "app/uSrtPanel.h"
#include "export/uAnkiConnect.h"
#include "export/uClip.h"
#include "export/uDeckExport.h"
#include "library/uLibrarySearch.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"
#include "settings/uSettingsFile.h"
#include "subtitles/uSubtitleFile.h"
#include "units/uHnsTime.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>

#include <algorithm>

namespace {

// More lines than this show a progress dialog with Cancel.
constexpr size_t QuietExportLines = 3;
// How long the menu waits for the flash-card program's add-on to answer.
constexpr int AddOnProbeMs = 300;

// The deck file the exports write to: the set DeckPath, or DefaultDeckPath() while DeckPath is
// empty.
QString DeckFile() { return DeckPath.isEmpty() ? DefaultDeckPath() : DeckPath; }

}  // namespace

// Sets up the lines panel so that several rows can be picked at once and a right-click opens
// ShowLinesMenu under the pointer.
void TFrmMain::BuildExport() {
  QListView* view = LinesPanel->View();
  // Several rows may be picked (Shift, Ctrl) to export them together.
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // For an item view the requested point is in viewport coordinates, so it is mapped through
  // viewport() before mapToGlobal; mapping through the view itself would shift the menu by its
  // frame.
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& AAt) { ShowLinesMenu(view->viewport()->mapToGlobal(AAt)); });
}

// Builds a fresh menu on each request. The add-on probe decides both the verb and where the two
// deck entries send.
void TFrmMain::ShowLinesMenu(const QPoint& AGlobal) {
  QMenu menu(this);
  // Asked each time: the flash-card program may have started or quit. A
  // local port refuses at once; a listener that does not answer costs at
  // most the short wait.
  isDeckAddOn = TAnkiConnect(AnkiConnectPort, AddOnProbeMs).isAvailable();
  const QString verb = isDeckAddOn ? QStringLiteral("Send") : QStringLiteral("Export");
  const bool hasSelection = LinesPanel->View()->selectionModel()->hasSelection();
  const auto target = isDeckAddOn ? TDeckExportOptions::TTarget::AddOn : TDeckExportOptions::TTarget::File;
  // Each lambda captures target by value, so a click sends where the menu's label said, whatever
  // isDeckAddOn becomes afterwards.
  QAction* selected = menu.addAction(QStringLiteral("%1 to deck").arg(verb), this,
                                     [this, target] { ExportSelectedRows(target); });
  // Shows the key table's first key for the action; value(0) gives an empty sequence when the
  // entry has no keys, and then no key is shown.
  selected->setShortcut(KeyEntry(TKeyAction::ExportLine).Keys.value(0));
  selected->setEnabled(hasSelection);
  // In the library view any hit counts as a match. In the video's own view, matches count only
  // while the model is filtered and SrtMatches holds entries, so an unfiltered list offers no "all
  // matches".
  const bool hasMatches = LinesPanel->isLibraryShown() ? LinesPanel->Library()->HitCount() > 0
                                                       : LinesPanel->Model()->isFiltered() && !SrtMatches.empty();
  QAction* all = menu.addAction(QStringLiteral("%1 all matches to deck").arg(verb), this,
                                [this, target] { ExportAllMatches(target); });
  all->setShortcut(KeyEntry(TKeyAction::ExportMatches).Keys.value(0));
  all->setEnabled(hasMatches);
  menu.addSeparator();
  QAction* clips = menu.addAction(QStringLiteral("Save as video clips..."), this, [this] { AskSaveClips(); });
  clips->setShortcut(KeyEntry(TKeyAction::SaveClips).Keys.value(0));
  clips->setEnabled(hasSelection);
  QAction* supercut = menu.addAction(QStringLiteral("Save all matches as a supercut..."), this, [this] { AskSaveSupercut(); });
  supercut->setShortcut(KeyEntry(TKeyAction::SaveSupercut).Keys.value(0));
  supercut->setEnabled(hasMatches);
  // exec blocks until the menu closes; the menu lives on the stack, so its actions end with this
  // call.
  menu.exec(AGlobal);
}

// Builds one export line from subtitle entry AEntry of the open video. SrtLists is indexed without
// a check, so callers must pass an index inside it.
TExportLine TFrmMain::ExportLineOf(int32_t AEntry) const {
  const TSrtList& entry = SrtLists[size_t(AEntry)];
  TExportLine line;
  line.Video = FVideoFile;
  line.StartMs = int64_t(entry.Time0);
  line.EndMs = int64_t(entry.Time1);
  line.Text = EntryText(entry.SubStr);
  // The second subtitles' line paired with it, row for row.
  if (size_t(AEntry) < FSrt2Aligned.size()) line.Translation = EntryText(FSrt2Aligned[size_t(AEntry)].SubStr);
  // The line on screen gets the frame on screen; another its prepared first
  // frame when the player made it, else the export grabs it.
  if (AEntry == lbSrt->Entry() && !Image->Bitmap().isNull())
    line.Picture = Image->Bitmap();
  else if (MfPlayer)
    line.Picture = MfPlayer->PreparedFrame(MsToHns(entry.Time0));
  // Translation stays empty when the aligned second subtitles are shorter than AEntry; Picture
  // stays null when the line is not on screen and there is no player.
  return line;
}

// Turns the panel's selected rows into export lines, top row first. Library rows carry their own
// file, times and text; video rows go through ExportLineOf. Rows that map to nothing are skipped,
// so the result can be shorter than the selection, or empty.
std::vector<TExportLine> TFrmMain::SelectedRowLines() const {
  std::vector<TExportLine> lines;
  QModelIndexList rows = LinesPanel->View()->selectionModel()->selectedRows();
  // The selection model gives no row order to rely on, so the rows are sorted to keep the export
  // in panel order.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& row : rows) {
    if (LinesPanel->isLibraryShown()) {
      // A null hit is skipped. Library lines get no translation and no picture (the two empty
      // members), and the stored file name is decoded with QFile::decodeName.
      if (const TLibraryHit* hit = LinesPanel->Library()->HitAt(row.row()))
        lines.push_back({QFile::decodeName(hit->File), hit->StartMs, hit->EndMs, hit->Text, {}, {}});
    } else if (const int32_t entry = LinesPanel->Model()->EntryAt(row.row());
               entry >= 0 && size_t(entry) < SrtLists.size() && !FVideoFile.isEmpty()) {
      // Video rows need an in-range entry and an open video; an EntryAt result below zero is
      // dropped.
      lines.push_back(ExportLineOf(entry));
    }
  }
  return lines;
}

// Picks what the export key and "Save as video clips" act on. A multi-row selection, or any
// selection in the library view, goes through SelectedRowLines. Otherwise it is a single line: the
// entry shown under the picture, else the model's current entry, else the first selected row. For
// example, with no line shown and nothing current but row 4 selected, the line is EntryAt(4).
std::vector<TExportLine> TFrmMain::CurrentLines() const {
  if (LinesPanel->View()->selectionModel()->selectedRows().size() > 1 || LinesPanel->isLibraryShown())
    return SelectedRowLines();
  int32_t entry = lbSrt->Entry() != NoSrtEntry ? lbSrt->Entry() : LinesPanel->Model()->CurrentEntry();
  if (entry == NoSrtEntry) {
    const QModelIndexList rows = LinesPanel->View()->selectionModel()->selectedRows();
    entry = rows.isEmpty() ? -1 : LinesPanel->Model()->EntryAt(rows.front().row());
  }
  // An empty result means there is nothing to export; the callers say so themselves.
  if (FVideoFile.isEmpty() || entry < 0 || size_t(entry) >= SrtLists.size()) return {};
  return {ExportLineOf(entry)};
}

// Library view: every hit row, in row order. Video view: each in-range entry of SrtMatches, but
// only while the model is filtered and a video is open. Any other state gives an empty list.
std::vector<TExportLine> TFrmMain::MatchLines() const {
  std::vector<TExportLine> lines;
  if (LinesPanel->isLibraryShown()) {
    TLibraryResults* results = LinesPanel->Library();
    for (int row = 0; row < results->rowCount(); ++row)
      if (const TLibraryHit* hit = results->HitAt(row))
        lines.push_back({QFile::decodeName(hit->File), hit->StartMs, hit->EndMs, hit->Text, {}, {}});
  } else if (LinesPanel->Model()->isFiltered() && !FVideoFile.isEmpty()) {
    for (const int32_t entry : SrtMatches)
      if (entry >= 0 && size_t(entry) < SrtLists.size()) lines.push_back(ExportLineOf(entry));
  }
  return lines;
}

// Menu path: only the selected rows, sent to the target the menu named.
void TFrmMain::ExportSelectedRows(TDeckExportOptions::TTarget ATarget) { ExportToDeck(SelectedRowLines(), ATarget); }

void TFrmMain::ExportCurrentLines() {
  std::vector<TExportLine> lines = CurrentLines();
  if (lines.empty()) {
    SayBriefly(QStringLiteral("No line to export: play a video with subtitles, or pick lines in the panel."));
    return;
  }
  // Key path: AddOnOrFile lets the job choose, and DeckExportChanged learns the choice from
  // result.isAddOn.
  ExportToDeck(std::move(lines), TDeckExportOptions::TTarget::AddOnOrFile);
}

void TFrmMain::ExportAllMatches(TDeckExportOptions::TTarget ATarget) { ExportToDeck(MatchLines(), ATarget); }

// Starts a deck job unless there is nothing to send or another export is unfinished; each of these
// cases is reported to the user and starts nothing.
void TFrmMain::ExportToDeck(std::vector<TExportLine> ALines, TDeckExportOptions::TTarget ATarget) {
  if (ALines.empty()) {
    SayBriefly(QStringLiteral("No lines to export."));
    return;
  }
  if (isExportRunning()) return;
  TDeckExportOptions options;
  options.DeckPath = DeckFile();
  options.PaddingMs = DeckPaddingMs;
  // The menu sends where it said it would; the key wherever can take it.
  options.Target = ATarget;
  // Counted before ALines is moved into the job; after the move ALines must not be read.
  const size_t count = ALines.size();
  // The old job is released before the new one is built, so two deck jobs never exist at once.
  FDeckJob.reset();
  // The job receives this window and the name of DeckExportChanged, which reads the job's state
  // each time it is called.
  FDeckJob = std::make_unique<TDeckExportJob>(std::move(ALines), options, this, "DeckExportChanged");
  ShowExportProgress(count, QStringLiteral("Cutting %1 lines for %2…").arg(count).arg(QFileInfo(options.DeckPath).fileName()));
  // Up to QuietExportLines lines get no dialog, because ShowExportProgress returns early, so a
  // brief message stands in: 3 lines show the message, 4 show the dialog.
  if (count <= QuietExportLines) SayBriefly(QStringLiteral("Exporting to the deck…"));
}

// True while either job exists and is unfinished; a job that was reset or never made counts as
// idle.
bool TFrmMain::isExporting() const {
  return (FDeckJob && !FDeckJob->State().isFinished) || (FClipJob && !FClipJob->State().isFinished);
}

// Same test as isExporting, but it also tells the user; every new deck or clip job passes through
// it, so only one export runs at a time.
bool TFrmMain::isExportRunning() {
  // One at a time: the cuts share the two cores.
  const bool isRunning = isExporting();
  if (isRunning) SayBriefly(QStringLiteral("An export is still running."));
  return isRunning;
}

// One dialog, made on first need and shared by the deck and clip jobs. Each new job re-labels it
// and sets its range to 0..ACount.
void TFrmMain::ShowExportProgress(size_t ACount, const QString& AText) {
  if (ACount <= QuietExportLines) return;
  if (!FExportProgress) {
    FExportProgress = new QProgressDialog(this);
    FExportProgress->setWindowTitle(QStringLiteral("Export"));
    // With auto-reset and auto-close off, reaching the maximum neither resets nor hides the
    // dialog; the changed handlers reset it when the job finishes.
    FExportProgress->setAutoReset(false);
    FExportProgress->setAutoClose(false);
    // The dialog appears only once the work looks like lasting more than half a second, so quick
    // jobs never flash it.
    FExportProgress->setMinimumDuration(500);
    // Cancel asks each existing job to stop. The outcome still arrives through the changed
    // handlers.
    connect(FExportProgress, &QProgressDialog::canceled, this, [this] {
      if (FDeckJob) FDeckJob->Cancel();
      if (FClipJob) FClipJob->Cancel();
    });
  }
  FExportProgress->setLabelText(AText);
  FExportProgress->setRange(0, int(ACount));
  FExportProgress->setValue(0);
}

// Called as the deck job changes: it moves the bar and, once the job has finished, reports what
// was written.
void TFrmMain::DeckExportChanged() {
  if (!FDeckJob) return;
  const TDeckExportJob::TState state = FDeckJob->State();
  // The bar moves only if the dialog's range is this job's (maximum equals Total) and it was not
  // cancelled. It is held at Total - 1, so it never reads full before the result: Total 10, Done
  // 10 shows 9.
  if (FExportProgress && FExportProgress->maximum() == state.Total && !FExportProgress->wasCanceled())
    FExportProgress->setValue(std::min(state.Done, state.Total - 1));
  if (!state.isFinished) return;
  // reset hides the dialog and clears its cancelled state for the next export.
  if (FExportProgress) FExportProgress->reset();
  const TDeckExportResult& result = state.Result;
  // Keeps where this export actually went, as reported by the job.
  isDeckAddOn = result.isAddOn;
  const QString where = result.isAddOn ? QStringLiteral("the flash-card program")
                                       : QDir::toNativeSeparators(DeckFile());
  // Nothing written: a cancel with no error is only a brief note; any error is shown.
  if (result.Written == 0) {
    if (result.isCancelled && result.Error.isEmpty())
      SayBriefly(QStringLiteral("Export cancelled; nothing was written."));
    else
      ShowError(QStringLiteral("The lines could not be exported to %1: %2").arg(where, result.Error));
    return;
  }
  // For example, 5 written, 2 failed, then cancelled gives "5 cards added to … (cancelled: the
  // rest were not); 2 lines failed: …".
  QString text = result.Written == 1 ? QStringLiteral("1 card added to %1").arg(where)
                                     : QStringLiteral("%1 cards added to %2").arg(result.Written).arg(where);
  if (result.isCancelled) text += QStringLiteral(" (cancelled: the rest were not)");
  if (result.Failed > 0) text += QStringLiteral("; %1 lines failed: %2").arg(result.Failed).arg(result.Error);
  SayBriefly(text);
}

// Starting folder for the clip and supercut dialogs.
QString TFrmMain::ClipFolder() const {
  // Where the last clips went, else the videos folder.
  if (FClipWhere.isEmpty()) return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // FClipWhere holds a folder after clips and a file after a supercut; isSupercutJob tells which,
  // so for a supercut the file's folder is used.
  return isSupercutJob ? QFileInfo(FClipWhere).absolutePath() : FClipWhere;
}

// Checks for a line before asking for a folder, so the dialog never opens for nothing.
void TFrmMain::AskSaveClips() {
  if (CurrentLines().empty()) {
    SayBriefly(QStringLiteral("No line to save: play a video with subtitles, or pick lines in the panel."));
    return;
  }
  const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Save the clips in"), ClipFolder());
  // A cancelled dialog returns an empty string, and nothing starts.
  if (!dir.isEmpty()) SaveClipsTo(dir);
}

void TFrmMain::AskSaveSupercut() {
  // Checks for matches before the dialog, as AskSaveClips does.
  if (MatchLines().empty()) {
    SayBriefly(QStringLiteral("No matches to string together: search first."));
    return;
  }
  // The dialog asks before it replaces a file.
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save the supercut as"),
                                                    QDir(ClipFolder()).filePath(QStringLiteral("Supercut.mp4")),
                                                    QStringLiteral("MP4 video (*.mp4)"));
  if (!file.isEmpty()) SaveSupercutAs(file);
}

namespace {

// Keeps only each line's video and times; text, translation and picture are not used for clips.
std::vector<TClipLine> ClipLinesOf(const std::vector<TExportLine>& ALines) {
  std::vector<TClipLine> clips;
  for (const TExportLine& line : ALines) clips.push_back({line.Video, line.StartMs, line.EndMs});
  return clips;
}

}  // namespace

// Cuts one clip per current line into ADir on the job's thread.
void TFrmMain::SaveClipsTo(const QString& ADir) {
  const std::vector<TClipLine> lines = ClipLinesOf(CurrentLines());
  // The lines are gathered again here, and the one-at-a-time rule is checked before anything is
  // recorded.
  if (lines.empty() || isExportRunning()) return;
  // Recorded before the job starts, so ClipExportChanged and ClipFolder see this export's place
  // and kind.
  FClipWhere = ADir;
  isSupercutJob = false;
  // Clips use the same padding as deck cards.
  const int64_t padMs = DeckPaddingMs;
  FClipJob.reset();
  FClipJob = std::make_unique<TExportJob<TClipJobResult>>(
      int(lines.size()),
      [lines, dir = ADir, padMs](const std::atomic<bool>& cancel, const std::function<void(int)>& onDone) {
        QStringList written;
        TClipJobResult result;
        result.Error = ExportClips(lines, dir, padMs, [&](int done, int) { onDone(done); }, &cancel, &written);
        result.Written = int(written.size());
        return result;
      },
      this, "ClipExportChanged");
  ShowExportProgress(lines.size(), QStringLiteral("Cutting %1 clips…").arg(lines.size()));
  SayBriefly(QStringLiteral("Cutting clips…"));
}

// Joins every match into one file, AFile, on the job's thread.
void TFrmMain::SaveSupercutAs(const QString& AFile) {
  const std::vector<TClipLine> lines = ClipLinesOf(MatchLines());
  if (lines.empty() || isExportRunning()) return;
  FClipWhere = AFile;
  isSupercutJob = true;
  const TClipSettings settings{DeckPaddingMs, 0};
  FClipJob.reset();
  FClipJob = std::make_unique<TExportJob<TClipJobResult>>(
      int(lines.size()),
      [lines, file = AFile, settings](const std::atomic<bool>& cancel, const std::function<void(int)>& onDone) {
        TClipJobResult result;
        result.Error = MakeSupercut(lines, file, settings, [&](int done, int) { onDone(done); }, &cancel);
        // One file or none: Written is 1 only when MakeSupercut returns no error.
        result.Written = result.Error.isEmpty() ? 1 : 0;
        return result;
      },
      this, "ClipExportChanged");
  ShowExportProgress(lines.size(), QStringLiteral("Cutting %1 lines into %2…").arg(lines.size()).arg(QFileInfo(AFile).fileName()));
  SayBriefly(QStringLiteral("Cutting the supercut…"));
}

// Same steps as DeckExportChanged, for the clip and supercut jobs.
void TFrmMain::ClipExportChanged() {
  if (!FClipJob) return;
  const TExportJob<TClipJobResult>::TState state = FClipJob->State();
  if (FExportProgress && FExportProgress->maximum() == state.Total && !FExportProgress->wasCanceled())
    FExportProgress->setValue(std::min(state.Done, state.Total - 1));
  if (!state.isFinished) return;
  if (FExportProgress) FExportProgress->reset();
  const TClipJobResult& result = state.Result;
  const QString where = QDir::toNativeSeparators(FClipWhere);
  if (result.Written == 0) {
    // Here a cancel is taken from the job itself, since TClipJobResult carries no cancel flag.
    if (FClipJob->isCancelled())
      SayBriefly(QStringLiteral("Cancelled; nothing was written."));
    else
      ShowError(QStringLiteral("The lines could not be saved as video to %1: %2").arg(where, result.Error));
    return;
  }
  QString text = QStringLiteral("%1 written to %2")
                     .arg(isSupercutJob ? QStringLiteral("The supercut") : QStringLiteral("%1 clips").arg(result.Written),
                          where);
  // Files were written yet an error came after them; both are reported.
  if (!result.Error.isEmpty()) text += QStringLiteral("; then: %1").arg(result.Error);
  SayBriefly(text);
}

// Releases both jobs; from then on isExporting is false and both changed handlers return at once.
void TFrmMain::StopDeckExport() {
  FDeckJob.reset();
  FClipJob.reset();
}
