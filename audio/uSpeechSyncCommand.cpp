/*
 * Runs the sync command: reads the subtitles, either the file given or those found for the video,
 * and fits their times to the video's speech. It writes the retimed entries as SRT to standard
 * output or to the output file, then a summary on standard error. Each failure leaves through Fail
 * as one line and exit status 2.
 */
#include "audio/uSpeechSyncCommand.h"

#include "audio/uSpeechSync.h"
#include "subtitles/uSubtitleCandidates.h"
#include "subtitles/uSubtitleFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <exception>

namespace {

// Line ends become spaces so the message stays on one line; it returns 2 so a caller can just
// return Fail(...).
int Fail(QString AMessage) {
  AMessage.replace(u'\n', u' ').replace(u'\r', u' ');
  std::fprintf(stderr, "quennel: %s\n", AMessage.toLocal8Bit().constData());
  return 2;
}

}  // namespace

int RunSpeechSyncCommand(const TSpeechSyncOptions& AOptions) {
  TSubtitleText subs;
  try {
    subs = AOptions.Subs.isEmpty() ? ReadSubtitlesFor(AOptions.Video) : ReadSubtitleFile(AOptions.Subs);
  } catch (const std::exception& e) {
    return Fail(QString::fromLocal8Bit(e.what()));
  }
  // canonicalFilePath is empty for a file that does not exist, hence the exists check; it resolves
  // links, so a link to the subtitles is caught too.
  if (!AOptions.Output.isEmpty() && QFileInfo(AOptions.Output).exists() && !AOptions.Subs.isEmpty() &&
      QFileInfo(AOptions.Output).canonicalFilePath() == QFileInfo(AOptions.Subs).canonicalFilePath())
    return Fail(QStringLiteral("%1: would write over the subtitles it fits; give another -o").arg(AOptions.Output));
  const TSpeechFit fit = FitSubtitlesToSpeech(AOptions.Video, subs.Entries);
  if (!fit.isFitted()) return Fail(QStringLiteral("%1: %2").arg(AOptions.Video, fit.Error));
  const QByteArray srt = SrtFileBytes(RetimedEntries(subs.Entries, fit));
  if (AOptions.Output.isEmpty()) {
    std::fwrite(srt.constData(), 1, size_t(srt.size()), stdout);
    // A failed flush catches a closed or full standard output.
    if (std::fflush(stdout) != 0) return Fail(QStringLiteral("cannot write the entries"));
  } else {
    // Whole or not at all: a failed write leaves what was there.
    QSaveFile file(AOptions.Output);
    if (!file.open(QIODevice::WriteOnly) || file.write(srt) != srt.size() || !file.commit())
      return Fail(QStringLiteral("%1: %2").arg(AOptions.Output, file.errorString()));
  }
  // The summary goes to standard error so standard output holds only the SRT.
  std::fprintf(stderr, "quennel: %s: %s (%zu entries of %s)\n", qPrintable(AOptions.Video),
               qPrintable(FitSummary(fit)), subs.Entries.size(), qPrintable(subs.Source));
  return 0;
}
