// The library in the window: the search box's scope switch, the library's
// hits in the lines panel, opening a hit, the folders dialog and the
// indexing in the background.
#include "app/uFrmMain.h"

#include "app/uKeyTable.h"
#include "app/uDlgLibrary.h"
#include "app/uLibraryResults.h"
#include "app/uLinesPanel.h"
#include "app/uSrtEdit.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtn.h"
#include "library/uLibraryDb.h"
#include "library/uLibraryIndexThread.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibraryQueryThread.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uSrtSearch.h"
#include "units/uNativePath.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {

// Books on a shelf, the last one leaning.
constexpr char IconLibrary[] =
    "M0.04,0.08 L0.24,0.08 L0.24,0.92 L0.04,0.92 Z M0.3,0.18 L0.5,0.18 L0.5,0.92 L0.3,0.92 Z "
    "M0.56,0.2 L0.74,0.14 L0.97,0.86 L0.79,0.92 Z";

}  // namespace

void TFrmMain::BuildLibrary() {
  BtScope = new TFMXBtn(LayoutB);
  BtScope->setObjectName(QStringLiteral("BtScope"));
  BtScope->SetSize(25, 25);
  BtScope->SetSvgData(QString::fromLatin1(IconLibrary));
  connect(BtScope, &TFMXBtn::Execute, this, [this] {
    SetLibraryScope(!isLibraryScope);
    EdSrt->setFocus(Qt::OtherFocusReason);
  });
  // Right-click (or the menu key) offers the folders.
  BtScope->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(BtScope, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Library folders..."), this, &TFrmMain::ShowLibraryFolders);
    menu.exec(BtScope->mapToGlobal(APos));
  });

  lbLibrary = new QLabel(LayoutB);
  lbLibrary->setObjectName(QStringLiteral("lbLibrary"));
  lbLibrary->setMaximumWidth(240);
  lbLibrary->hide();
  LibrarySayTimer = new QTimer(this);
  LibrarySayTimer->setSingleShot(true);
  connect(LibrarySayTimer, &QTimer::timeout, this, [this] {
    if (!LibraryIndex->isRunning() && !isLibraryUnavailable) lbLibrary->hide();
  });
  if (auto* row = qobject_cast<QBoxLayout*>(LayoutB->layout())) {
    row->insertWidget(row->indexOf(EdSrt), BtScope);
    row->insertSpacing(row->indexOf(EdSrt), 5);
    row->insertWidget(row->indexOf(lbMatches) + 1, lbLibrary);
  }

  connect(EdSrt, &QLineEdit::textEdited, this, &TFrmMain::LibrarySearchEdited);
  // A video's heading shown before its count is known asks for it.
  connect(LinesPanel->Library(), &TLibraryResults::CountWanted, this, [this](const QByteArray& AFile) {
    if (FLibraryQuery && isLibraryScope) FLibraryQuery->AskCount(FLibraryQueryNo, AFile);
  });
  connect(EdSrt, &TSrtEdit::StepPressed, this, &TFrmMain::LibraryStep);
  connect(LinesPanel, &TLinesPanel::LibraryRowActivated, this, &TFrmMain::OpenLibraryRow);

  LibraryIndex = new TLibraryIndexThread(DefaultLibraryPath(), this);
  connect(LibraryIndex, &TLibraryIndexThread::Progress, this,
          [this](qint64 ADone, qint64 ATotal, const QString& AFolder) {
            if (isLibraryUnavailable) return;
            LibrarySayTimer->stop();
            SayLibrary(QStringLiteral("Indexing %1 / %2  %3").arg(ADone).arg(ATotal).arg(QFileInfo(AFolder).fileName()),
                       false, 0);
            lbLibrary->setToolTip(FLibraryNote + QStringLiteral("Library: indexing the videos of %1")
                                                     .arg(QDir::toNativeSeparators(AFolder)));
          });
  connect(LibraryIndex, &TLibraryIndexThread::Finished, this,
          [this](qint64 ARead, qint64 ARemoved, const QStringList& AProblems, bool AisCancelled) {
            if (isLibraryUnavailable || AisCancelled) return;
            if (!AProblems.isEmpty()) {
              SayLibrary(QStringLiteral("Library: %1 skipped").arg(AProblems.size()), true, 8000);
              lbLibrary->setToolTip(FLibraryNote + AProblems.mid(0, 20).join(u'\n'));
            } else if (!FLibraryNote.isEmpty()) {
              SayLibrary(QStringLiteral("Library rebuilt"), true, 8000);
              lbLibrary->setToolTip(FLibraryNote.trimmed());
            } else {
              SayLibrary(QStringLiteral("Library up to date"), false, 3000);
            }
            FLibraryNote.clear();
            // What was read may be found now.
            if (isLibraryScope && (ARead > 0 || ARemoved > 0)) LibrarySearchEdited(EdSrt->text());
          });
  connect(LibraryIndex, &TLibraryIndexThread::Failed, this, &TFrmMain::LibraryUnavailable);
  // Said with the progress until the update ends.
  connect(LibraryIndex, &TLibraryIndexThread::Rebuilt, this,
          [this](const QString& AMessage) { FLibraryNote = AMessage + u'\n'; });
  // The saved folders are brought up to date once the window is up.
  if (!LibraryFolders.isEmpty()) QTimer::singleShot(0, this, &TFrmMain::StartIndexing);
}

