// The lines panel beside the picture, the match count beside the search box,
// the helps of an empty window and the desktop's media controls.
#include "app/uFrmMain.h"

#include "app/uKeyTable.h"
#include "app/uImageView.h"
#include "app/uLibraryResults.h"
#include "app/uLinesPanel.h"
#include "app/uSrtEdit.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtn.h"
#include "controls/uFMXBtnMedia.h"
#include "desktop/uMprisService.h"
#include "library/uLibraryIndexer.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uSrtLookup.h"
#include "subtitles/uSrtSearch.h"
#include "subtitles/uSubAlign.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolTip>

#include <algorithm>

namespace {

// Three lines of text, the middle one shorter.
constexpr char IconLines[] =
    "M0,0.1 L1,0.1 L1,0.24 L0,0.24 Z M0,0.43 L0.72,0.43 L0.72,0.57 L0,0.57 Z M0,0.76 L1,0.76 L1,0.9 L0,0.9 Z";

// The time under the pointer while it hovers over the position bar.
class TBarHoverTime : public QObject {
 public:
  explicit TBarHoverTime(TFMXPosBar* ABar) : QObject(ABar), FBar(ABar) {
    ABar->setMouseTracking(true);
    ABar->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseMove || FBar->GetMedium() == TFMXMedium::mdNone) return false;
    const auto* move = static_cast<QMouseEvent*>(event);
    const double share = std::clamp(move->position().x() / std::max(1, FBar->width()), 0.0, 1.0);
    QToolTip::showText(move->globalPosition().toPoint(),
                       HnsToStr(static_cast<int64_t>(share * double(FBar->GetMax()))), FBar);
    return false;
  }

 private:
  TFMXPosBar* FBar;
};

}  // namespace

