// The search runs as the plain command does (the index brought up to date
// first); its hits are gathered instead of printed, then cut.
#include "export/uClipCommand.h"

#include "export/uClip.h"

#include <QFile>

#include <cstdio>
#include <vector>

namespace {

// Line breaks become spaces so that each error stays the single standard-error line the header
// promises.
void Say(QString message) {
  message.replace(u'\n', u' ').replace(u'\r', u' ');
  std::fprintf(stderr, "quennel: %s\n", message.toLocal8Bit().constData());
}

// Flushed at once so a reader sees each path as soon as its file exists.
void Written(const QString& path) {
  std::fprintf(stdout, "%s\n", QFile::encodeName(path).constData());
  std::fflush(stdout);
}

}  // namespace

int RunClipCommand(TLibrarySearchOptions search, const TClipCommandOptions& clips) {
  std::vector<TClipLine> lines;
  // Returning true keeps the search going, so every hit is collected.
  search.OnHit = [&](const TLibraryStoredHit& hit) {
    lines.push_back({QFile::decodeName(hit.File), hit.StartMs, hit.EndMs});
    return true;
  };
  if (const int status = RunLibrarySearchCommand(search); status != 0) return status;
  // The search succeeded but matched nothing: status 1.
  if (lines.empty()) return 1;
  if (!clips.ClipsDir.isEmpty()) {
    QStringList written;
    const QString error = ExportClips(lines, clips.ClipsDir, clips.PadMs, {}, nullptr, &written);
    // Clips written before an error are still listed, then the error is reported.
    for (const QString& path : written) Written(path);
    if (!error.isEmpty()) {
      Say(error);
      return 2;
    }
  }
  if (!clips.Supercut.isEmpty()) {
    if (const QString error = MakeSupercut(lines, clips.Supercut, {clips.PadMs, clips.FadeMs}); !error.isEmpty()) {
      Say(error);
      return 2;
    }
    Written(clips.Supercut);
  }
  return 0;
}