void TFrmMain::StopLibrary() {
  delete FLibraryQuery;
  FLibraryQuery = nullptr;
  delete LibraryIndex;
  LibraryIndex = nullptr;
  LibrarySayTimer->stop();
}

TLibraryQueryThread* TFrmMain::LibraryQuery() {
  if (!FLibraryQuery) {
    FLibraryQuery = new TLibraryQueryThread(DefaultLibraryPath(), this);
    // What a query sends replaces the hits of the one before on arrival.
    auto isCurrent = [this](quint64 ANumber) {
      if (ANumber != FLibraryQueryNo) return false;
      if (!isLibraryFresh) {
        LinesPanel->Library()->Clear();
        isLibraryFresh = true;
      }
      return true;
    };
    connect(FLibraryQuery, &TLibraryQueryThread::Videos, this,
            [this, isCurrent](quint64 ANumber, const std::vector<TLibraryVideoHits>& AVideos) {
              if (!isCurrent(ANumber)) return;
              LinesPanel->Library()->AppendVideos(AVideos);
              ShowMatchCount();
            });
    connect(FLibraryQuery, &TLibraryQueryThread::Listed, this, [this, isCurrent](quint64 ANumber) {
      if (!isCurrent(ANumber)) return;
      LinesPanel->Library()->SetListed();
      ShowMatchCount();
    });
    connect(FLibraryQuery, &TLibraryQueryThread::Counts, this,
            [this, isCurrent](quint64 ANumber, const TLibraryQueryThread::TCounts& ACounts) {
              if (!isCurrent(ANumber)) return;
              for (const auto& [file, count] : ACounts) LinesPanel->Library()->SetCount(file, count);
              ShowMatchCount();
            });
    connect(FLibraryQuery, &TLibraryQueryThread::Hits, this, &TFrmMain::LibraryHits);
    connect(FLibraryQuery, &TLibraryQueryThread::Done, this, &TFrmMain::LibraryDone);
    connect(FLibraryQuery, &TLibraryQueryThread::Failed, this, &TFrmMain::LibraryUnavailable);
    // A rebuilt database is empty until it is indexed again.
    connect(FLibraryQuery, &TLibraryQueryThread::Rebuilt, this, [this](const QString& AMessage) {
      SayLibrary(AMessage, true, 8000);
      StartIndexing();
    });
  }
  return FLibraryQuery;
}

void TFrmMain::ShowSearchPlaceholder() {
  const TKeyEntry& key = KeyEntry(isLibraryScope ? TKeyAction::SearchLibrary : TKeyAction::FindText);
  EdSrt->setPlaceholderText(QStringLiteral("%1 (%2)").arg(
      isLibraryScope ? QStringLiteral("Search the library") : QStringLiteral("Search the lines"), key.KeysText));
}