void TFrmMain::BuildLines() {
  // The picture (with the subtitle panel) and the lines panel share the
  // space above the control bar.
  SplitterL = new QSplitter(Qt::Horizontal, this);
  SplitterL->setObjectName(QStringLiteral("SplitterL"));
  SplitterL->setHandleWidth(5);
  SplitterL->setChildrenCollapsible(false);
  delete layout()->replaceWidget(LayoutI, SplitterL);
  SplitterL->addWidget(LayoutI);
  LinesPanel = new TLinesPanel(SplitterL);
  LinesPanel->setMinimumWidth(160);
  SplitterL->addWidget(LinesPanel);
  SplitterL->setStretchFactor(0, 1);
  SplitterL->setStretchFactor(1, 0);
  connect(LinesPanel, &TLinesPanel::EntryActivated, this, &TFrmMain::JumpToEntry);
  connect(LinesPanel, &TLinesPanel::EntryPlayed, this, [this](int32_t AEntry) {
    if (!MfPlayer || AEntry < 0 || size_t(AEntry) >= SrtLists.size()) return;
    CancelWheelSeek();
    MfPlayer->PlayFrom(MsToHns(SrtLists[size_t(AEntry)].Time0));
  });
  // A line shows the first frame of its line: the small picture made for
  // its row, or meanwhile the frame made for a jump there.
  LinesPanel->SetThumbnailSource([this](int32_t AEntry) {
    if (!MfPlayer || AEntry < 0 || size_t(AEntry) >= SrtLists.size()) return QImage();
    const uint64_t time = MsToHns(SrtLists[size_t(AEntry)].Time0);
    const QImage picture = MfPlayer->Thumbnail(time);
    return picture.isNull() ? MfPlayer->PreparedFrame(time) : picture;
  });
  connect(LinesPanel, &TLinesPanel::RowsShownChanged, this, &TFrmMain::WantLineThumbnails);

  BtLines = new TFMXBtn(LayoutM);
  BtLines->setObjectName(QStringLiteral("BtLines"));
  BtLines->SetSize(25, 25);
  BtLines->SetSvgData(QString::fromLatin1(IconLines));
  connect(BtLines, &TFMXBtn::Execute, this, [this] { SetLinesShown(!isLinesPanel); });
  if (auto* row = qobject_cast<QBoxLayout*>(LayoutM->layout())) {
    row->addWidget(BtLines);
    row->addSpacing(5);
  }
  SetLinesShown(isLinesPanel);

  // "3 / 17" beside the search box, or what is wrong with the pattern.
  lbMatches = new QLabel(LayoutB);
  lbMatches->setObjectName(QStringLiteral("lbMatches"));
  lbMatches->setAlignment(Qt::AlignCenter);
  lbMatches->setMinimumWidth(60);
  lbMatches->setMaximumWidth(260);
  if (auto* row = qobject_cast<QBoxLayout*>(LayoutB->layout())) row->insertWidget(row->indexOf(EdSrt) + 1, lbMatches);
  connect(EdSrt, &QLineEdit::textEdited, this, &TFrmMain::LinesSearchEdited);

  lbHint = new QLabel(QStringLiteral("Open a video (%1), or drop one here\nSearch its lines (%2)\nEvery key: %3")
                          .arg(KeyEntry(TKeyAction::OpenVideo).KeysText, KeyEntry(TKeyAction::FindText).KeysText,
                               KeyEntry(TKeyAction::KeySheet).KeysText),
                      Image);
  lbHint->setObjectName(QStringLiteral("lbHint"));
  lbHint->setAlignment(Qt::AlignCenter);
  lbHint->setAttribute(Qt::WA_TransparentForMouseEvents);
  {
    QPalette pal = lbHint->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 255, 255, 150));
    lbHint->setPalette(pal);
    QFont f = lbHint->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    lbHint->setFont(f);
  }
  // The second language on the picture too; shown only under a caption.
  connect(lbSrt, &TSrtPanel::SecondShown, Image, &TImageView::SetSecondCaption);
  connect(Image, &TImageView::Resized, lbHint, [this] { lbHint->setGeometry(Image->rect()); });
  new TBarHoverTime(TimeBar);
  ApplyLinesColors();
  BuildHeard();

  Mpris = new TMprisService(this);
  Mpris->Register();  // no session bus: the program goes on without it
  connect(Mpris, &TMprisService::PlayPauseRequested, this, [this] { if (MfPlayer) MfPlayer->StartPause(); });
  connect(Mpris, &TMprisService::PlayRequested, this, [this] { if (MfPlayer && !FisPlaying) MfPlayer->StartPause(); });
  connect(Mpris, &TMprisService::PauseRequested, this, [this] { if (MfPlayer && FisPlaying) MfPlayer->StartPause(); });
  connect(Mpris, &TMprisService::StopRequested, this, [this] {
    if (!MfPlayer) return;
    if (FisPlaying) MfPlayer->StartPause();
    MfPlayer->SetNewPosition(0);
    Mpris->SetStatus(TMprisStatus::Stopped);
  });
  connect(Mpris, &TMprisService::RateRequested, this, [this](double ARate) { SetSpeed(float(ARate)); });
  connect(Mpris, &TMprisService::PositionRequested, this, [this](uint64_t ATime) {
    if (!MfPlayer) return;
    CancelWheelSeek();
    MfPlayer->SetNewPosition(ATime);
  });
  connect(Mpris, &TMprisService::NextRequested, this, [this] { StepLine(true); });
  connect(Mpris, &TMprisService::PreviousRequested, this, [this] { StepLine(false); });
  connect(Mpris, &TMprisService::VolumeRequested, this, &TFrmMain::SetPlayerVolume);
  connect(Mpris, &TMprisService::RaiseRequested, this, [this] {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  });
  // Queued: closing and opening may show a modal box, which must not run
  // inside the bus call that asked for it.
  connect(Mpris, &TMprisService::QuitRequested, this, &QWidget::close, Qt::QueuedConnection);
  connect(Mpris, &TMprisService::OpenRequested, this, &TFrmMain::OpenVideoFile, Qt::QueuedConnection);
  connect(Mpris, &TMprisService::OpenFailed, this, &TFrmMain::ShowOpenUriFailure, Qt::QueuedConnection);

  connect(this, &TFrmMain::StatusShown, this, [this](uint64_t ATime, float AVolume, bool AisPlaying) {
    LinesPanel->SetCurrentEntry(lbSrt->Entry());  // the panel has just looked it up
    if (lbSrt->Entry() != FFollowedEntry) FollowMatch();
    Mpris->ReportPosition(ATime, AisPlaying);
    Mpris->SetVolume(AVolume);
  });
}

// The rows in view and a few past them; what scrolled away is no longer made.
void TFrmMain::WantLineThumbnails() {
  if (!MfPlayer) return;
  std::vector<uint64_t> times;
  for (const int32_t entry : LinesPanel->ShownEntries(4))
    if (size_t(entry) < SrtLists.size()) times.push_back(MsToHns(SrtLists[size_t(entry)].Time0));
  if (!times.empty()) MfPlayer->SetThumbnailBox(LinesPanel->ThumbnailBox());
  MfPlayer->WantThumbnails(times);
}

