// Subtitles fitted to the video's speech on a worker, applied like the
// offset keys (the fitted times become what the offsets move), and the
// subtitles as timed now saved as SRT.
#include "app/uFrmMain.h"

#include "app/uKeyTable.h"
#include "app/uSrtPanel.h"
#include "audio/uSpeechSync.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

// One fit of one video's entries, on its own thread. The worker's news
// (progress, the end) is kept here under our mutex; the window is only
// woken to read it.
class TSpeechFitJob : public QObject {
  Q_OBJECT

 public:
  TSpeechFitJob(QObject* AParent, const QString& AVideo, const TSrtLists& AEntries, std::function<void()> AOnNews)
      : QObject(AParent), Video(AVideo), Entries(AEntries), FOnNews(std::move(AOnNews)) {
    FThread = std::thread([this] { Run(); });
  }
  ~TSpeechFitJob() override {
    FCancel = true;
    FThread.join();
  }

  void Cancel() { FCancel = true; }
  // The share done so far, and the fit once it is there.
  double Share() {
    std::lock_guard lock(FMutex);
    return FShare;
  }
  std::optional<TSpeechFit> Result() {
    std::lock_guard lock(FMutex);
    return FResult;
  }

  const QString Video;
  const TSrtLists Entries;  // as the fit read them

  Q_INVOKABLE void News() { FOnNews(); }

 private:
  void Run() {
    int told = -1;
    TSpeechFit fit = FitSubtitlesToSpeech(Video, Entries, &FCancel, [&](double share) {
      if (int(share * 100) == told) return;
      told = int(share * 100);
      {
        std::lock_guard lock(FMutex);
        FShare = share;
      }
      QMetaObject::invokeMethod(this, "News", Qt::QueuedConnection);
    });
    {
      std::lock_guard lock(FMutex);
      FResult = std::move(fit);
    }
    QMetaObject::invokeMethod(this, "News", Qt::QueuedConnection);
  }

  std::function<void()> FOnNews;
  std::atomic<bool> FCancel = false;
  std::mutex FMutex;
  double FShare = 0;
  std::optional<TSpeechFit> FResult;
  std::thread FThread;
};

namespace {

// A fit as the video memory keeps it: the entries' offsets as runs.
TSubtitleFit KeptFit(const TSpeechFit& AFit) {
  TSubtitleFit kept{AFit.Ratio, int64_t(AFit.EntryOffsetMs.size()), {}};
  for (size_t i = 0; i < AFit.EntryOffsetMs.size(); ++i)
    if (kept.Runs.empty() || kept.Runs.back().second != AFit.EntryOffsetMs[i])
      kept.Runs.append({qint64(i), AFit.EntryOffsetMs[i]});
  return kept;
}

TSpeechFit SpeechFitOf(const TSubtitleFit& AKept) {
  TSpeechFit fit;
  fit.Ratio = AKept.Ratio;
  fit.EntryOffsetMs.assign(size_t(AKept.Entries), 0);
  for (qsizetype r = 0; r < AKept.Runs.size(); ++r) {
    const size_t end = r + 1 < AKept.Runs.size() ? size_t(AKept.Runs[r + 1].first) : fit.EntryOffsetMs.size();
    std::fill(fit.EntryOffsetMs.begin() + AKept.Runs[r].first, fit.EntryOffsetMs.begin() + std::ptrdiff_t(end),
              AKept.Runs[r].second);
  }
  return fit;
}

bool isSameTiming(const TSrtLists& A, const TSrtLists& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                    [](const TSrtList& a, const TSrtList& b) { return a.Time0 == b.Time0 && a.Time1 == b.Time1; });
}

}  // namespace

void TFrmMain::FitSrtToSpeech() {
  // A second press while it runs: the user changed their mind.
  if (CancelSpeechFit()) return;
  if (FVideoFile.isEmpty() || SrtLists.empty()) {
    SayBriefly(QStringLiteral("Open a video and its subtitles to fit them to the speech"));
    return;
  }
  // Always from the times as read: a fit replaces the offsets and any earlier fit.
  SpeechFit = new TSpeechFitJob(this, FVideoFile, FSrtLoaded.empty() ? SrtLists : FSrtLoaded,
                                [this] { SpeechFitNews(); });
  SayLibrary(QStringLiteral("Fitting the subtitles to the speech\u2026 (Escape cancels)"), false, 0);
}

bool TFrmMain::CancelSpeechFit() {
  if (!SpeechFit) return false;
  SpeechFit->Cancel();
  delete std::exchange(SpeechFit, nullptr);
  SayBriefly(QStringLiteral("Fitting the subtitles cancelled; the lines are unchanged"));
  return true;
}