void TFrmMain::SetLibraryScope(bool AisLibrary) {
  isLibraryScope = AisLibrary;
  BtScope->SetAccent(AisLibrary);
  ShowSearchPlaceholder();
  // The hits are listed in the lines panel: it must be there to show them.
  if (AisLibrary && !isLinesPanel) SetLinesShown(true);
  LinesPanel->ShowLibrary(AisLibrary);
  if (AisLibrary) {
    LibrarySearchEdited(EdSrt->text());
  } else {
    if (FLibraryQuery) FLibraryQuery->Cancel();
    // This video's matches come back into view.
    LinesPanel->SetMatches(EdSrt->text().isEmpty() ? std::nullopt : std::optional(SrtMatches), EdSrt->text(), isRegEx);
    ShowMatchCount();
  }
}

void TFrmMain::LibrarySearchEdited(const QString& AText) {
  if (!isLibraryScope) return;
  FLibraryTotal = -1;
  auto none = [this] {
    if (FLibraryQuery) FLibraryQuery->Cancel();
    LinesPanel->Library()->Clear();
    isLibraryFresh = true;
  };
  TLibraryQuery query{AText, isRegEx, {}};
  for (const QString& folder : LibraryFolders) query.Scope << NativePathBytes(LibraryPath(folder));
  const bool isBadPattern = !LibraryQueryError(query).isEmpty();
  if (AText.isEmpty() || LibraryFolders.isEmpty() || isLibraryUnavailable || isBadPattern) {
    // A bad pattern is already said beside the box, by this video's search.
    none();
    if (!isBadPattern) ShowMatchCount();
    return;
  }
  // The hits shown stay until the new query's first ones replace them.
  FLibraryQueryNo = LibraryQuery()->Start(query);
  isLibraryFresh = false;
}

// More hits of a video, asked for on its "more" row: the row that was
// chosen moves on to the first of them.
void TFrmMain::LibraryHits(quint64 ANumber, const std::vector<TLibraryHit>& AHits) {
  if (ANumber != FLibraryQueryNo || !isLibraryFresh || AHits.empty()) return;
  TLibraryResults* results = LinesPanel->Library();
  const int row = LinesPanel->LibraryRow();
  const bool isOnMore = results->isMoreRow(row) && results->FileAt(row) == AHits.front().File;
  results->AppendHits(AHits);
  if (isOnMore) LinesPanel->SetLibraryRow(row);
  ShowMatchCount();
}

void TFrmMain::LibraryDone(quint64 ANumber, qint64 ATotal, bool AisAtLeast) {
  if (ANumber != FLibraryQueryNo) return;
  if (!isLibraryFresh) {
    LinesPanel->Library()->Clear();
    isLibraryFresh = true;
  }
  FLibraryTotal = ATotal;
  isLibraryTotalAtLeast = AisAtLeast;
  ShowMatchCount();
}

QString TFrmMain::LibraryCountText() const {
  if (isLibraryUnavailable) return QStringLiteral("library unavailable");
  if (LibraryFolders.isEmpty()) return QStringLiteral("no library folders (Ctrl+Shift+L)");
  const TLibraryResults* results = LinesPanel->Library();
  if (EdSrt->text().isEmpty() || !results->isAllListed()) return {};
  const int videos = results->VideoCount();
  const QString noun = videos == 1 ? QStringLiteral("video") : QStringLiteral("videos");
  // Exact once every hit was counted (all at once, or video by video as
  // they are shown); until then as many as are known, and said so.
  const bool isExact = results->isTotalExact() || (FLibraryTotal >= 0 && !isLibraryTotalAtLeast);
  const qint64 total = isExact && !results->isTotalExact() ? FLibraryTotal : std::max(results->KnownTotal(), FLibraryTotal);
  return (isExact ? QStringLiteral("%1 in %2 %3") : QStringLiteral("at least %1 in %2 %3"))
      .arg(QString::number(total), QString::number(videos), noun);
}

void TFrmMain::LibraryStep(int ADirection) {
  if (!isLibraryScope) return;
  const int row = LinesPanel->LibraryRow();
  LinesPanel->SetLibraryRow(LinesPanel->Library()->StepHit(row < 0 ? -1 : row, row < 0 ? 1 : ADirection));
}

void TFrmMain::SearchBoxEnter() {
  if (!isLibraryScope) {
    FindMatches(EdSrt->text());
    return;
  }
  const int row = LinesPanel->LibraryRow();
  OpenLibraryRow(row >= 0 ? row : LinesPanel->Library()->StepHit(-1, 1));
}

