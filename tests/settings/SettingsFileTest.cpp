/*
 * Tests the settings file. LoadSettingsFrom reads [System] keys into shared globals with range and
 * parse rules, and SaveSettingsTo rewrites only the keys it owns while keeping every other byte.
 * The file sits beside the executable or falls back to the config folder. Each test sets the
 * globals, loads or saves a file in a temporary folder, then compares values or exact bytes, and
 * it resets the globals at the end because every test in the process shares them. Permission cases
 * run in a probe process, dropped to an unprivileged user when the tests run as root.
 */
#include "settings/uFMXUtils.h"
#include "tests/settings/FileTestUtil.h"
#include "settings/uSettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Bundles the three globals so one EXPECT_EQ compares them all and prints all three on failure.
// Dark is printed through int so a uint8_t does not show as a character.
struct TValues {
  uint8_t Dark;
  int32_t Font;
  bool JA;
  bool operator==(const TValues&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TValues& v) {
  return os << "{DarkMode " << int(v.Dark) << ", FontSize " << v.Font << ", isSetJA " << v.JA << "}";
}

// Startup holds the first-start values; Changed differs from it in all three fields. A case can
// therefore tell a kept value from one reset to its default.
constexpr TValues Startup{0, 0, true};
constexpr TValues Changed{2, 3, false};

// Each case sets Before, loads, and expects After. Worked rules: FontSize 9 or 99999999999 clamps
// to 5, and -3 clamps to 0. DarkMode 7 becomes 0. "+2" is accepted, and isSetJA=-1 reads as true.
// Hex, fractions, exponents and words keep the current value. A first key wins over a later
// duplicate. Keys in other sections or behind ; or # are ignored.
TEST(SettingsLoad, ReadsTheRulesOfEachValue) {
  struct {
    const char* Name;
    const char* Content;  // nullptr: no file
    TValues Before, After;
  } const cases[] = {
      {"missing file", nullptr, Startup, Startup},
      {"missing file keeps values", nullptr, Changed, Changed},
      {"plain", "[System]\nDarkMode=1\nFontSize=4\nisSetJA=0\n", Startup, {1, 4, false}},
      {"case-mixed names", "[sYsTeM]\ndarkmode=2\nFONTSIZE=3\nIsSetJa=0\n", Startup, {2, 3, false}},
      {"spaces around names and values", "  [ System ]\n  DarkMode = 2 \n\tFontSize\t=\t1\n", Startup, {2, 1, true}},
      {"font size above the range", "[System]\nFontSize=9\n", Startup, {0, 5, true}},
      {"font size below the range", "[System]\nFontSize=-3\n", Changed, {2, 0, false}},
      {"huge font size", "[System]\nFontSize=99999999999\n", Startup, {0, 5, true}},
      {"unknown dark mode is Auto", "[System]\nDarkMode=7\n", Changed, {0, 3, false}},
      {"non-numeric at start", "[System]\nDarkMode=dark\nisSetJA=yes\n", Startup, Startup},
      {"non-numeric keeps the current value",
       "[System]\nDarkMode=dark\nFontSize=\nisSetJA=no\n", Changed, Changed},
      {"not decimal", "[System]\nDarkMode=0x2\nFontSize=1.5\nisSetJA=1e3\n", Changed, Changed},
      {"signed decimal", "[System]\nDarkMode=+2\nFontSize=+1\nisSetJA=-1\n", {0, 0, false}, {2, 1, true}},
      {"other sections do not count", "[Other]\nDarkMode=2\n[System]\nFontSize=1\n[More]\nisSetJA=0\n",
       Startup, {0, 1, true}},
      {"first of two keys wins", "[System]\nDarkMode=1\nDarkMode=2\n", Startup, {1, 0, true}},
      {"BOM and CRLF", "\xEF\xBB\xBF[System]\r\nDarkMode=2\r\nFontSize=2\r\n", Startup, {2, 2, true}},
      {"comments are not keys", "[System]\n;DarkMode=2\n#FontSize=2\n", Startup, Startup},
      {"junk lines", "\x01\xFF[System\n=\n==\n[System]\nDarkMode=1", Startup, {1, 0, true}},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = dir.filePath(QStringLiteral("quennel.ini"));
    // Removed first so a case without content never sees the previous case's file.
    QFile::remove(file);
    if (c.Content) WriteAll(file, c.Content);
    DarkMode = c.Before.Dark;
    FontSize = c.Before.Font;
    isSetJA = c.Before.JA;
    LoadSettingsFrom(file);
    EXPECT_EQ((TValues{DarkMode, FontSize, isSetJA}), c.After);
    if (!c.Content) {
      EXPECT_FALSE(QFileInfo::exists(file)) << "loading must not create the file";
    }
  }
  // Restores the shared globals for later tests.
  DarkMode = 0, FontSize = 0, isSetJA = true;
}

// Only DarkMode and FontSize are written. A key already in a case-insensitive [System] section is
// rewritten in place, keeping its spelling and spacing. A missing key is appended after that
// section's last line, before the blank line. A missing section is added at the end, after a
// newline. The file's BOM and CRLF endings are kept. isSetJA is never written.
TEST(SettingsSave, ChangesTheTwoKeysAndKeepsEverythingElse) {
  struct {
    const char* Name;
    const char* Before;  // nullptr: no file
    uint8_t Dark;
    int32_t Font;
    const char* After;
  } const cases[] = {
      {"first exit creates the file", nullptr, 0, 0, "[System]\nDarkMode=0\nFontSize=0\n"},
      {"other keys, sections, comments and isSetJA stay",
       "; written by hand\n[Window]\nLeft=10\n\n[system]\nisSetJA=0\ndarkmode = 1\nExtra=x\n\n[Last]\nk=v\n", 2, 4,
       "; written by hand\n[Window]\nLeft=10\n\n[system]\nisSetJA=0\ndarkmode = 2\nExtra=x\nFontSize=4\n\n[Last]\nk=v\n"},
      {"section added when missing", "[Other]\nk=v", 1, 5, "[Other]\nk=v\n[System]\nDarkMode=1\nFontSize=5\n"},
      {"BOM and CRLF kept", "\xEF\xBB\xBF[System]\r\nFontSize=1\r\n", 2, 3,
       "\xEF\xBB\xBF[System]\r\nFontSize=3\r\nDarkMode=2\r\n"},
      {"bytes that are not UTF-8 kept", "[Other]\nname=\xFF\xFE caf\xC3\xA9\n[System]\nDarkMode=1\n", 0, 2,
       "[Other]\nname=\xFF\xFE caf\xC3\xA9\n[System]\nDarkMode=0\nFontSize=2\n"},
      {"only the first of two keys changes", "[System]\nDarkMode=1\nDarkMode=1\n", 2, 0,
       "[System]\nDarkMode=2\nDarkMode=1\nFontSize=0\n"},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = dir.filePath(QStringLiteral("quennel.ini"));
    QFile::remove(file);
    if (c.Before) WriteAll(file, c.Before);
    DarkMode = c.Dark;
    FontSize = c.Font;
    SaveSettingsTo(file);
    EXPECT_EQ(ReadAll(file).toStdString(), std::string(c.After));
    // What was saved reads back, and nothing but the file was left in the folder.
    DarkMode = 9, FontSize = -1;
    LoadSettingsFrom(file);
    EXPECT_EQ(DarkMode, c.Dark);
    EXPECT_EQ(FontSize, c.Font);
    // Hidden is included so a leftover temporary or dot file would also be caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quennel.ini"});
  }
  DarkMode = 0, FontSize = 0, isSetJA = true;
}

// The lines panel's key is written once it differs from the first start's
// (shown), and kept.
TEST(SettingsFile, LinesPanelIsAnExtraKey) {
  // LinesPanel is written only when it differs from the default (shown), or when the key already
  // exists. An existing key is updated in place, ahead of the appended DarkMode and FontSize.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("quennel.ini"));
  DarkMode = 0, FontSize = 0;
  const struct {
    const char* Before;
    bool Shown;
    const char* After;
  } cases[] = {
      {"[System]\nDarkMode=0\n", true, "[System]\nDarkMode=0\nFontSize=0\n"},  // the default
      {"[System]\nDarkMode=0\n", false, "[System]\nDarkMode=0\nFontSize=0\nLinesPanel=0\n"},
      {"[System]\nLinesPanel=0\n", true, "[System]\nLinesPanel=1\nDarkMode=0\nFontSize=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.After);
    WriteAll(file, c.Before);
    isLinesPanel = c.Shown;
    SaveSettingsTo(file);
    EXPECT_EQ(ReadAll(file).toStdString(), std::string(c.After));
    // Read back; a file without the key leaves the setting as it was.
    isLinesPanel = !c.Shown;
    LoadSettingsFrom(file);
    // If the saved text has LinesPanel, loading restores c.Shown; otherwise the flipped value
    // stays.
    EXPECT_EQ(isLinesPanel, std::string(c.After).find("LinesPanel") != std::string::npos ? c.Shown : !c.Shown);
  }
  isLinesPanel = DefaultLinesPanel;
}

// The pause between repeats of a looped line: written once it differs from
// its default, read back within 0 to 3 s.
TEST(SettingsFile, LoopPauseIsAnExtraKey) {
  // LoopPause follows the same rule as LinesPanel. The third save shows an existing key rewritten
  // even at the default, 500. Loading clamps: 9000 gives MaxLoopPauseMs and -5 gives 0.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("quennel.ini"));
  DarkMode = 0, FontSize = 0;
  const struct {
    const char* Before;
    int32_t Pause;
    const char* After;
  } saves[] = {
      {"[System]\n", DefaultLoopPauseMs, "[System]\nDarkMode=0\nFontSize=0\n"},
      {"[System]\n", 1500, "[System]\nDarkMode=0\nFontSize=0\nLoopPause=1500\n"},
      {"[System]\nLoopPause=0\n", DefaultLoopPauseMs, "[System]\nLoopPause=500\nDarkMode=0\nFontSize=0\n"},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.After);
    WriteAll(file, c.Before);
    LoopPauseMs = c.Pause;
    SaveSettingsTo(file);
    EXPECT_EQ(ReadAll(file).toStdString(), std::string(c.After));
  }
  const struct {
    const char* Text;
    int32_t Pause;
  } loads[] = {{"[System]\nLoopPause=0\n", 0}, {"[System]\nLoopPause=9000\n", MaxLoopPauseMs},
               {"[System]\nLoopPause=-5\n", 0}, {"[System]\nLoopPause=2500\n", 2500}};
  for (const auto& c : loads) {
    SCOPED_TRACE(c.Text);
    WriteAll(file, c.Text);
    LoopPauseMs = DefaultLoopPauseMs;
    LoadSettingsFrom(file);
    EXPECT_EQ(LoopPauseMs, c.Pause);
  }
  LoopPauseMs = DefaultLoopPauseMs;
}

// What the window had when it closed: volume, geometry and the search's
// regular-expression switch, each written once it differs from the start.
TEST(SettingsFile, WindowStateKeysComeBack) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("quennel.ini"));
  DarkMode = 0, FontSize = 0;
  // The length is given explicitly because the bytes contain zeros.
  const QByteArray geometry("\x01\xD9\xD0\xCB\x00\x03\x00\x00\xFF", 9);  // bytes of every kind
  const struct {
    const char* Before;
    float Volume;
    QByteArray Geometry;
    bool RegEx;
    bool Heard;
    // Volume is written in short decimal ("0.35") and also when 0, since only 1.0 counts as the
    // start value. Geometry is written as base64 and the two switches as 0 or 1. Keys already
    // present are rewritten even at their start values, an empty geometry as an empty value.
    const char* After;
  } saves[] = {
      {"", 1.0f, {}, false, false, "[System]\nDarkMode=0\nFontSize=0\n"},
      {"", 0.35f, geometry, true, true,
       "[System]\nDarkMode=0\nFontSize=0\nVolume=0.35\nWindowGeometry=AdnQywADAAD/\nRegEx=1\nHeardSearch=1\n"},
      {"[System]\nVolume=0.5\nRegEx=1\nWindowGeometry=AA==\nHeardSearch=1\n", 1.0f, {}, false, false,
       "[System]\nVolume=1\nRegEx=0\nWindowGeometry=\nHeardSearch=0\nDarkMode=0\nFontSize=0\n"},
      {"", 0.0f, {}, false, false, "[System]\nDarkMode=0\nFontSize=0\nVolume=0\n"},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.After);
    WriteAll(file, c.Before);
    PlayerVolume = c.Volume, WindowGeometry = c.Geometry, isSearchRegEx = c.RegEx, isSearchHeard = c.Heard;
    SaveSettingsTo(file);
    EXPECT_EQ(ReadAll(file).toStdString(), std::string(c.After));
    // Read back at the next start.
    PlayerVolume = 1.0f, WindowGeometry.clear(), isSearchRegEx = false, isSearchHeard = false;
    LoadSettingsFrom(file);
    EXPECT_EQ(PlayerVolume, c.Volume);
    EXPECT_EQ(WindowGeometry, c.Geometry);
    EXPECT_EQ(isSearchRegEx, c.RegEx);
    EXPECT_EQ(isSearchHeard, c.Heard);
  }
  // A value that cannot be what was written leaves the setting as it is.
  const struct {
    const char* Text;
    float Volume;
    QByteArray Geometry;
  } loads[] = {
      {"[System]\nVolume=7\n", 1.0f, "kept"},
      {"[System]\nVolume=-0.5\n", 0.0f, "kept"},
      {"[System]\nVolume= 0.25 \n", 0.25f, "kept"},
      {"[System]\nVolume=nan\nWindowGeometry=not base64!\n", 0.75f, "kept"},
      {"[System]\nVolume=inf\nWindowGeometry=\n", 0.75f, {}},
      {"[System]\nVolume=half\nWindowGeometry=AAE=\n", 0.75f, QByteArray("\x00\x01", 2)},
  };
  for (const auto& c : loads) {
    SCOPED_TRACE(c.Text);
    WriteAll(file, c.Text);
    PlayerVolume = 0.75f, WindowGeometry = "kept";
    LoadSettingsFrom(file);
    EXPECT_EQ(PlayerVolume, c.Volume);
    EXPECT_EQ(WindowGeometry, c.Geometry);
  }
  PlayerVolume = 1.0f, WindowGeometry.clear(), isSearchRegEx = false, isSearchHeard = false;
}

