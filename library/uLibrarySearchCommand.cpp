// The command-line search: update the index for the paths, then print the
// matches in path and time order.
#include "library/uLibrarySearchCommand.h"

#include "library/uLibraryDb.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibrarySearch.h"
#include "subtitles/uJsonText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct TOptions {
  QString Text;
  bool isRegEx = false;
  bool isJson = false;
  QString Db;
  QStringList Paths;
};

void Say(const QString& message) { std::fprintf(stderr, "quennel: %s\n", message.toLocal8Bit().constData()); }

// HH:MM:SS.mmm
std::string TimeText(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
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
                 static_cast<long long>(progress.Total), progress.Folder.toLocal8Bit().constData());
  }

private:
  bool isShown;
  bool isDrawn = false;
  QElapsedTimer FClock;
};

// Arguments in the order given; false after saying why.
bool ParseArguments(const QStringList& args, TOptions& options) {
  bool isText = false;
  bool isOptionsDone = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (!isOptionsDone && arg == u"--search") {
      if (++i >= args.size()) {
        Say(QStringLiteral("--search needs the text to look for"));
        return false;
      }
      options.Text = args[i];
      isText = true;
    } else if (!isOptionsDone && arg == u"--regex") {
      options.isRegEx = true;
    } else if (!isOptionsDone && arg == u"--json") {
      options.isJson = true;
    } else if (!isOptionsDone && arg == u"--db") {
      if (++i >= args.size()) {
        Say(QStringLiteral("--db needs a file name"));
        return false;
      }
      options.Db = args[i];
    } else if (!isOptionsDone && arg == u"--") {
      isOptionsDone = true;
    } else if (!isOptionsDone && arg.startsWith(u"--")) {
      Say(QStringLiteral("unknown option %1").arg(arg));
      return false;
    } else {
      options.Paths << arg;
    }
  }
  if (!isText) {
    Say(QStringLiteral("--search needs the text to look for"));
    return false;
  }
  return true;
}

int Run(const TOptions& options) {
  const TLibraryQuery probe{options.Text, options.isRegEx, {}};
  if (const QString error = LibraryQueryError(probe); !error.isEmpty()) {
    Say(error);
    return 2;
  }
  TLibraryQuery query = probe;
  for (const QString& path : options.Paths) {
    if (!QFileInfo::exists(path)) {
      Say(QStringLiteral("%1: no such file or folder").arg(path));
      return 2;
    }
    query.Scope << LibraryPath(path);
  }

  TLibraryDb db(options.Db.isEmpty() ? DefaultLibraryPath() : options.Db, Say);
  if (!query.Scope.isEmpty()) {
    TProgressLine line;
    const TLibraryUpdate update = UpdateLibrary(db, query.Scope, [&](const TLibraryProgress& progress) {
      line.Show(progress);
      return true;
    });
    for (const QString& problem : update.Problems) Say(problem);
  }

  std::string out;
  const int64_t count = SearchLibrary(db, query, [&](const TLibraryHit& hit) {
    if (options.isJson) {
      out += "{\"path\":";
      AppendJsonString(out, hit.Path);
      out += ",\"start_ms\":" + std::to_string(hit.StartMs) + ",\"end_ms\":" + std::to_string(hit.EndMs) +
             ",\"text\":";
      AppendJsonString(out, hit.Text);
      out += "}\n";
    } else {
      QString text = hit.Text;
      text.replace(u'\n', QStringLiteral(" / "));
      out += hit.Path.toUtf8().toStdString() + '\t' + TimeText(hit.StartMs) + '\t' + text.toUtf8().toStdString() +
             '\n';
    }
    if (out.size() >= 1 << 16) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    return true;
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return count > 0 ? 0 : 1;
}

}  // namespace

bool isLibrarySearchCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--search") == 0) return true;
  }
  return false;
}

int RunLibrarySearchCommand(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TOptions options;
  if (!ParseArguments(app.arguments().mid(1), options)) return 2;
  try {
    return Run(options);
  } catch (const std::exception& error) {
    // A database that cannot be written (read-only, disk full) or read.
    Say(QString::fromLocal8Bit(error.what()));
    return 2;
  }
}
