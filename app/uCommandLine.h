// The command line: the window (a file to open, Qt's own options), or a mode
// that prints instead (--cues, --search). Every option is one row of the
// tables in uCommandLine.cpp; the parse, the help and the mistakes follow
// from them. It is all decided before any GUI object exists, so help, the
// version, the modes and the mistakes need no display.
#pragma once

#include "audio/uSpeechSyncCommand.h"
#include "export/uClipCommand.h"
#include "library/uLibrarySearchCommand.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TCommandMode;

// The modes' work that needs the sound, picture and export libraries: given
// by the full program, which has them. The lean entry hands every command
// line that NeedsMedia to the full program instead.
struct TMediaModes {
  int (*Sync)(const TSpeechSyncOptions&);
  int (*Transcribe)(const QByteArray& AVideo);
  int64_t (*Heard)(const QString& AText, const QList<QByteArray>& AVideos, bool AisJson);
  int (*Clips)(TLibrarySearchOptions, const TClipCommandOptions&);
  int (*Deck)(TLibrarySearchOptions, const QString& ADeckPath, int64_t APaddingMs);
};

class TCommandLine {
 public:
  TCommandLine(int argc, char** argv);

  // Help, the version, a mode or a mistake: said, done, and the exit status
  // (a mistake: one line on standard error and 2). Nothing when the
  // arguments ask for the window.
  std::optional<int> RunWithoutWindow();

  // Whether the arguments ask for the window or for a mode that needs the
  // media libraries; not for help, the version or a mistake.
  bool NeedsMedia() const;
  // Kept, not copied; before RunWithoutWindow for a command line that NeedsMedia.
  static void SetMediaModes(const TMediaModes& AModes);

  // What the window opens: the arguments that are no option.
  QStringList Files() const { return Arguments(); }
  // For the QApplication of the window and of a mode: the program's name
  // and Qt's own options, written the way Qt reads them.
  int& QtArgc() { return FQtArgc; }
  char** QtArgv() { return FQtArgv.data(); }

  // An option by its name without dashes ("track"). Values and arguments
  // come as text (bytes that are not UTF-8 as U+FFFD) or as the bytes given.
  bool isSet(const QString& AName) const { return FParser.isSet(AName); }
  QString Value(const QString& AName) const;
  QByteArray ValueBytes(const QString& AName) const;
  QStringList Arguments() const;
  QList<QByteArray> ArgumentBytes() const;

 private:
  QCommandLineParser FParser;
  QList<QByteArray> FQtArgs;
  std::vector<char*> FQtArgv;
  int FQtArgc = 0;
  QString FError;  // a mistake in the arguments, said as is
  const TCommandMode* FMode = nullptr;
};
