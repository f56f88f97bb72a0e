// The command line's tables, its parse, and the modes that print.
#include "app/uCommandLine.h"

#include "library/uLibraryFiles.h"
#include "library/uLibrarySearchCommand.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uJsonText.h"
#include "subtitles/uSubtitleCandidates.h"
#include "subtitles/uSubtitleFile.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace {

// These are declared ahead because the Modes table below stores their addresses. Each one gets the
// parsed command line after the constructor has checked its argument count, and returns the exit
// status.
int RunCues(const TCommandLine& ACommandLine);
int RunSearch(const TCommandLine& ACommandLine);
int RunSync(const TCommandLine& ACommandLine);
int RunTranscribe(const TCommandLine& ACommandLine);
int RunHeardSearch(const TLibrarySearchOptions& options);

}  // namespace

// A mode: an option that asks for something other than the window.
struct TCommandMode {
  // This is the switch that selects the mode, without dashes. Dashed writes it with two dashes,
  // since each name in Modes is longer than one letter.
  const char* Name;
  // Words in brackets are optional, and a trailing "..." allows any number. RequiredArguments and
  // MostArguments read the counts from this text alone.
  const char* Arguments;  // what it takes besides options: "FILE", "TEXT [PATH...]"
  const char* Help;
  // RunWithoutWindow calls it inside a QCoreApplication. A mode with isMedia set reaches its work
  // through Media.
  int (*Run)(const TCommandLine&);
  // A set flag makes NeedsMedia true, so main hands the command line to the full program.
  bool isMedia;  // needs the sound, picture or export libraries
};

namespace {

// An option of one mode, or of the window (Mode nullptr).
struct TModeOption {
  const char* Name;
  // This is the Name of the mode the option belongs to, compared by isOptionOf; the constructor
  // refuses the option when it is given without that mode.
  const char* Mode;
  const char* Value;  // the value's name; nullptr for a switch
  const char* Help;
  // This counts only when the option is actually set. For example, "--search cat" stays in the
  // lean program, while "--search cat --supercut out.mp4" needs the media libraries.
  bool isMedia = false;  // makes its mode need the media libraries
};

// The order here is the order of the usage lines and help rows. A parse that sets two of these
// names is refused.
const TCommandMode Modes[] = {
    {"cues", "FILE", "print the entries of a subtitle file or video as JSON Lines", RunCues, false},
    {"search", "TEXT [PATH...]", "index the videos under PATH, print the lines holding TEXT", RunSearch, false},
    {"sync", "VIDEO", "fit the video's subtitles to its speech, print them as SRT", RunSync, true},
    {"transcribe", "VIDEO", "print the video's English speech as JSON Lines", RunTranscribe, true},
};

// Each Name is registered with the parser. A one-letter name such as "o" is shown as "-o". An
// option with a Value takes the next argument or the text after "=".
const TModeOption Options[] = {
    {"track", "cues", "N", "the N-th subtitle candidate, in the subtitle menu's order"},
    {"regex", "search", nullptr, "TEXT is a PCRE2 regular expression"},
    {"json", "search", nullptr, "one JSON object a line"},
    {"db", "search", "FILE", "the index (default ~/.cache/quennel/library.sqlite)"},
    {"heard", "search", nullptr, "also listen for TEXT in the speech of the videos", true},
    {"subs", "sync", "FILE", "fit FILE instead of the subtitles the video would open with"},
    {"o", "sync", "OUT.srt", "write the fitted subtitles to OUT.srt"},
    {"export-clips", "search", "DIR", "write each matching line as an MP4 clip into DIR", true},
    {"supercut", "search", "OUT.mp4", "write every matching line, in order, into one MP4", true},
    {"padding", "search", "MS", "clips, supercut and deck: time added before and after each line (default 250)"},
    {"fade", "search", "MS", "supercut: fade each line in and out over MS (default 0: none)"},
    {"export-apkg", "search", "DECK.apkg", "add every line found to the deck file, with its sound and picture",
     true},
};

// Set by the full program; the lean entry never runs a mode that needs it.
const TMediaModes* Media = nullptr;

// Qt's own options (QGuiApplication's, QApplication's and its X11
// platform's): known here so that they are no mistake, and handed to Qt.
const char* const QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                      "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session", "style",
                                      "stylesheet", "display", "name", "visual", "qmljsdebugger"};
// These Qt options take no value. When set, they are copied into FQtArgs, as are those in
// QtValueOptions.
const char* const QtSwitches[] = {"reverse", "nograb", "dograb", "widgetcount", "testability"};

