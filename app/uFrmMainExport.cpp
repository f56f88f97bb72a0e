// Lines to a flash-card deck: the key, the lines panel's menu, and the
// export's progress. The cutting and writing run on the export's threads.
#include "app/uFrmMain.h"

#include "app/uImageView.h"
#include "app/uKeyTable.h"
#include "app/uLibraryResults.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "app/uSrtPanel.h"
#include "export/uAnkiConnect.h"
#include "export/uDeckExport.h"
#include "library/uLibrarySearch.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"
#include "settings/uSettingsFile.h"
#include "subtitles/uSubtitleFile.h"
#include "units/uHnsTime.h"

#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QProgressDialog>

#include <algorithm>

namespace {

// More lines than this show a progress dialog with Cancel.
constexpr size_t QuietExportLines = 3;
// How long the menu waits for the flash-card program's add-on to answer.
constexpr int AddOnProbeMs = 300;

QString DeckFile() { return DeckPath.isEmpty() ? DefaultDeckPath() : DeckPath; }

}  // namespace

void TFrmMain::BuildExport() {
  QListView* view = LinesPanel->View();
  // Several rows may be picked (Shift, Ctrl) to export them together.
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& AAt) { ShowLinesMenu(view->viewport()->mapToGlobal(AAt)); });
}

void TFrmMain::ShowLinesMenu(const QPoint& AGlobal) {
  QMenu menu(this);
  // Asked each time: the flash-card program may have started or quit. A
  // local port refuses at once; a listener that does not answer costs at
  // most the short wait.
  isDeckAddOn = TAnkiConnect(AnkiConnectPort, AddOnProbeMs).isAvailable();
  const QString verb = isDeckAddOn ? QStringLiteral("Send") : QStringLiteral("Export");
  const bool hasSelection = LinesPanel->View()->selectionModel()->hasSelection();
  const auto target = isDeckAddOn ? TDeckExportOptions::TTarget::AddOn : TDeckExportOptions::TTarget::File;
  QAction* selected = menu.addAction(QStringLiteral("%1 to deck").arg(verb), this,
                                     [this, target] { ExportSelectedRows(target); });
  selected->setShortcut(KeyEntry(TKeyAction::ExportLine).Keys.value(0));
  selected->setEnabled(hasSelection);
  const bool hasMatches = LinesPanel->isLibraryShown() ? LinesPanel->Library()->HitCount() > 0
                                                       : LinesPanel->Model()->isFiltered() && !SrtMatches.empty();
  QAction* all = menu.addAction(QStringLiteral("%1 all matches to deck").arg(verb), this,
                                [this, target] { ExportAllMatches(target); });
  all->setShortcut(KeyEntry(TKeyAction::ExportMatches).Keys.value(0));
  all->setEnabled(hasMatches);
  menu.exec(AGlobal);
}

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
  return line;
}

void TFrmMain::ExportSelectedRows(TDeckExportOptions::TTarget ATarget) {
  std::vector<TExportLine> lines;
  QModelIndexList rows = LinesPanel->View()->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& row : rows) {
    if (LinesPanel->isLibraryShown()) {
      if (const TLibraryHit* hit = LinesPanel->Library()->HitAt(row.row()))
        lines.push_back({QFile::decodeName(hit->File), hit->StartMs, hit->EndMs, hit->Text, {}, {}});
    } else if (const int32_t entry = LinesPanel->Model()->EntryAt(row.row());
               entry >= 0 && size_t(entry) < SrtLists.size() && !FVideoFile.isEmpty()) {
      lines.push_back(ExportLineOf(entry));
    }
  }
  ExportToDeck(std::move(lines), ATarget);
}