void TFrmMain::LineThumbnailsArrived() {
  if (!MfPlayer) return;
  std::vector<uint64_t> times = MfPlayer->TakeArrivedThumbnails();
  std::sort(times.begin(), times.end());
  for (const int32_t entry : LinesPanel->ShownEntries(0))
    if (size_t(entry) < SrtLists.size() &&
        std::binary_search(times.begin(), times.end(), MsToHns(SrtLists[size_t(entry)].Time0)))
      LinesPanel->ThumbnailReady(entry);
}

void TFrmMain::LinesTimesChanged() {
  LinesPanel->SetTimes(SrtLists);
  // Pictures are kept by the video's time: what is made for a new time
  // arrives like any other, the rest is there already.
  WantLineThumbnails();
  LinesPanel->View()->viewport()->update();
}

void TFrmMain::ApplyLinesColors() {
  LinesPanel->ApplyColors();
  QPalette pal = lbMatches->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(ForeColor2));
  lbMatches->setPalette(pal);
}

void TFrmMain::SetLinesShown(bool AisShown) {
  isLinesPanel = AisShown;
  BtLines->SetAccent(AisShown);
  if (LinesPanel->isVisible() == AisShown && AisShown == !LinesPanel->isHidden()) return;
  LinesPanel->setVisible(AisShown);
  // Shown again at a width where its lines can be read.
  const QList<int> sizes = SplitterL->sizes();
  if (AisShown && sizes.size() == 2 && sizes[1] < 200) {
    const int total = sizes[0] + sizes[1];
    SplitterL->setSizes({std::max(0, total - 280), 280});
  }
}

void TFrmMain::ShowLinesHint() {
  if (!LinesPanel) return;
  QString hint;
  if (!FVideoFile.isEmpty() && SrtLists.empty())
    hint = isSubtitleReading() ? QStringLiteral("Reading the subtitles\u2026")
           : isTranscribing()  ? TranscriptHint()
               : FTranscriptNote + QStringLiteral("This video has no subtitles.\n\nOpen a subtitle file with %1, or drop one on the "
                                "caption strip under the picture.")
                     .arg(KeyEntry(TKeyAction::OpenSubtitles).KeysText);
  LinesPanel->SetEmptyText(hint);
  ShowTranscriptMark();
}

void TFrmMain::LinesSrtChanged() {
  if (!LinesPanel) return;  // still being built
  ShowLinesHint();
  LinesPanel->SetList(SrtLists);
  AlignSecondSrt();
  // The first plain search would otherwise fold every text while the user types.
  PrepareSrtSearch(SrtLists);
  if (!EdSrt->text().isEmpty()) LinesSearchEdited(EdSrt->text());
  ShowMatchCount();
}

void TFrmMain::LinesVideoOpened(const QString& AFileName) {
  FVideoFile = AFileName;
  ClearSecondSrt();  // another video has other subtitles
  HeardVideoOpened();
  FLibraryJump.reset();  // meant for the video before
  FLibraryMatchMs.reset();
  lbHint->hide();
  connect(MfPlayer, &TMfPlayer::ThumbnailsArrived, this, &TFrmMain::LineThumbnailsArrived);
  Mpris->SetTrack(AFileName, 0);
  // The next open dialog starts where this video lies.
  OpenDialog1->setDirectory(QFileInfo(AFileName).absolutePath());
}

void TFrmMain::LinesPlayerMax(uint64_t ATime) {
  WantLineThumbnails();  // the video can be read now
  Mpris->SetDuration(ATime);
  lbTime->setToolTip(QStringLiteral("Duration %1").arg(HnsToStr(static_cast<int64_t>(ATime))));
}

