// Transcripts: a video without subtitles gets the lines of its English
// speech, made in the background (or when the subtitle menu asks), kept in
// the cache and read like any subtitle file.
#include "app/uFrmMain.h"

#include "app/uLinesPanel.h"
#include "audio/uPocketDecoder.h"
#include "audio/uTranscriptCache.h"
#include "audio/uTranscriptWorker.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

void TFrmMain::TranscriptSubtitlesRead(const TSubtitleReading& AReading) {
  if (!AReading.isVideo) return;  // a choice read, not a video opened
  // Another video: the transcription of the one before is of no use.
  if (Transcriber) Transcriber->Cancel();
  FTranscriptVideo.clear();
  FTranscriptNote.clear();
  if (AReading.Candidate.File.isEmpty() && FindPocketModel()) StartTranscript(false);
}

void TFrmMain::StartTranscript(bool AisAsked) {
  if (FVideoFile.isEmpty()) return;
  if (!Transcriber) {
    Transcriber = new TTranscriptWorker(this);
    connect(Transcriber, &TTranscriptWorker::Done, this, &TFrmMain::TranscriptDone);
    connect(Transcriber, &TTranscriptWorker::Progress, this, &TFrmMain::ShowLinesHint);
  }
  FTranscriptVideo = FVideoFile;
  isTranscriptAsked = AisAsked;
  FTranscriptNote.clear();
  const QByteArray video = QFile::encodeName(FVideoFile);
  Transcriber->Start([video](const std::atomic<bool>& ACancel, const TTranscriptWorker::TProgress& AProgress) {
    // The lines go to the cache; the window reads them from there.
    std::vector<TTranscriptLine> lines;
    return TranscriptFor(video, lines, &ACancel, AProgress);
  });
  ShowLinesHint();
}

// A cancelled job may still be winding down on the worker: that is no
// transcription of this video any more.
bool TFrmMain::isTranscribing() const {
  return Transcriber && Transcriber->isBusy() && !FTranscriptVideo.isEmpty() && FTranscriptVideo == FVideoFile;
}

bool TFrmMain::CancelTranscript() {
  if (!isTranscribing()) return false;
  Transcriber->Cancel();
  FTranscriptVideo.clear();
  ShowLinesHint();
  return true;
}

QString TFrmMain::TranscriptHint() const {
  const int percent = Transcriber ? Transcriber->Percent() : -1;
  return QStringLiteral("Transcribing the speech (English)\u2026%1\n\nEscape or the subtitle menu cancels it.")
      .arg(percent >= 0 ? QStringLiteral(" %1 %").arg(percent) : QString());
}

void TFrmMain::TranscriptDone(const QString& AError) {
  const bool isAsked = std::exchange(isTranscriptAsked, false);
  if (FTranscriptVideo != FVideoFile) return;
  const QString cache = TranscriptCachePath(FVideoFile);
  if (!AError.isEmpty() || !QFileInfo(cache).isFile()) {
    if (isAsked)
      ShowError(QStringLiteral("The speech of \"%1\" could not be transcribed.\n\n%2")
                    .arg(QFileInfo(FVideoFile).fileName(), AError.isEmpty() ? QStringLiteral("It could not be kept in the cache.") : AError));
    ShowLinesHint();
    return;
  }
  if (QFileInfo(cache).size() == 0) {
    FTranscriptNote = QStringLiteral("No speech was heard in this video.\n\n");
    if (isAsked) ShowError(QStringLiteral("No speech was heard in \"%1\".").arg(QFileInfo(FVideoFile).fileName()));
    ShowLinesHint();
    return;
  }
  // Subtitles that came meanwhile stay, unless the transcript was asked for.
  if (!isAsked && !SrtLists.empty()) return;
  TSubtitleCandidate transcript;
  transcript.File = cache;
  transcript.Label = QString::fromLatin1(TranscriptLabel);
  ClearSrt();
  OpenSubtitle(transcript);
}

void TFrmMain::ShowTranscriptMark() {
  const bool isShown = !SrtLists.empty() && isTranscriptCacheFile(FSubCandidate.File);
  if (!lbTranscript) {
    if (!isShown) return;
    // Over the list, so the lines are never taken for subtitles someone wrote.
    lbTranscript = new QLabel(QString::fromLatin1(TranscriptLabel), LinesPanel);
    lbTranscript->setObjectName(QStringLiteral("TranscriptMark"));
    lbTranscript->setAlignment(Qt::AlignCenter);
    lbTranscript->setMargin(4);
    if (auto* lay = qobject_cast<QBoxLayout*>(LinesPanel->layout())) lay->insertWidget(0, lbTranscript);
  }
  lbTranscript->setVisible(isShown);
}

void TFrmMain::AddTranscriptItems(QMenu* AMenu) {
  if (!FindPocketModel()) {
    AMenu->addAction(QStringLiteral("Install %1 to transcribe").arg(QLatin1String(PocketModelPackage)))->setEnabled(false);
    return;
  }
  if (isTranscriptCacheFile(FSubCandidate.File)) {
    QAction* shown = AMenu->addAction(QString::fromLatin1(TranscriptLabel));
    shown->setCheckable(true);
    shown->setChecked(true);
  }
  if (isTranscribing()) {
    const int percent = Transcriber->Percent();
    QAction* cancel = AMenu->addAction(QStringLiteral("Cancel the transcription%1 (Escape)")
                                           .arg(percent >= 0 ? QStringLiteral(" (%1 %)").arg(percent) : QString()));
    connect(cancel, &QAction::triggered, this, &TFrmMain::CancelTranscript);
    return;
  }
  QAction* transcribe = AMenu->addAction(QStringLiteral("Transcribe the speech (English)"));
  transcribe->setEnabled(MfPlayer != nullptr && !isTranscriptCacheFile(FSubCandidate.File));
  connect(transcribe, &QAction::triggered, this, [this] { StartTranscript(true); });
}