void TFrmMain::ExportCurrentLines() {
  if (LinesPanel->View()->selectionModel()->selectedRows().size() > 1 || LinesPanel->isLibraryShown()) {
    ExportSelectedRows(TDeckExportOptions::TTarget::AddOnOrFile);
    return;
  }
  int32_t entry = lbSrt->Entry() != NoSrtEntry ? lbSrt->Entry() : LinesPanel->Model()->CurrentEntry();
  if (entry == NoSrtEntry) {
    const QModelIndexList rows = LinesPanel->View()->selectionModel()->selectedRows();
    entry = rows.isEmpty() ? -1 : LinesPanel->Model()->EntryAt(rows.front().row());
  }
  if (FVideoFile.isEmpty() || entry < 0 || size_t(entry) >= SrtLists.size()) {
    SayBriefly(QStringLiteral("No line to export: play a video with subtitles, or pick lines in the panel."));
    return;
  }
  ExportToDeck({ExportLineOf(entry)}, TDeckExportOptions::TTarget::AddOnOrFile);
}

void TFrmMain::ExportAllMatches(TDeckExportOptions::TTarget ATarget) {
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
  ExportToDeck(std::move(lines), ATarget);
}

void TFrmMain::ExportToDeck(std::vector<TExportLine> ALines, TDeckExportOptions::TTarget ATarget) {
  if (ALines.empty()) {
    SayBriefly(QStringLiteral("No lines to export."));
    return;
  }
  if (FDeckJob && !FDeckJob->State().isFinished) {
    SayBriefly(QStringLiteral("An export is still running."));
    return;
  }
  TDeckExportOptions options;
  options.DeckPath = DeckFile();
  options.PaddingMs = DeckPaddingMs;
  // The menu sends where it said it would; the key wherever can take it.
  options.Target = ATarget;
  const size_t count = ALines.size();
  FDeckJob.reset();
  FDeckJob = std::make_unique<TDeckExportJob>(std::move(ALines), options, this, "DeckExportChanged");
  if (count > QuietExportLines) {
    if (!FDeckProgress) {
      FDeckProgress = new QProgressDialog(this);
      FDeckProgress->setWindowTitle(QStringLiteral("Export to deck"));
      FDeckProgress->setAutoReset(false);
      FDeckProgress->setAutoClose(false);
      FDeckProgress->setMinimumDuration(500);
      connect(FDeckProgress, &QProgressDialog::canceled, this, [this] {
        if (FDeckJob) FDeckJob->Cancel();
      });
    }
    FDeckProgress->setLabelText(QStringLiteral("Cutting %1 lines for %2…").arg(count).arg(QFileInfo(options.DeckPath).fileName()));
    FDeckProgress->setRange(0, int(count));
    FDeckProgress->setValue(0);
  } else {
    SayBriefly(QStringLiteral("Exporting to the deck…"));
  }
}

void TFrmMain::DeckExportChanged() {
  if (!FDeckJob) return;
  const TDeckExportJob::TState state = FDeckJob->State();
  if (FDeckProgress && FDeckProgress->maximum() == state.Total && !FDeckProgress->wasCanceled())
    FDeckProgress->setValue(std::min(state.Done, state.Total - 1));
  if (!state.isFinished) return;
  if (FDeckProgress) FDeckProgress->reset();
  const TDeckExportResult& result = state.Result;
  isDeckAddOn = result.isAddOn;
  const QString where = result.isAddOn ? QStringLiteral("the flash-card program")
                                       : QDir::toNativeSeparators(DeckFile());
  if (result.Written == 0) {
    if (result.isCancelled && result.Error.isEmpty())
      SayBriefly(QStringLiteral("Export cancelled; nothing was written."));
    else
      ShowError(QStringLiteral("The lines could not be exported to %1: %2").arg(where, result.Error));
    return;
  }
  QString text = result.Written == 1 ? QStringLiteral("1 card added to %1").arg(where)
                                     : QStringLiteral("%1 cards added to %2").arg(result.Written).arg(where);
  if (result.isCancelled) text += QStringLiteral(" (cancelled: the rest were not)");
  if (result.Failed > 0) text += QStringLiteral("; %1 lines failed: %2").arg(result.Failed).arg(result.Error);
  SayBriefly(text);
}

void TFrmMain::StopDeckExport() {
  FDeckJob.reset();
}