// Only the first name of each list is queried. The parser reports an option as set under any of
// its names, so -h, --help and -? all count.
const QStringList HelpNames{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")};
const QStringList VersionNames{QStringLiteral("v"), QStringLiteral("version")};

// Fail returns this status. RunHeardSearch also returns it when the text search returned it or
// Heard gave a negative count.
constexpr int ExitUsage = 2;

// Prints "quennel: MESSAGE" on standard error in the local encoding and returns ExitUsage, so a
// caller can return its result directly.
int Fail(QString AMessage) {
  // One line, whatever a file name in it holds.
  AMessage.replace(u'\n', u' ').replace(u'\r', u' ');
  std::fprintf(stderr, "quennel: %s\n", AMessage.toLocal8Bit().constData());
  return ExitUsage;
}

// Arguments are bytes. Valid UTF-8 becomes its text and any other byte the
// lone surrogate U+DC80 + byte, which no UTF-8 gives, so the option parser
// works on text and a file name still comes back as the bytes given.
QString DecodeArgument(QByteArrayView ABytes) {
  QString text;
  for (qsizetype i = 0; i < ABytes.size();) {
    const auto lead = uchar(ABytes[i]);
    // The sequence length follows from the lead byte. 0xC0 and 0xC1 would only start overlong
    // two-byte forms, and 0xF5 and above would go past U+10FFFF. n is 0 for those bytes and for a
    // continuation byte.
    const int n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // These are the lead byte's payload bits. For "\xC3\xA9", n is 2 and code starts as 0x03, then
    // takes 0x29 from the next byte to give 0xE9, é.
    char32_t code = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    // A sequence cut off by the end of the argument is invalid, and only its lead byte is
    // replaced.
    bool isValid = n > 0 && i + n <= ABytes.size();
    for (int k = 1; isValid && k < n; ++k) {
      const auto next = uchar(ABytes[i + k]);
      isValid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong three- and four-byte forms, values past U+10FFFF and encoded surrogates are refused
    // too. So valid text never holds a lone surrogate, and the substitutes below cannot be
    // confused with real text.
    isValid = isValid && !(n == 3 && code < 0x800) && !(n == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
              !(code >= 0xD800 && code <= 0xDFFF);
    if (isValid) {
      text += QChar::fromUcs4(code);
      i += n;
    } else {
      // Only the lead byte is replaced and the scan moves on one byte, so the continuation bytes
      // after it are read again. For example, "\xE0\x80\x80" is overlong and becomes U+DCE0 U+DC80
      // U+DC80. ASCII is always valid, so substitutes lie in U+DC80..U+DCFF.
      text += QChar(char16_t(0xDC00 + lead));
      ++i;
    }
  }
  return text;
}

// This is the inverse of DecodeArgument. Text between substitutes goes out as UTF-8 and each
// substitute as its single byte, so EncodeArgument(DecodeArgument(b)) gives b back.
QByteArray EncodeArgument(QStringView AText) {
  QByteArray bytes;
  qsizetype from = 0;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    // A low surrogate right after a high one belongs to a real pair, a character past U+FFFF, and
    // is left to toUtf8.
    if (c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !AText[i - 1].isHighSurrogate())) {
      bytes += AText.sliced(from, i - from).toUtf8();
      bytes += char(c - 0xDC00);
      from = i + 1;
    }
  }
  // This appends the tail after the last substitute, or the whole text when there was none.
  return bytes + AText.sliced(from).toUtf8();
}

// Used wherever a value is read as text rather than as a file's bytes: in Value, Arguments and the
// parser's error message.
QString AsText(const QString& AArgument) { return QString::fromUtf8(EncodeArgument(AArgument)); }

QString Dashed(const char* AName) {
  // A one-letter name gets one dash ("o" gives "-o") and any longer one gets two ("track" gives
  // "--track").
  return (AName[0] && !AName[1] ? QStringLiteral("-") : QStringLiteral("--")) + QLatin1String(AName);
}

// AMode nullptr: the window.
bool isOptionOf(const TModeOption& AOption, const TCommandMode* AMode) {
  // With a mode, only options naming that mode match. Without one, only options with Mode nullptr
  // match, so a mode's option never counts for the window.
  return AMode ? AOption.Mode && qstrcmp(AOption.Mode, AMode->Name) == 0 : !AOption.Mode;
}

// "--track N"
QString OptionText(const TModeOption& AOption) {
  // A switch (Value nullptr) adds nothing after its dashed name.
  return Dashed(AOption.Name) + (AOption.Value ? u' ' + QLatin1String(AOption.Value) : QString());
}

// "--cues FILE [--track N]"; the window's "[FILE]".
QString Synopsis(const TCommandMode* AMode) {
  // For --search this gives "--search TEXT [PATH...] [--regex] [--json] ..." in the Options
  // table's order.
  QString line = AMode ? Dashed(AMode->Name) + u' ' + QLatin1String(AMode->Arguments) : QStringLiteral("[FILE]");
  for (const TModeOption& option : Options)
    if (isOptionOf(option, AMode)) line += QStringLiteral(" [") + OptionText(option) + u']';
  return line;
}

// What a mode must have: its arguments without brackets.
QStringList RequiredArguments(const TCommandMode& AMode) {
  // For "TEXT [PATH...]", the split gives TEXT and [PATH...], and the bracketed word is dropped,
  // leaving TEXT.
  QStringList words = QString::fromLatin1(AMode.Arguments).split(u' ', Qt::SkipEmptyParts);
  words.removeIf([](const QString& w) { return w.startsWith(u'['); });
  return words;
}

// How many arguments a mode may have; -1 for any number ("PATH...").
qsizetype MostArguments(const TCommandMode& AMode) {
  const QLatin1String arguments(AMode.Arguments);
  // "FILE" counts as one word. "TEXT [PATH...]" contains "..." and gives -1, so the constructor
  // skips the upper bound.
  return arguments.contains(QLatin1String("...")) ? -1 : QString(arguments).split(u' ', Qt::SkipEmptyParts).size();
}

// quennel --cues FILE [--track N]: the entries as JSON Lines on standard
// output, the source and its encoding in one line on standard error.
int RunCues(const TCommandLine& ACommandLine) {
  // This stays 0 when --track is absent. A given value must parse as an integer of at least 1.
  int track = 0;
  if (ACommandLine.isSet(QStringLiteral("track"))) {
    const QString value = ACommandLine.Value(QStringLiteral("track"));
    bool isOk = false;
    track = value.toInt(&isOk);
    if (!isOk || track < 1) return Fail(QStringLiteral("--track takes a number from 1, not \"%1\"").arg(value));
  }
  TSubtitleText text;
  try {
    // The constructor refused --cues with fewer or more than its FILE, so there is exactly one
    // argument here.
    text = ReadSubtitlesFor(ACommandLine.Arguments().front(), track);
  } catch (const std::exception& e) {
    return Fail(QString::fromLocal8Bit(e.what()).replace(u'\n', u' '));
  }
  // Each entry becomes one line such as {"start_ms":1000,"end_ms":2500,"text":"Hi"}. All lines are
  // built in one string before a single write.
  std::string out;
  for (const TSrtList& entry : text.Entries) {
    out += "{\"start_ms\":" + std::to_string(entry.Time0) + ",\"end_ms\":" + std::to_string(entry.Time1) +
           ",\"text\":";
    AppendJsonString(out, EntryText(entry.SubStr));
    out += "}\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A failed write ends with the usage status before the summary line is printed.
  if (std::fflush(stdout) != 0) return Fail(QStringLiteral("cannot write the entries"));
  // The summary goes to standard error, so standard output holds only the JSON Lines.
  std::fprintf(stderr, "quennel: %s: %s, %s, %zu entries\n", qPrintable(text.Source), qPrintable(text.Format),
               qPrintable(text.Encoding), text.Entries.size());
  return 0;
}

// Builds the search options from the arguments and picks one of four ends: listening (--heard), a
// deck, clips or a supercut, or the plain text search.
int RunSearch(const TCommandLine& ACommandLine) {
  TLibrarySearchOptions options;
  QList<QByteArray> arguments = ACommandLine.ArgumentBytes();
  // The first argument is the text sought, decoded as a local file name would be; the rest stay
  // bytes as PATHs.
  options.Text = QFile::decodeName(arguments.takeFirst());
  options.Paths = arguments;
  options.isRegEx = ACommandLine.isSet(QStringLiteral("regex"));
  options.isJson = ACommandLine.isSet(QStringLiteral("json"));
  if (ACommandLine.isSet(QStringLiteral("db"))) {
    options.Db = ACommandLine.Value(QStringLiteral("db"));
    // The database is opened through Qt, which reaches only a name that is text.
    if (QFile::encodeName(options.Db) != ACommandLine.ValueBytes(QStringLiteral("db")))
      return Fail(QStringLiteral("--db needs a file name that is valid text"));
  }
  // --heard is checked before the export options, so it never reaches Media together with an
  // export.
  if (ACommandLine.isSet(QStringLiteral("heard"))) {
    if (ACommandLine.isSet(QStringLiteral("export-clips")) || ACommandLine.isSet(QStringLiteral("supercut")) ||
        ACommandLine.isSet(QStringLiteral("export-apkg")))
      return Fail(QStringLiteral("--heard prints what it hears; it does not go with an export"));
    return RunHeardSearch(options);
  }
  TClipCommandOptions clips;
  clips.ClipsDir = ACommandLine.Value(QStringLiteral("export-clips"));
  clips.Supercut = ACommandLine.Value(QStringLiteral("supercut"));
  // PadMs and FadeMs keep their TClipCommandOptions defaults when their option is absent. For
  // example, "--padding 300" gives PadMs 300, while "--padding 70000" is refused.
  for (auto [name, ms] : {std::pair{"padding", &clips.PadMs}, std::pair{"fade", &clips.FadeMs}}) {
    if (!ACommandLine.isSet(QLatin1String(name))) continue;
    const QString value = ACommandLine.Value(QLatin1String(name));
    bool isOk = false;
    *ms = value.toLongLong(&isOk);
    if (!isOk || *ms < 0 || *ms > 60'000)
      return Fail(QStringLiteral("--%1 takes milliseconds from 0 to 60000, not \"%2\"").arg(name, value));
    // This is checked after the value, so a bad number is reported first. A padding or fade with
    // no export to act on is refused rather than ignored.
    if (clips.ClipsDir.isEmpty() && clips.Supercut.isEmpty() && !ACommandLine.isSet(QStringLiteral("export-apkg")))
      return Fail(QStringLiteral("--%1 goes with --export-clips, --supercut or --export-apkg").arg(name));
  }
  // The deck takes precedence over clips and a supercut when both are given, and it receives only
  // the padding.
  if (ACommandLine.isSet(QStringLiteral("export-apkg")))
    return Media->Deck(options, ACommandLine.Value(QStringLiteral("export-apkg")), clips.PadMs);
  // --export-clips, --supercut and --export-apkg carry isMedia, so NeedsMedia sent any such
  // command line to the full program, which sets Media.
  if (!clips.ClipsDir.isEmpty() || !clips.Supercut.isEmpty()) return Media->Clips(options, clips);
  return RunLibrarySearchCommand(options);
}

// Runs the text search over the PATHs first, then listens to each video WalkLibrary finds under
// them.
int RunHeardSearch(const TLibrarySearchOptions& options) {
  if (options.isRegEx) return Fail(QStringLiteral("--heard listens for words, not a --regex"));
  if (options.Paths.isEmpty()) return Fail(QStringLiteral("--heard needs the PATH of videos to listen to"));
  const int status = RunLibrarySearchCommand(options);
  // A usage mistake from the text search ends here, before any listening.
  if (status == ExitUsage) return status;
  QList<QByteArray> videos;
  for (const QByteArray& video : WalkLibrary(options.Paths).Videos) videos << LibraryNativePath(video);
  const int64_t heard = Media->Heard(options.Text, videos, options.isJson);
  if (heard < 0) return ExitUsage;
  // A negative count from Heard has already given 2. Otherwise the result is 0 when the text
  // search returned 0 or anything was heard: status 1 with 3 heard gives 0, and status 1 with none
  // heard gives 1.
  return status == 0 || heard > 0 ? 0 : 1;
}

int RunTranscribe(const TCommandLine& ACommandLine) {
  // --transcribe takes exactly VIDEO, which is handed on as the bytes given.
  return Media->Transcribe(ACommandLine.ArgumentBytes().front());
}

int RunSync(const TCommandLine& ACommandLine) {
  TSpeechSyncOptions options;
  // File names go through the given bytes and QFile::decodeName, the local file-name encoding,
  // rather than the UTF-8 text that Value would give.
  options.Video = QFile::decodeName(ACommandLine.ArgumentBytes().front());
  if (ACommandLine.isSet(QStringLiteral("subs"))) options.Subs = QFile::decodeName(ACommandLine.ValueBytes(QStringLiteral("subs")));
  if (ACommandLine.isSet(QStringLiteral("o"))) options.Output = QFile::decodeName(ACommandLine.ValueBytes(QStringLiteral("o")));
  return Media->Sync(options);
}

// The usage and every option, as --help prints it.
QString CommandLineHelp() {
  QString help = QStringLiteral("Usage: quennel ") + Synopsis(nullptr) + u'\n';
  for (const TCommandMode& mode : Modes) help += QStringLiteral("       quennel ") + Synopsis(&mode) + u'\n';
  help += QStringLiteral(
      "       quennel --help | --version\n\n"
      "Without a mode the window opens, and plays FILE when one is given; Qt's own\n"
      "options (-platform, -style...) go to Qt.\n\n");
  // Rows are collected first so that the left column can be padded to the widest entry.
  QList<std::pair<QString, QString>> rows;
  for (const TModeOption& option : Options)
    if (isOptionOf(option, nullptr)) rows.append({OptionText(option), QString::fromUtf8(option.Help)});
  for (const TCommandMode& mode : Modes) {
    rows.append({Dashed(mode.Name) + u' ' + QLatin1String(mode.Arguments), QString::fromUtf8(mode.Help)});
    for (const TModeOption& option : Options)
      if (isOptionOf(option, &mode))
        rows.append({QStringLiteral("  ") + OptionText(option), QString::fromUtf8(option.Help)});
  }
  rows.append({QStringLiteral("-h, --help"), QStringLiteral("print this help")});
  rows.append({QStringLiteral("-v, --version"), QStringLiteral("print the version")});
  qsizetype width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  // width is the longest left text, and each left text is padded to width + 2. So in a table 25
  // wide, a 10-character left text is followed by 17 spaces before its help.
  for (const auto& [left, right] : rows) help += QStringLiteral("  ") + left.leftJustified(width + 2) + right + u'\n';
  return help;
}

}  // namespace

// The parser learns every name it may meet (help, version, the modes, their options and Qt's), so
// only unknown names are errors. It then parses the decoded argv.
TCommandLine::TCommandLine(int argc, char** argv) {
  // -platform as Qt writes it, and --search alike; no bundles of letters.
  FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  FParser.addOption(QCommandLineOption(HelpNames));
  FParser.addOption(QCommandLineOption(VersionNames));
  // A mode is a plain switch; its FILE or TEXT arrives as positional arguments.
  for (const TCommandMode& mode : Modes) FParser.addOption(QCommandLineOption(QString::fromLatin1(mode.Name)));
  for (const TModeOption& option : Options)
    FParser.addOption(QCommandLineOption(QString::fromLatin1(option.Name), {},
                                         option.Value ? QString::fromLatin1(option.Value) : QString()));
  // These are registered with a value, so "-platform xcb" is not read as a switch followed by a
  // positional FILE.
  for (const char* name : QtValueOptions)
    FParser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("value")));
  for (const char* name : QtSwitches) FParser.addOption(QCommandLineOption(QString::fromLatin1(name)));

  QStringList args;
  // argv[0] is included, because QCommandLineParser::parse treats the first entry as the program
  // name.
  for (int i = 0; i < argc; ++i) args << DecodeArgument(argv[i]);
  const bool isParsed = FParser.parse(args);
  // Qt is given its options as it reads them, "-platform NAME", whichever
  // way they were written ("--platform=NAME" too), and nothing else.
  FQtArgs << QByteArray(argc > 0 ? argv[0] : "quennel");
  for (const char* name : QtValueOptions)
    for (const QString& value : FParser.values(QString::fromLatin1(name)))
      FQtArgs << '-' + QByteArray(name) << EncodeArgument(value);
  for (const char* name : QtSwitches)
    if (FParser.isSet(QString::fromLatin1(name))) FQtArgs << '-' + QByteArray(name);
  // FQtArgv points into the byte arrays of FQtArgs, which are not changed after this. It ends with
  // nullptr as argv does, and FQtArgc leaves that entry out.
  for (QByteArray& arg : FQtArgs) FQtArgv.push_back(arg.data());
  FQtArgc = int(FQtArgv.size());
  FQtArgv.push_back(nullptr);
  // The Qt arguments are built before this return, so even a failed parse leaves QtArgc and QtArgv
  // filled.
  if (!isParsed) {
    // "Unknown option 'x'." as one line of ours.
    FError = FParser.errorText().trimmed();
    if (!FError.isEmpty()) FError[0] = FError[0].toLower();
    if (FError.endsWith(u'.')) FError.chop(1);
    // AsText turns substitute characters in a quoted name back into printable text before the hint
    // is appended.
    FError = AsText(FError) + QStringLiteral("; see quennel --help");
    return;
  }
  // Asked for help, whatever else is there.
  if (FParser.isSet(HelpNames.front()) || FParser.isSet(VersionNames.front())) return;
  // A second mode sets the error and stops the parse, so "--cues a --sync b" is reported as not
  // going together.
  for (const TCommandMode& mode : Modes) {
    if (!FParser.isSet(QString::fromLatin1(mode.Name))) continue;
    if (FMode) {
      FError = QStringLiteral("%1 and %2 do not go together").arg(Dashed(FMode->Name), Dashed(mode.Name));
      return;
    }
    FMode = &mode;
  }
  for (const TModeOption& option : Options) {
    // Any option set outside its mode is refused, also when no mode is given; in that case the
    // message names the mode it needs.
    if (FParser.isSet(QString::fromLatin1(option.Name)) && !isOptionOf(option, FMode)) {
      const QString name = Dashed(option.Name);
      FError = option.Mode ? QStringLiteral("%1 goes with %2").arg(name, Dashed(option.Mode))
                           : QStringLiteral("%1 is for the window, not %2").arg(name, Dashed(FMode->Name));
      return;
    }
  }
  // Without a mode, the positional arguments are the window's files and are not counted.
  if (!FMode) return;
  const QStringList required = RequiredArguments(*FMode);
  const qsizetype most = MostArguments(*FMode);
  const QStringList given = Arguments();
  // For --search with no argument this reads "--search needs TEXT". For "--cues a b" it reads
  // "--cues takes FILE; "b" is one too many".
  if (given.size() < required.size())
    FError = QStringLiteral("%1 needs %2").arg(Dashed(FMode->Name), required.join(u' '));
  else if (most >= 0 && given.size() > most)
    FError = QStringLiteral("%1 takes %2; \"%3\" is one too many")
                 .arg(Dashed(FMode->Name), QLatin1String(FMode->Arguments), given[most]);
}