void TFrmMain::LinesSearchEdited(const QString& AText) {
  // Typing narrows the list and counts; it never seeks. Enter jumps.
  lbMatches->setToolTip(QString());
  if (AText.isEmpty()) {
    SrtMatches.clear();
    SrtMatchIndex = 0;
    LinesPanel->SetMatches(std::nullopt);
    HeardMatchesChanged(AText);
    ShowMatchCount();
    return;
  }
  TSrtFound found = FindSrtMatchesInBoth(SrtLists, FSrt2Aligned, AText, isRegEx);
  SrtMatches = std::move(found.Matches);
  // None visited yet: F3 goes to the first, unless playback stands in one.
  SrtMatchIndex = SrtMatches.empty() ? 0 : -1;
  FFollowedEntry = NoSrtEntry;
  LinesPanel->SetMatches(SrtMatches, AText, isRegEx);
  HeardMatchesChanged(AText);
  FollowMatch();
  if (!found.Error.isEmpty()) {
    // In place while typing; a message box only for Enter. Its start says
    // the most; the rest is in the tooltip.
    lbMatches->setText(lbMatches->fontMetrics().elidedText(found.Error, Qt::ElideRight, lbMatches->maximumWidth() - 8));
    lbMatches->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbMatches->setToolTip(found.Error);
    QPalette pal = lbMatches->palette();
    pal.setColor(QPalette::WindowText, QColor(0xE0, 0x40, 0x40));
    lbMatches->setPalette(pal);
    return;
  }
  ShowMatchCount();
}

void TFrmMain::MatchesFound(const QString& AText) {
  LinesPanel->SetMatches(SrtMatches, AText, isRegEx);
  HeardMatchesChanged(AText);
  ShowMatchCount();
}

void TFrmMain::FollowMatch() {
  // The count says which match playback stands in, and F3 goes on from it.
  FFollowedEntry = lbSrt->Entry();
  const auto at = std::lower_bound(SrtMatches.begin(), SrtMatches.end(), int32_t(FFollowedEntry));
  if (at == SrtMatches.end() || *at != int32_t(FFollowedEntry)) return;
  const auto index = int32_t(at - SrtMatches.begin());
  if (index == SrtMatchIndex || !HeardYieldsTo(*at)) return;
  SrtMatchIndex = index;
  ShowMatchCount();
}

void TFrmMain::ShowMatchCount() {
  ApplyLinesColors();
  const auto count = static_cast<int32_t>(SrtMatches.size());
  const bool isCurrent = SrtMatchIndex >= 0 && SrtMatchIndex < count;
  QString text;
  lbMatches->setAlignment(Qt::AlignCenter);
  if (!EdSrt->text().isEmpty() || count > 0)
    text = QStringLiteral("%1 / %2").arg(isCurrent ? SrtMatchIndex + 1 : 0).arg(count);
  text = HeardCountText(text);
  // The library's count; this video's too once one of its matches is visited.
  if (isLibraryScope) text = isCurrent ? text + QStringLiteral("  \u00B7  ") + LibraryCountText() : LibraryCountText();
  lbMatches->setText(text);
  if (isLibraryScope && isCurrent && !FVideoFile.isEmpty()) {
    const int row = LinesPanel->Library()->RowOfHit(
        LibraryPath(FVideoFile), int64_t(SrtLists[size_t(SrtMatches[size_t(SrtMatchIndex)])].Time0));
    if (row >= 0) LinesPanel->SetLibraryRow(row);
  }
  LinesPanel->SetCurrentMatch(isCurrent ? SrtMatches[size_t(SrtMatchIndex)] : -1);
  if (FHeardIndex >= 0) LinesPanel->SetCurrentHeard(FHeardIndex);
}

void TFrmMain::StepLine(bool AisForward) {
  if (!MfPlayer) return;
  CancelWheelSeek();
  // Without subtitles a line is the wheel's step.
  if (SrtIndex.empty()) {
    PlayerSkip(AisForward, DefaultSkipCount);
    return;
  }
  const uint64_t now = static_cast<uint64_t>(std::max<int64_t>(0, FTime));
  MfPlayer->SetNewPosition(AisForward ? NextSrtStart(now, SrtLists) : PrevSrtStart(now, SrtIndex, SrtLists));
}

void TFrmMain::SetPlayerVolume(double AVolume) {
  if (!MfPlayer) return;
  FVolume = static_cast<float>(std::clamp(AVolume, 0.0, 1.0));
  MfPlayer->SetVolume(FVolume);
  VolumeBar->SetValue(FVolume);
}

void TFrmMain::ShowOpenUriFailure(const QString& AReason) {
  // Another program may ask again and again: one box, saying the latest
  // reason, and the video that plays is left alone. Not modal, so that the
  // next request cannot stack a box inside this one's loop.
  if (FOpenUriBox) {
    FOpenUriBox->setText(AReason);
    FOpenUriBox->raise();
    return;
  }
  FOpenUriBox = new QMessageBox(QMessageBox::Warning, windowTitle(), AReason, QMessageBox::Close, this);
  FOpenUriBox->setAttribute(Qt::WA_DeleteOnClose);
  FOpenUriBox->open();
}