// The library's folders come back from a save byte for byte, whatever a
// hand-edited file holds: names that are not UTF-8, empty keys, gaps.
TEST(SettingsFile, LibraryFoldersSurviveASaveAsTheyWere) {
  // Folders are loaded in the order of the numbers in their FolderN keys, matched without regard
  // to case. Empty or blank values are skipped, and "Folder01" is not a folder key. Saving
  // renumbers from 1 without gaps, writes each folder's original bytes, reuses existing lines, and
  // drops surplus Folder lines.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("quennel.ini"));
  DarkMode = 0, FontSize = 0;
  const QByteArray head = "[System]\nDarkMode=0\nFontSize=0\n";
  const struct {
    const char* Name;
    QByteArray Before;
    int Folders;  // how many load
    QByteArray After;
  } cases[] = {
      {"names that are not UTF-8",
       head + "[Library]\nFolder1=/media/caf\xE9\nFolder2=/media/ok\nFolder3=/x/\xFF\xFE\n", 3,
       head + "[Library]\nFolder1=/media/caf\xE9\nFolder2=/media/ok\nFolder3=/x/\xFF\xFE\n"},
      {"two names that read the same", head + "[Library]\nFolder1=/a\xE8\nFolder2=/a\xE9\n", 2,
       head + "[Library]\nFolder1=/a\xE8\nFolder2=/a\xE9\n"},
      {"a replacement character that is really there",
       head + "[Library]\nFolder1=/a\xEF\xBF\xBD\n", 1, head + "[Library]\nFolder1=/a\xEF\xBF\xBD\n"},
      {"an empty first key", head + "[Library]\nFolder1=\nFolder2=/a\nFolder3=/b\n", 2,
       head + "[Library]\nFolder1=/a\nFolder2=/b\n"},
      {"an empty key between", head + "[Library]\nFolder1=/a\nFolder2=  \nFolder3=/b\n", 2,
       head + "[Library]\nFolder1=/a\nFolder2=  /b\n"},
      {"gaps in the numbers, out of order", head + "[Library]\nfolder7=/c\nFolder2=/a\nFOLDER4=/b\n", 3,
       head + "[Library]\nFolder2=/b\nFolder1=/a\nFolder3=/c\n"},
      {"other keys stay", head + "[Library]\nFolder01=/x\nNote=n\nFolder1=\nFolder2=/a\n", 1,
       head + "[Library]\nFolder01=/x\nNote=n\nFolder1=/a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteAll(file, c.Before);
    LibraryFolders.clear();
    LoadSettingsFrom(file);
    EXPECT_EQ(LibraryFolders.size(), c.Folders) << LibraryFolders.join('|').toStdString();
    const QStringList loaded = LibraryFolders;
    SaveSettingsTo(file);
    EXPECT_EQ(ReadAll(file).toStdString(), c.After.toStdString());
    LoadSettingsFrom(file);
    // A load after the save must give the same list, so the bytes round-trip through the QStrings.
    EXPECT_EQ(LibraryFolders, loaded);
  }

  // Removing or adding folders in the window keeps the bytes of the others.
  WriteAll(file, head + "[Library]\nFolder1=/media/ok\nFolder2=/media/caf\xE9\nFolder3=/m/\xE9t\xE9\n");
  LoadSettingsFrom(file);
  ASSERT_EQ(LibraryFolders.size(), 3);
  // The QString list is edited directly; the remaining folders must still be saved with their
  // original non-UTF-8 bytes, and the new one is appended as Folder3.
  LibraryFolders.removeFirst();
  LibraryFolders.append(QStringLiteral("/media/new"));
  SaveSettingsTo(file);
  EXPECT_EQ(ReadAll(file).toStdString(),
            (head + "[Library]\nFolder1=/media/caf\xE9\nFolder2=/m/\xE9t\xE9\nFolder3=/media/new\n").toStdString());
  // Shrinking the list to one removes the other Folder lines entirely.
  LibraryFolders = {QStringLiteral("/media/new")};
  SaveSettingsTo(file);
  EXPECT_EQ(ReadAll(file).toStdString(), (head + "[Library]\nFolder1=/media/new\n").toStdString());
  LibraryFolders.clear();
}

// Only the extension of the file name is replaced by .ini, or .ini is added when there is none.
// For example, "my.player.exe" becomes "my.player.ini".
TEST(SettingsFileName, SitsBesideTheExecutableWithTheExtensionReplaced) {
  QTemporaryDir dir;
  const QString d = dir.path();
  EXPECT_EQ(SettingsFileNameFor(d + "/quennel"), d + "/quennel.ini");
  EXPECT_EQ(SettingsFileNameFor(d + "/quennel.bin"), d + "/quennel.ini");
  EXPECT_EQ(SettingsFileNameFor(d + "/my.player.exe"), d + "/my.player.ini");
  // A dot in the folder is no extension.
  ASSERT_TRUE(QDir(d).mkdir("v1.2"));
  EXPECT_EQ(SettingsFileNameFor(d + "/v1.2/quennel"), d + "/v1.2/quennel.ini");
  // SettingsFileName applies the same rule to the running executable's path.
  EXPECT_EQ(SettingsFileName(), SettingsFileNameFor(QCoreApplication::applicationFilePath()));
}

// Runs the probe as an unprivileged user, so folder permissions bind even when
// the tests run as root.
std::string RunProbe(const QStringList& args, const QString& configHome) {
  QProcess probe;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", configHome);
  probe.setProcessEnvironment(env);
  if (::geteuid() == 0)
    probe.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", SETTINGS_PROBE} + args);
  else
    probe.start(SETTINGS_PROBE, args);
  if (!probe.waitForFinished(30000)) return "<probe hung>";
  return (probe.readAllStandardOutput().trimmed() + probe.readAllStandardError()).toStdString();
}

// Builds FRoot/app and FRoot/config open to everyone (0x7777) so the dropped user can write them.
// TearDown makes app writable again so the temporary folder can be removed.
class SettingsReadOnlyFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FRoot.isValid());
    // The unprivileged probe must reach into the temporary folder.
    QFile::setPermissions(FRoot.path(), QFileDevice::Permissions(0x7755));
    FApp = FRoot.filePath("app");
    FConfig = FRoot.filePath("config");
    ASSERT_TRUE(QDir().mkpath(FApp));
    ASSERT_TRUE(QDir().mkpath(FConfig));
    QFile::setPermissions(FApp, QFileDevice::Permissions(0x7777));
    QFile::setPermissions(FConfig, QFileDevice::Permissions(0x7777));
  }
  // Qt spells modes in hex digits: 0x5555 is r-x for everyone.
  void LockApp() { QFile::setPermissions(FApp, QFileDevice::Permissions(0x5555)); }
  void TearDown() override { QFile::setPermissions(FApp, QFileDevice::Permissions(0x7777)); }

  QTemporaryDir FRoot;
  QString FApp, FConfig;
};