void TFrmMain::OpenLibraryRow(int ARow) {
  TLibraryResults* results = LinesPanel->Library();
  // A video's "more" row lists its next hits.
  if (results->isMoreRow(ARow)) {
    LinesPanel->SetLibraryRow(ARow);
    if (FLibraryQuery && results->TakeMoreAsk(ARow))
      FLibraryQuery->AskMore(FLibraryQueryNo, results->FileAt(ARow), results->ListedAt(ARow));
    return;
  }
  const TLibraryHit* found = results->HitAt(ARow);
  if (!found) return;
  const int64_t start = found->StartMs;
  LinesPanel->SetLibraryRow(ARow);
  if (FVideoFile.isEmpty() || FLibraryAlias.Real(LibraryPath(FVideoFile)) != found->File) {
    // A name that is not text is opened through a link named as it is shown.
    OpenVideoFile(FLibraryAlias.For(found->File));
    if (!MfPlayer) return;
  }
  FLibraryMatchMs = start;
  SelectLibraryMatch();
  // Should the subtitles have changed since they were indexed, the time still holds.
  FLibraryJump = MsToHns(uint64_t(start));
  LibraryJumpWhenReady();
  ShowMatchCount();
}

void TFrmMain::SelectLibraryMatch() {
  if (!FLibraryMatchMs) return;
  // The hit is one of this video's matches of the same query: F3 goes on from it.
  for (size_t i = 0; i < SrtMatches.size(); ++i) {
    const int32_t entry = SrtMatches[i];
    if (entry >= 0 && size_t(entry) < SrtLists.size() && int64_t(SrtLists[size_t(entry)].Time0) == *FLibraryMatchMs) {
      SrtMatchIndex = int32_t(i);
      FLibraryMatchMs.reset();
      ShowMatchCount();
      return;
    }
  }
}

void TFrmMain::LibraryJumpWhenReady() {
  if (!FLibraryJump || !MfPlayer) return;
  // A video just opened takes no seek until it stands at its first frame.
  const TPlayerState state = MfPlayer->State();
  if (state != TPlayerState::Paused && state != TPlayerState::Started) return;
  const uint64_t target = *FLibraryJump;
  FLibraryJump.reset();
  CancelWheelSeek();
  MfPlayer->SetNewPosition(target);
  PrepareJumpFrames(target);
}

void TFrmMain::ShowLibraryFolders() {
  TDlgLibrary dialog(LibraryFolders, this);
  if (dialog.exec() != QDialog::Accepted || dialog.Folders() == LibraryFolders) return;
  LibraryFolders = dialog.Folders();
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    ShowError(QString::fromLocal8Bit(e.what()));
  }
  StartIndexing();
  LibrarySearchEdited(EdSrt->text());
}

void TFrmMain::StartIndexing() {
  if (isLibraryUnavailable) return;
  if (LibraryFolders.isEmpty()) {
    LibraryIndex->Stop();
    lbLibrary->hide();
    return;
  }
  LibraryIndex->Start(LibraryFolders);
}

void TFrmMain::LibraryUnavailable(const QString& AReason) {
  if (isLibraryUnavailable) return;  // said once
  isLibraryUnavailable = true;
  SayLibrary(QStringLiteral("Library unavailable"), true, 0);
  lbLibrary->setToolTip(QStringLiteral("The library cannot be used: %1\nSingle videos still open and search as before.")
                            .arg(AReason));
  LinesPanel->Library()->Clear();
  ShowMatchCount();
}

void TFrmMain::SayLibrary(const QString& AText, bool AisProblem, int AShowMs) {
  QPalette pal = lbLibrary->palette();
  pal.setColor(QPalette::WindowText, AisProblem ? QColor(0xE0, 0x40, 0x40) : QColor::fromRgba(ForeColor2));
  lbLibrary->setPalette(pal);
  lbLibrary->setText(lbLibrary->fontMetrics().elidedText(AText, Qt::ElideRight, lbLibrary->maximumWidth()));
  lbLibrary->setToolTip(AText);
  lbLibrary->show();
  if (AShowMs > 0) LibrarySayTimer->start(AShowMs);
}
