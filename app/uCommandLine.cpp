// quennel --cues FILE [--track N]: the entries the program reads from a
// subtitle file or a video, as JSON Lines on standard output.
#include "app/uCommandLine.h"

#include "subtitles/uJsonText.h"
#include "subtitles/uSubtitleCandidates.h"
#include "subtitles/uSubtitleFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr int ExitUsage = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "quennel: %s\n", message.c_str());
  return ExitUsage;
}

int PrintCues(const QString& file, int track) {
  TSubtitleText text;
  try {
    text = ReadSubtitlesFor(file, track);
  } catch (const std::exception& e) {
    std::string message = e.what();
    for (char& c : message)
      if (c == '\n') c = ' ';
    return Fail(message);
  }
  std::string out;
  for (const TSrtList& entry : text.Entries) {
    out += "{\"start_ms\":" + std::to_string(entry.Time0) + ",\"end_ms\":" + std::to_string(entry.Time1) +
           ",\"text\":";
    AppendJsonString(out, EntryText(entry.SubStr));
    out += "}\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) return Fail("cannot write the entries");
  std::fprintf(stderr, "quennel: %s: %s, %s, %zu entries\n", qPrintable(text.Source), qPrintable(text.Format),
               qPrintable(text.Encoding), text.Entries.size());
  return 0;
}

}  // namespace

std::optional<int> RunCommandLineMode(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (!args.contains(QStringLiteral("--cues"))) return std::nullopt;

  QCoreApplication app(argc, argv);
  QString file;
  int track = 0;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == u"--cues" || arg == u"--track") {
      if (i + 1 >= args.size()) return Fail(arg.toStdString() + " needs a value");
      const QString value = args[++i];
      if (arg == u"--cues") {
        file = value;
      } else {
        bool isOk = false;
        track = value.toInt(&isOk);
        if (!isOk || track < 1) return Fail("--track takes a number from 1, not \"" + value.toStdString() + "\"");
      }
    } else {
      return Fail("unknown argument \"" + arg.toStdString() + "\"; usage: quennel --cues FILE [--track N]");
    }
  }
  return PrintCues(file, track);
}
