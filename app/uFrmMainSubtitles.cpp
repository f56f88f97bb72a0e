// Which subtitles the panel shows: the candidates of the open video (files
// beside it, tracks inside it), the encoding override and the second
// subtitles under the first.
#include "app/uFrmMain.h"

#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "app/uSrtEdit.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBtn.h"
#include "controls/uFMXBtnMedia.h"
#include "subtitles/uSrtSearch.h"
#include "subtitles/uSubAlign.h"
#include "subtitles/uSubEncoding.h"
#include "subtitles/uSubtitleFile.h"

#include <QActionGroup>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>

#include <algorithm>

void TFrmMain::OpenSubtitle(const TSubtitleCandidate& ACandidate, const QByteArray& AEncoding) {
  SubReader->ReadCandidate(ACandidate, AEncoding);
  ShowLinesHint();
}

bool TFrmMain::isSubtitleReading() const { return SubReader->isBusy() || (SubReader2 && SubReader2->isBusy()); }

void TFrmMain::SubtitlesRead(TSubtitleReading& AReading) {
  TranscriptSubtitlesRead(AReading);
  if (AReading.isVideo) {
    FSubCandidates = AReading.Candidates;
    // The second subtitles this video had, now that its candidates are known.
    const QString second = std::exchange(FResumeSubtitle2, QString());
    for (const TSubtitleCandidate& c : FSubCandidates)
      if (!second.isEmpty() && SubtitleChoiceName(c) == second) OpenSecondSubtitle(c);
    if (FSub2Candidate.File.isEmpty() && !second.isEmpty() && !second.contains(u'#') && QFileInfo(second).isFile()) {
      TSubtitleCandidate file;
      file.File = second;
      file.Label = QFileInfo(second).fileName();
      OpenSecondSubtitle(file);
    }
  }
  if (AReading.Candidate.File.isEmpty()) {  // a video without subtitles
    ShowLinesHint();
    return;
  }
  if (!AReading.Error.isEmpty()) {
    // The video goes on; the subtitles stay cleared and the user learns why.
    ClearSrt();
    ShowError(QStringLiteral("The subtitle file \"%1\" could not be loaded.\n\n%2")
                  .arg(QDir::toNativeSeparators(AReading.Candidate.File), AReading.Error));
    return;
  }
  const TSubtitleText& text = AReading.Text;
  SrtLists = std::move(AReading.Text.Entries);
  SrtIndex = std::move(AReading.Index);
  lbSrt->SetSrtPoint(GetSrtPoint(SrtLists, lbSrt->font().family()));
  FSubCandidate = AReading.Candidate;
  FSubEncoding = AReading.Encoding;
  // Other subtitles (or the same read again) bring their own timing.
  ResetSrtOffset();
  lbSrt->setToolTip(QStringLiteral("%1\n%2, %3, %4 entries")
                        .arg(QDir::toNativeSeparators(text.Source), text.Format, text.Encoding)
                        .arg(SrtLists.size()));
  lbSrt->FitSrtFont();
  PrepareJumpFrames(static_cast<uint64_t>(std::max<int64_t>(0, FTime)));
  LinesSrtChanged();
  SelectLibraryMatch();
  // The timing the user had given these subtitles when the video was left:
  // the fit to the speech (when they are the same entries), then the offset.
  if (const TSubtitleFit fit = std::exchange(FResumeFit, {}); fit.Entries > 0) ApplySrtFit(fit);
  if (const std::optional<int64_t> offset = std::exchange(FResumeOffsetMs, std::nullopt))
    ShiftSrt(*offset);
}

void TFrmMain::BtSrtOpenMenu() {
  QMenu menu(this);
  AddSubtitleChoices(&menu);
  AddTranscriptItems(&menu);
  menu.addSeparator();
  QAction* open = menu.addAction(QStringLiteral("Open Subtitle File..."));
  open->setEnabled(MfPlayer != nullptr);
  connect(open, &QAction::triggered, this, &TFrmMain::BtSrtOpenExecute);
  AddSpeechFitActions(&menu);

  // Only a file has bytes to decode; a track inside a video is always UTF-8.
  QMenu* encodings = menu.addMenu(QStringLiteral("Encoding"));
  encodings->setEnabled(!FSubCandidate.File.isEmpty() && FSubCandidate.Track < 0);
  auto* encodingGroup = new QActionGroup(encodings);
  auto addEncoding = [&](const QString& label, const QByteArray& name) {
    QAction* action = encodings->addAction(label);
    action->setCheckable(true);
    action->setChecked(FSubEncoding == name);
    encodingGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, name] {
      const TSubtitleCandidate candidate = FSubCandidate;
      ClearSrt();
      OpenSubtitle(candidate, name);
    });
  };
  addEncoding(QStringLiteral("Detect Automatically"), {});
  encodings->addSeparator();
  for (const QString& name : CommonSubEncodings()) addEncoding(name, name.toLatin1());
  AddSecondSubtitleChoices(menu.addMenu(QStringLiteral("Second subtitles")));

  menu.exec(BtSrtOpen->mapToGlobal(QPoint(0, BtSrtOpen->height())));
}

