// The command-line search: update the index for the paths, then print the
// matches in path and time order.
#include "library/uLibrarySearchCommand.h"

#include "audio/uTranscriptCache.h"
#include "library/uLibraryChunks.h"
#include "library/uLibraryDb.h"
#include "library/uLibraryFiles.h"
#include "library/uLibraryFolding.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibrarySearch.h"
#include "subtitles/uJsonText.h"
#include "units/uStdoutWrite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TOptions = TLibrarySearchOptions;

// One line, whatever the message holds (a file name with a line feed in it).
void Say(const QString& message) {
  std::fprintf(stderr, "quennel: %s\n", LibraryEscaped(message.toLocal8Bit(), true).constData());
}

// HH:MM:SS.mmm, written at out (room for 32 bytes); returns the end.
char* WriteTime(char* out, int64_t ms) {
  const int64_t hours = ms / 3600000;
  if (hours >= 100 || ms < 0)
    return out + std::snprintf(out, 32, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(hours),
                               static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                               static_cast<long long>(ms % 1000));
  const int64_t parts[] = {hours, ms / 60000 % 60, ms / 1000 % 60};
  for (int64_t part : parts) *out++ = char('0' + part / 10), *out++ = char('0' + part % 10), *out++ = ':';
  out[-1] = '.';
  *out++ = char('0' + ms % 1000 / 100), *out++ = char('0' + ms % 100 / 10), *out++ = char('0' + ms % 10);
  return out;
}

// A full disk or a closed file is an error, never a success.
void WriteOut(std::string_view text, bool isFlushed = false) {
  if (const std::string failure = WriteStdout(text, isFlushed); !failure.empty()) throw std::runtime_error(failure);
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
void WritePlain(TLibraryText& out, std::string_view path, const TLibraryStoredHit& hit) {
  // The text restored takes no more than its folded text and patch.
  char* at = out.Room(path.size() + 40 + LibraryEscapedRoom(qsizetype(hit.Folded.size()) + hit.Patch.size()));
  CopyLibraryBytes(at, path.data(), path.size());
  at += path.size();
  *at++ = '\t';
  at = WriteTime(at, hit.StartMs);
  *at++ = '\t';
  // Written from the text as kept, a piece at a time: escaping goes
  // character by character, and pieces are whole characters.
  if (hit.Patch.isEmpty()) {
    at = WriteLibraryEscaped(at, QByteArrayView(hit.Folded.data(), qsizetype(hit.Folded.size())), false, " / ");
  } else if (!ForEachLibraryPiece(hit.Folded, hit.Patch, [&](QByteArrayView piece) {
               // Most pieces of a patch are a capital letter.
               if (piece.size() == 1 && piece[0] >= 'A' && piece[0] <= 'Z') *at++ = piece[0];
               else at = WriteLibraryEscaped(at, piece, false, " / ");
             })) {
    throw TLibraryError(SQLITE_CORRUPT, "A run of entries in the library database is damaged");
  }
  *at++ = '\n';
  out.Done(at);
}

// Writes the plain lines of hits; a video's hits follow one another: its
// path is escaped once.
TLibraryHitWriter PlainWriter() {
  return [pathOf = static_cast<const char*>(nullptr), path = std::string()](TLibraryText& out,
                                                                            const TLibraryStoredHit& hit) mutable {
    if (hit.File.constData() != pathOf) {
      pathOf = hit.File.constData();
      path.clear();
      AppendLibraryEscaped(path, hit.File);
    }
    WritePlain(out, path, hit);
  };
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
    // Whether the update changed what a query reads.
    auto update = [&] {
      if (query.Scope.isEmpty()) return false;
      TProgressLine line;
      const TLibraryUpdate done = UpdateLibrary(db, query.Scope, [&](const TLibraryProgress& progress) {
        line.Show(progress);
        return true;
      });
      for (const QString& problem : done.Problems) Say(problem);
      return done.Read > 0 || done.Removed > 0;
    };
    count = 0;
    // Plain output of every hit, on two threads when there are many (the
    // second begins during the update); after damage, the hits already
    // written are passed over below.
    if (!options.OnHit && !options.isJson && written == 0) {
      WriteLibraryHits(db, query, PlainWriter, [&](std::string_view text, int64_t hits) {
        WriteOut(text);
        count += hits;
        written = count;
      }, {}, query.Scope.isEmpty() ? std::function<bool()>() : update);
      WriteOut({}, true);
      return;
    }
    update();
    TLibraryText out;
    std::string json;
    const TLibraryHitWriter plain = PlainWriter();
    // Whether a video's lines came from its transcript, asked once per video.
    TLibraryStmt sourceOf(db, "SELECT source FROM videos WHERE path=?");
    const char* transcriptOf = nullptr;
    bool isTranscript = false;
    // Plain output restores each text as it writes it.
    const bool isTextWanted = options.OnHit || options.isJson;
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
        json.clear();
        AppendJson(json, hit, isTranscript);
        out.Append(json);
      } else {
        plain(out, hit);
      }
      if (out.isFull()) {
        WriteOut(out.View());
        out.clear();
        written = count;
      }
      return true;
    }, isTextWanted);
    WriteOut(out.View());
    WriteOut({}, true);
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
