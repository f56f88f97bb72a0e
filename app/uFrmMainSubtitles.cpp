// Which subtitles the panel shows: the candidates of the open video (files
// beside it, tracks inside it) and the encoding override.
#include "app/uFrmMain.h"

#include "app/uSrtPanel.h"
#include "controls/uFMXBtn.h"
#include "subtitles/uSubEncoding.h"

#include <QActionGroup>
#include <QDir>
#include <QMenu>

#include <algorithm>

void TFrmMain::OpenSubtitle(const TSubtitleCandidate& ACandidate, const QByteArray& AEncoding) {
  SubReader->ReadCandidate(ACandidate, AEncoding);
  ShowLinesHint();
}

bool TFrmMain::isSubtitleReading() const { return SubReader->isBusy(); }

void TFrmMain::SubtitlesRead(TSubtitleReading& AReading) {
  TranscriptSubtitlesRead(AReading);
  if (AReading.isVideo) FSubCandidates = AReading.Candidates;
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
  // The timing the user had given these subtitles when the video was left.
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

  menu.exec(BtSrtOpen->mapToGlobal(QPoint(0, BtSrtOpen->height())));
}