TEST_F(SettingsReadOnlyFolder, FallsBackToTheConfigFolderUnlessAWritableFileIsThere) {
  const QString exe = FApp + "/quennel";
  const QString beside = FApp + "/quennel.ini";
  const QString fallback = FConfig + "/quennel/quennel.ini";
  const std::string ok = "ok";

  // The decisions in order: a writable app folder gives the file beside the program. A locked
  // folder gives XDG_CONFIG_HOME/quennel. A writable file in the locked folder still wins. A
  // read-only one falls back again.
  EXPECT_EQ(RunProbe({"name", exe}, FConfig), beside.toStdString());  // writable: beside the program

  LockApp();
  EXPECT_EQ(RunProbe({"name", exe}, FConfig), fallback.toStdString());
  // The fallback folder is created on the first save.
  EXPECT_EQ(RunProbe({"save", fallback, "2", "4"}, FConfig), ok);
  EXPECT_EQ(ReadAll(fallback), "[System]\nDarkMode=2\nFontSize=4\n");

  // A file in the read-only folder that we may write is still ours; it is
  // written in place because no temporary file can go beside it.
  QFile::setPermissions(FApp, QFileDevice::Permissions(0x7777));
  WriteAll(beside, "[System]\nisSetJA=0\n");
  QFile::setPermissions(beside, QFileDevice::Permissions(0x6666));
  LockApp();
  EXPECT_EQ(RunProbe({"name", exe}, FConfig), beside.toStdString());
  EXPECT_EQ(RunProbe({"save", beside, "1", "2"}, FConfig), ok);
  // The existing isSetJA line stays and the two keys are appended, so the file was rewritten in
  // place.
  EXPECT_EQ(ReadAll(beside), "[System]\nisSetJA=0\nDarkMode=1\nFontSize=2\n");

  // A file there that we may not write sends us to the config folder.
  QFile::setPermissions(beside, QFileDevice::Permissions(0x4444));
  EXPECT_EQ(RunProbe({"name", exe}, FConfig), fallback.toStdString());
  // With a relative XDG_CONFIG_HOME the probe uses HOME/.config, the same home this process sees.
  EXPECT_EQ(RunProbe({"name", exe}, "relative/config"),
            (QDir::homePath() + "/.config/quennel/quennel.ini").toStdString())
      << "a relative XDG_CONFIG_HOME is ignored";
}

