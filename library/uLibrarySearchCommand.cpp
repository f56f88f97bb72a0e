// The command-line search: update the index for the paths, then print the
// matches in path and time order.
#include "library/uLibrarySearchCommand.h"

#include "audio/uTranscriptCache.h"
#include "library/uLibraryChunks.h"
#include "library/uLibraryDb.h"
#include "library/uLibraryFiles.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibrarySearch.h"
#include "subtitles/uJsonText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TOptions = TLibrarySearchOptions;

// One line, whatever the message holds (a file name with a line feed in it).
void Say(const QString& message) {
  std::fprintf(stderr, "quennel: %s\n", LibraryEscaped(message.toLocal8Bit(), true).constData());
}

// HH:MM:SS.mmm
void AppendTime(std::string& out, int64_t ms) {
  const int64_t hours = ms / 3600000;
  if (hours >= 100 || ms < 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(hours),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    out += text;
    return;
  }
  const int64_t parts[] = {hours, ms / 60000 % 60, ms / 1000 % 60};
  for (int64_t part : parts) out += char('0' + part / 10), out += char('0' + part % 10), out += ':';
  out.back() = '.';
  out += char('0' + ms % 1000 / 100), out += char('0' + ms % 100 / 10), out += char('0' + ms % 10);
}

// Shows the update on a terminal, a line that rewrites itself a few times a
// second; nothing at all when standard error is a file or a pipe.
class TProgressLine {
public:
  TProgressLine() : isShown(::isatty(STDERR_FILENO) == 1) { FClock.start(); }
  ~TProgressLine() {
    if (isDrawn) std::fputs("\r\033[K", stderr);
  }
  void Show(const TLibraryProgress& progress) {
    if (!isShown || (isDrawn && FClock.elapsed() < 100)) return;
    FClock.restart();
    isDrawn = true;
    std::fprintf(stderr, "\r\033[Kindexing %lld/%lld  %s", static_cast<long long>(progress.Done),
                 static_cast<long long>(progress.Total), LibraryEscaped(progress.Folder.toUtf8()).constData());
  }

private:
  bool isShown;
  bool isDrawn = false;
  QElapsedTimer FClock;
};

// A line of plain output: PATH<TAB>HH:MM:SS.mmm<TAB>TEXT, the lines of an
// entry joined by " / "; path and text escaped, so the line stays whole.
void AppendPlain(std::string& out, const std::string& path, const TLibraryStoredHit& hit) {
  out += path;
  out += '\t';
  AppendTime(out, hit.StartMs);
  out += '\t';
  QByteArrayView text = hit.Text;
  for (qsizetype end; (end = text.indexOf('\n')) >= 0; text = text.sliced(end + 1)) {
    AppendLibraryEscaped(out, text.first(end));
    out += " / ";
  }
  AppendLibraryEscaped(out, text);
  out += '\n';
}

// A JSON object a line. A path that is not valid UTF-8 is written as text
// with U+FFFD in "path" and exactly, as Base64 of its bytes, in "path_bytes".
void AppendJson(std::string& out, const TLibraryStoredHit& hit, bool isTranscript) {
  const QString path = LibraryShownPath(hit.File);
  out += "{\"path\":";
  AppendJsonString(out, path);
  if (path.toUtf8() != hit.File) out += ",\"path_bytes\":\"" + hit.File.toBase64().toStdString() + '"';
  out += ",\"start_ms\":" + std::to_string(hit.StartMs) + ",\"end_ms\":" + std::to_string(hit.EndMs) + ",\"text\":";
  AppendJsonString(out, LibraryEntryText(hit.Text));
  if (isTranscript) out += ",\"source\":\"transcript\"";
  out += "}\n";
}

int Run(const TOptions& options) {
  const TLibraryQuery probe{options.Text, options.isRegEx, {}};
  if (const QString error = LibraryQueryError(probe); !error.isEmpty()) {
    Say(error);
    return 2;
  }
  TLibraryQuery query = probe;
  for (const QByteArray& path : options.Paths) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
      Say(QStringLiteral("%1: no such file or folder").arg(QString::fromUtf8(LibraryEscaped(path))));
      return 2;
    }
    query.Scope << LibraryNativePath(path);
  }

  TLibraryDb db(options.Db.isEmpty() ? DefaultLibraryPath() : options.Db, Say);
  // Hits already written before damage came to light are not written again:
  // the run after the rebuild finds the same ones first.
  int64_t written = 0;
  int64_t count = 0;
  RepairingLibrary(db, [&] {
    if (!query.Scope.isEmpty()) {
      TProgressLine line;
      const TLibraryUpdate update = UpdateLibrary(db, query.Scope, [&](const TLibraryProgress& progress) {
        line.Show(progress);
        return true;
      });
      for (const QString& problem : update.Problems) Say(problem);
    }
    std::string out;
    count = 0;
    // A video's hits follow one another: its path is escaped once.
    const char* pathOf = nullptr;
    std::string path;
    // Whether a video's lines came from its transcript, asked once per video.
    TLibraryStmt sourceOf(db, "SELECT source FROM videos WHERE path=?");
    const char* transcriptOf = nullptr;
    bool isTranscript = false;
    SearchLibraryStored(db, query, [&](const TLibraryStoredHit& hit) {
      if (++count <= written) return true;
      if (options.OnHit) {
        written = count;
        return options.OnHit(hit);
      }
      if (options.isJson) {
        if (hit.File.constData() != transcriptOf) {
          transcriptOf = hit.File.constData();
          isTranscript = sourceOf.Bind(1, hit.File).Step() && !sourceOf.isNull(0) &&
                         isTranscriptCacheFile(QFile::decodeName(sourceOf.Bytes(0)));
          sourceOf.Reset();
        }
        AppendJson(out, hit, isTranscript);
      } else {
        if (hit.File.constData() != pathOf) {
          pathOf = hit.File.constData();
          path.clear();
          AppendLibraryEscaped(path, hit.File);
        }
        AppendPlain(out, path, hit);
      }
      if (out.size() >= 1 << 16) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
        written = count;
      }
      return true;
    });
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    written = std::max(written, count);
  });
  return written > 0 ? 0 : 1;
}

}  // namespace

int RunLibrarySearchCommand(const TLibrarySearchOptions& AOptions) {
  try {
    return Run(AOptions);
  } catch (const std::exception& error) {
    // A database that cannot be written (read-only, disk full) or read.
    Say(QString::fromLocal8Bit(error.what()));
    return 2;
  }
}