// This is kept as a pointer in the file-wide Media, so AModes must outlive every mode run. Media
// stays null in the lean program.
void TCommandLine::SetMediaModes(const TMediaModes& AModes) { Media = &AModes; }

bool TCommandLine::NeedsMedia() const {
  // Help, the version and mistakes are printed by the lean program, even when a mode named with
  // them would need media.
  if (!FError.isEmpty() || FParser.isSet(HelpNames.front()) || FParser.isSet(VersionNames.front())) return false;
  // No mode means the window, which always runs in the full program.
  if (!FMode || FMode->isMedia) return true;
  return std::any_of(std::begin(Options), std::end(Options), [this](const TModeOption& option) {
    return option.isMedia && isOptionOf(option, FMode) && FParser.isSet(QString::fromLatin1(option.Name));
  });
}

// main calls this only when NeedsMedia is false, which rules out the window, so there it never
// returns nothing. A mistake is reported before help, and help before the version.
std::optional<int> TCommandLine::RunWithoutWindow() {
  if (!FError.isEmpty()) return Fail(FError);
  if (FParser.isSet(HelpNames.front())) {
    std::fputs(CommandLineHelp().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (FParser.isSet(VersionNames.front())) {
    std::printf("quennel %s\n", qPrintable(GetVersionStr()));
    return 0;
  }
  if (!FMode) return std::nullopt;
  // A core application, without a display, lives for the mode's run and receives Qt's own options.
  QCoreApplication app(FQtArgc, FQtArgv.data());
  return FMode->Run(*this);
}

// Returns the text of the option's last value, with U+FFFD where the bytes were not UTF-8, or
// empty when the option is absent.
QString TCommandLine::Value(const QString& AName) const { return AsText(FParser.value(AName)); }

// Returns the value's bytes exactly as given, for use as a file name.
QByteArray TCommandLine::ValueBytes(const QString& AName) const { return EncodeArgument(FParser.value(AName)); }

QStringList TCommandLine::Arguments() const {
  QStringList texts;
  // Returns each positional argument as text; ArgumentBytes below returns the same arguments as
  // the bytes given.
  for (const QString& argument : FParser.positionalArguments()) texts << AsText(argument);
  return texts;
}

QList<QByteArray> TCommandLine::ArgumentBytes() const {
  QList<QByteArray> bytes;
  for (const QString& argument : FParser.positionalArguments()) bytes << EncodeArgument(argument);
  return bytes;
}