void TFrmMain::SpeechFitNews() {
  if (!SpeechFit) return;
  const std::optional<TSpeechFit> fit = SpeechFit->Result();
  if (!fit) {
    SayLibrary(QStringLiteral("Fitting the subtitles to the speech\u2026 %1 % (Escape cancels)")
                   .arg(int(SpeechFit->Share() * 100)),
               false, 0);
    return;
  }
  // Done: the job goes once this call has left it.
  TSpeechFitJob* job = std::exchange(SpeechFit, nullptr);
  job->deleteLater();
  // Another video or other subtitles since it started: its times are for those.
  if (job->Video != FVideoFile || !isSameTiming(job->Entries, FSrtLoaded.empty() ? SrtLists : FSrtLoaded)) {
    SayBriefly(QStringLiteral("The subtitles changed while they were being fitted; fit them again"));
    return;
  }
  if (!fit->isFitted()) {
    SayLibrary(QStringLiteral("Subtitles not fitted: %1; the lines are unchanged").arg(fit->Error), true, 8000);
    return;
  }
  ApplySrtFit(KeptFit(*fit));
  SayLibrary(FitSummary(*fit), false, 10000);
}

void TFrmMain::ApplySrtFit(const TSubtitleFit& AFit) {
  if (AFit.Entries != int64_t((FSrtLoaded.empty() ? SrtLists : FSrtLoaded).size())) return;
  if (FSrtLoaded.empty()) FSrtLoaded = SrtLists;
  FSrtFitted = RetimedEntries(FSrtLoaded, SpeechFitOf(AFit));
  FSrtFit = AFit;
  FSrtOffset = 0;
  SrtLists = FSrtFitted;
  SrtTimesChanged();
  // Pieces moved by tens of seconds: the panel's times must say so.
  LinesSrtChanged();
}

void TFrmMain::RestoreSrtTiming() {
  if (FSrtLoaded.empty()) return;
  SrtLists = std::move(FSrtLoaded);
  FSrtLoaded.clear();
  FSrtFitted.clear();
  FSrtFit = {};
  FSrtOffset = 0;
  SrtTimesChanged();
  LinesSrtChanged();
  SayBriefly(QStringLiteral("Subtitle times as read"));
}

void TFrmMain::SaveSrtAs() {
  if (SrtLists.empty()) {
    SayBriefly(QStringLiteral("No subtitles to save"));
    return;
  }
  // Beside the video, named for it; the dialog asks before it replaces a file.
  const QFileInfo video(FVideoFile);
  QFileDialog dialog(this, QStringLiteral("Save Subtitles As"),
                     video.dir().filePath(video.completeBaseName() + QStringLiteral(".fitted.srt")),
                     QStringLiteral("SubRip subtitles (*.srt)"));
  dialog.setObjectName(QStringLiteral("SaveSrtDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("srt"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // same dialog everywhere, testable
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  QSaveFile out(file);
  const QByteArray bytes = SrtFileBytes(SrtLists);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    ShowError(QStringLiteral("The subtitles could not be saved as \"%1\".\n\n%2")
                  .arg(QDir::toNativeSeparators(file), out.errorString()));
    return;
  }
  SayBriefly(QStringLiteral("Subtitles saved as %1").arg(QFileInfo(file).fileName()));
}

void TFrmMain::AddSpeechFitActions(QMenu* AMenu) {
  const bool hasLines = !SrtLists.empty();
  QAction* fit = AMenu->addAction(SpeechFit ? QStringLiteral("Stop Fitting the Subtitles")
                                            : QStringLiteral("Fit subtitles to the speech"));
  fit->setObjectName(QStringLiteral("FitSubtitlesAction"));
  fit->setShortcut(KeyEntry(TKeyAction::FitSubtitles).Keys.value(0));
  fit->setEnabled(hasLines && !FVideoFile.isEmpty());
  connect(fit, &QAction::triggered, this, &TFrmMain::FitSrtToSpeech);
  QAction* reset = AMenu->addAction(QStringLiteral("Subtitle Times as Read"));
  reset->setShortcut(KeyEntry(TKeyAction::ResetSrtTiming).Keys.value(0));
  reset->setEnabled(!FSrtLoaded.empty());
  connect(reset, &QAction::triggered, this, &TFrmMain::RestoreSrtTiming);
  QAction* save = AMenu->addAction(QStringLiteral("Save subtitles as\u2026"));
  save->setObjectName(QStringLiteral("SaveSubtitlesAction"));
  save->setShortcut(KeyEntry(TKeyAction::SaveSubtitles).Keys.value(0));
  save->setEnabled(hasLines);
  connect(save, &QAction::triggered, this, &TFrmMain::SaveSrtAs);
}

#include "uFrmMainSync.moc"
