/*
 * Runs the library search, collects each hit as an export line, then exports them all to the deck
 * file on the calling thread. Progress and the outcome go to standard error, and the exit code
 * tells the outcome.
 */
#include "export/uDeckCommand.h"

#include "export/uDeckExport.h"
#include "library/uLibraryChunks.h"
#include "library/uLibrarySearch.h"

#include <QFile>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(QString message) {
  // Line breaks become spaces so every message stays on one line.
  message.replace(u'\n', u' ').replace(u'\r', u' ');
  std::fprintf(stderr, "quennel: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

int RunDeckExportCommand(TLibrarySearchOptions search, const QString& deckPath, int64_t paddingMs) {
  std::vector<TExportLine> lines;
  // Returning true lets the search carry on through every hit.
  search.OnHit = [&](const TLibraryStoredHit& hit) {
    TExportLine line;
    line.Video = QFile::decodeName(hit.File);
    line.StartMs = hit.StartMs;
    line.EndMs = hit.EndMs;
    line.Text = LibraryEntryText(hit.Text);
    lines.push_back(std::move(line));
    return true;
  };
  // A nonzero code from the search is passed on as it is, and nothing is exported.
  if (const int code = RunLibrarySearchCommand(search); code != 0) return code;

  TDeckExportOptions options;
  options.DeckPath = deckPath;
  options.PaddingMs = paddingMs;
  options.Workers = std::max(1, QThread::idealThreadCount());
  const bool isTerminal = ::isatty(STDERR_FILENO) == 1;
  // Never set, so this export cannot be cancelled.
  const std::atomic<bool> never = false;
  const TDeckExportResult result = ExportLinesToDeck(lines, options, never, [&](int done, int total) {
    // Drawn only on a terminal; \r with \033[K clears the line so each count overwrites the one
    // before.
    if (isTerminal) std::fprintf(stderr, "\r\033[Kexporting %d/%d", done, total);
  });
  if (isTerminal) std::fputs("\r\033[K", stderr);
  // No lines at all also lands here, with the "nothing was written" message.
  if (result.Written == 0) {
    Say(result.Error.isEmpty() ? QStringLiteral("nothing was written") : result.Error);
    return 2;
  }
  // Some lines may have failed: said, yet the deck holds the others.
  if (result.Failed > 0) Say(QStringLiteral("%1 lines could not be exported; the first: %2").arg(result.Failed).arg(result.Error));
  else if (!result.Error.isEmpty()) Say(result.Error);
  std::fprintf(stderr, "quennel: %d notes in %s\n", result.Written, QFile::encodeName(deckPath).constData());
  return 0;
}