void TFrmMain::AddSecondSubtitleChoices(QMenu* AMenu) {
  AMenu->setEnabled(MfPlayer != nullptr && !FSubCandidates.empty());
  auto* choices = new QActionGroup(AMenu);
  auto add = [&](const QString& ALabel, bool AisChecked, auto AChoose) {
    QAction* action = AMenu->addAction(ALabel);
    action->setCheckable(true);
    action->setChecked(AisChecked);
    choices->addAction(action);
    connect(action, &QAction::triggered, this, AChoose);
  };
  for (const TSubtitleCandidate& candidate : FSubCandidates)
    add(candidate.Label, candidate.File == FSub2Candidate.File && candidate.Track == FSub2Candidate.Track,
        [this, candidate] { OpenSecondSubtitle(candidate); });
  add(QStringLiteral("None"), FSub2Candidate.File.isEmpty(), [this] {
    ClearSecondSrt();
    if (!EdSrt->text().isEmpty()) LinesSearchEdited(EdSrt->text());
  });
}

void TFrmMain::OpenSecondSubtitle(const TSubtitleCandidate& ACandidate) {
  if (!SubReader2) {
    SubReader2 = new TSubtitleReader(this);
    connect(SubReader2, &TSubtitleReader::Done, this, &TFrmMain::SecondSubtitlesRead);
  }
  ClearSecondSrt();
  // Chosen now, shown once read: the menu says so meanwhile.
  FSub2Candidate = ACandidate;
  SubReader2->ReadCandidate(ACandidate);
}

void TFrmMain::ClearSecondSrt() {
  if (SubReader2) SubReader2->Cancel();
  FSub2Candidate = {};
  FSrt2Loaded.clear();
  AlignSecondSrt();
}

void TFrmMain::SecondSubtitlesRead(TSubtitleReading& AReading) {
  if (!AReading.Error.isEmpty()) {
    ClearSecondSrt();
    ShowError(QStringLiteral("The subtitle file \"%1\" could not be loaded.\n\n%2")
                  .arg(QDir::toNativeSeparators(AReading.Candidate.File), AReading.Error));
    return;
  }
  FSub2Candidate = AReading.Candidate;
  FSrt2Loaded = std::move(AReading.Text.Entries);
  AlignSecondSrt();
  if (!EdSrt->text().isEmpty()) LinesSearchEdited(EdSrt->text());
}

void TFrmMain::AlignSecondSrt() {
  // Paired as both files were read, so the offset keys and a fit to the
  // speech move the second with the first: each row takes the first's times.
  const TSrtLists& firstAsRead = FSrtLoaded.size() == SrtLists.size() ? FSrtLoaded : SrtLists;
  FSrt2Aligned = AlignedSecondLines(firstAsRead, FSrt2Loaded);
  for (size_t i = 0; i < FSrt2Aligned.size(); ++i) {
    FSrt2Aligned[i].Time0 = SrtLists[i].Time0;
    FSrt2Aligned[i].Time1 = SrtLists[i].Time1;
  }
  if (!FSrt2Aligned.empty()) PrepareSrtSearch(FSrt2Aligned);
  lbSrt->SetSecondLines(FSrt2Aligned);
  if (LinesPanel) LinesPanel->SetSecondList(FSrt2Aligned);
}

void TFrmMain::CopyLineWithSource() {
  if (FVideoFile.isEmpty()) return;
  // The row picked in the lines panel while it holds the focus, else the
  // line at the playhead.
  int32_t entry = lbSrt->Entry() == NoSrtEntry ? -1 : int32_t(lbSrt->Entry());
  if (LinesPanel && !LinesPanel->isLibraryShown() && LinesPanel->isAncestorOf(QApplication::focusWidget())) {
    const int32_t picked = LinesPanel->Model()->EntryAt(LinesPanel->View()->currentIndex().row());
    if (picked >= 0) entry = picked;
  }
  if (entry < 0 || size_t(entry) >= SrtLists.size()) {
    SayBriefly(QStringLiteral("No line here to copy"));
    return;
  }
  const TSrtList& line = SrtLists[size_t(entry)];
  const QString text = EntryText(line.SubStr).replace(u'\n', u' ').simplified();
  const QString copied = QStringLiteral("%1 \u2014 %2 %3")
                             .arg(text, QFileInfo(FVideoFile).fileName(), HnsToStr(int64_t(MsToHns(line.Time0))));
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(copied);
  SayBriefly(QStringLiteral("Copied: ") + copied);
}