// The file and its folder are both read-only. Save must fail with a message naming the path and
// the reason, and leave the old content untouched.
TEST_F(SettingsReadOnlyFolder, AFailedSaveNamesTheFileAndTheReasonAndKeepsTheOldFile) {
  const QString file = FApp + "/quennel.ini";
  WriteAll(file, "[System]\nDarkMode=1\n");
  QFile::setPermissions(file, QFileDevice::Permissions(0x4444));
  LockApp();
  const std::string answer = RunProbe({"save", file, "2", "5"}, FConfig);
  EXPECT_NE(answer.find(file.toStdString()), std::string::npos) << answer;
  EXPECT_NE(answer.find("not writable"), std::string::npos) << answer;  // the reason
  EXPECT_EQ(ReadAll(file), "[System]\nDarkMode=1\n");
}

TEST(SettingsSaveFailure, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
  // A file-size limit makes the write fail part of the way through, as a full
  // disk would, for root as for anyone.
  QTemporaryDir dir;
  const QString file = dir.filePath("quennel.ini");
  QByteArray old = "[System]\nDarkMode=1\nFontSize=2\n[Notes]\n";
  // 400 lines of about 30 bytes make the file far larger than the 4096-byte limit, so rewriting it
  // must hit the limit. DarkMode=2 makes the new content differ.
  for (int i = 0; i < 400; ++i) old += "note" + QByteArray::number(i) + "=something worth keeping\n";
  WriteAll(file, old);

  DarkMode = 2;
  std::string message;
  WithFileSizeLimit(4096, [&] {
    try {
      SaveSettingsTo(file);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
  });
  // Reset before the checks, because EXPECT failures do not stop the test and later tests share
  // the global.
  DarkMode = 0;

  // If no exception was thrown, message stays empty and both searches fail.
  EXPECT_NE(message.find(file.toStdString()), std::string::npos) << message;
  EXPECT_NE(message.find("large"), std::string::npos) << message;  // "File too large"
  EXPECT_EQ(ReadAll(file), old);
  // No temporary file may be left behind after the failure.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quennel.ini"});
}

// A folder where the file should be cannot be read. Save must throw with the path and the word
// "folder", and write nothing.
TEST(SettingsSaveFailure, AFileThatCannotBeReadIsNotOverwritten) {
  // Saving without the old content would silently drop the user's other lines.
  QTemporaryDir dir;
  const QString file = dir.filePath("quennel.ini");
  ASSERT_TRUE(QDir().mkdir(file));
  ASSERT_TRUE(QDir().mkdir(file + "/inside"));
  try {
    SaveSettingsTo(file);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file.toStdString()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("folder"), std::string::npos) << e.what();
  }
  // The subfolder must survive, proving the folder was neither replaced nor removed.
  EXPECT_TRUE(QFileInfo(file + "/inside").isDir());
}

}  // namespace
