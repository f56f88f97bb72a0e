#include "settings/uSettingsFile.h"

#include "settings/uFMXUtils.h"
#include "settings/uIniFile.h"
#include "units/uNativePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

const QByteArray Section = "System";
// The library's folders: Folder1, Folder2, ... in the order of their numbers.
// A gap or an empty value, as a hand-edited file may have, ends nothing.
const QByteArray LibrarySection = "Library";
QByteArray FolderKey(qsizetype n) { return "Folder" + QByteArray::number(n + 1); }

// The number N of a key "FolderN" (any case), or 0 for any other key.
qint64 FolderNumber(const QByteArray& key) {
  if (!key.toLower().startsWith("folder")) return 0;
  bool ok = false;
  const qint64 n = key.mid(6).toLongLong(&ok, 10);
  // Only the key as FolderKey spells it: "Folder01" or "Folder+1" is another key.
  return ok && n > 0 && key.compare(FolderKey(n - 1), Qt::CaseInsensitive) == 0 ? n : 0;
}

// The folders' values as the file has them, bytes and all, by number.
QList<QByteArray> FolderValues(const TIniFile& ini) {
  QList<qint64> numbers;
  for (const QByteArray& key : ini.Keys(LibrarySection))
    if (const qint64 n = FolderNumber(key); n > 0 && !numbers.contains(n)) numbers << n;
  std::sort(numbers.begin(), numbers.end());
  QList<QByteArray> values;
  for (const qint64 n : numbers)
    if (const auto v = ini.ReadValue(LibrarySection, FolderKey(n - 1)); v && !v->isEmpty()) values << *v;
  return values;
}

// A number from 0 to 1, or nothing for anything else ("nan", "1e", "").
std::optional<float> ReadFraction(const TIniFile& ini, const QByteArray& key) {
  const auto v = ini.ReadValue(Section, key);
  if (!v) return std::nullopt;
  bool ok = false;
  const double value = v->toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return float(std::clamp(value, 0.0, 1.0));
}

bool IsWritable(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

QString ConfigHome() {
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!env.isEmpty() && QDir::isAbsolutePath(env)) return env;
  return QDir::homePath() + QStringLiteral("/.config");
}

[[noreturn]] void Fail(const QString& fileName, const QString& reason) {
  throw std::runtime_error(
      QStringLiteral("Cannot save the settings file \"%1\": %2").arg(fileName, reason).toStdString());
}

}  // namespace

QString SettingsFileNameFor(const QString& executablePath) {
  const QFileInfo exe(executablePath);
  QString base = exe.fileName();
  const qsizetype dot = base.lastIndexOf('.');
  if (dot > 0) base.truncate(dot);
  const QString beside = exe.absolutePath() + '/' + base + QStringLiteral(".ini");
  if (IsWritable(exe.absolutePath())) return beside;
  if (QFileInfo(beside).isFile() && IsWritable(beside)) return beside;
  return ConfigHome() + QStringLiteral("/quennel/quennel.ini");
}

QString DefaultDeckPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || folder == QDir::homePath())
    folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quennel");
  return folder + QStringLiteral("/Quennel.apkg");
}

QString SettingsFileName() {
  return SettingsFileNameFor(QCoreApplication::applicationFilePath());
}

void LoadSettingsFrom(const QString& fileName) {
  // A missing or unreadable file reads as empty: every setting keeps its value.
  QFile file(fileName);
  const TIniFile ini(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());

  if (const auto v = ini.ReadInteger(Section, "isSetJA")) isSetJA = *v != 0;
  if (const auto v = ini.ReadInteger(Section, "DarkMode")) DarkMode = (*v == 1 || *v == 2) ? uint8_t(*v) : 0;
  if (const auto v = ini.ReadInteger(Section, "FontSize")) FontSize = int32_t(std::clamp<qint64>(*v, 0, 5));
  if (const auto v = ini.ReadInteger(Section, "LinesPanel")) isLinesPanel = *v != 0;
  if (const auto v = ini.ReadInteger(Section, "Splash")) isSplash = *v != 0;
  if (const auto v = ini.ReadInteger(Section, "SubtitlesOnPicture")) isSubtitleOverlay = *v != 0;
  if (const auto v = ini.ReadInteger(Section, "LoopPause"))
    LoopPauseMs = int32_t(std::clamp<qint64>(*v, 0, MaxLoopPauseMs));
  if (const auto v = ReadFraction(ini, "Volume")) PlayerVolume = *v;
  if (const auto v = ini.ReadValue(Section, "WindowGeometry")) {
    // A damaged value is no geometry: the window keeps its own.
    const auto geometry = QByteArray::fromBase64Encoding(*v, QByteArray::AbortOnBase64DecodingErrors);
    if (geometry) WindowGeometry = *geometry;
  }
  if (const auto v = ini.ReadInteger(Section, "RegEx")) isSearchRegEx = *v != 0;
  if (const auto v = ini.ReadInteger(Section, "HeardSearch")) isSearchHeard = *v != 0;
  if (const auto v = ini.ReadValue(Section, "DeckFile")) DeckPath = QFile::decodeName(*v);
  if (const auto v = ini.ReadInteger(Section, "DeckPadding"))
    DeckPaddingMs = int32_t(std::clamp<qint64>(*v, 0, MaxDeckPaddingMs));
  QStringList folders;
  for (const QByteArray& value : FolderValues(ini)) folders << NativePathName(value);
  if (!folders.isEmpty()) LibraryFolders = folders;
}

void SaveSettingsTo(const QString& fileName) {
  QByteArray old;
  if (QFileInfo::exists(fileName)) {
    // Writing without the old content would throw away the user's other lines.
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
      Fail(fileName, QFileInfo(fileName).isDir() ? QStringLiteral("it is a folder") : file.errorString());
    old = file.readAll();
    if (file.error() != QFileDevice::NoError) Fail(fileName, file.errorString());
  }
  TIniFile ini(old);
  ini.WriteValue(Section, "DarkMode", QByteArray::number(DarkMode));
  ini.WriteValue(Section, "FontSize", QByteArray::number(FontSize));
  // A file that never had the lines panel shown stays as it was.
  if (isLinesPanel != DefaultLinesPanel || ini.ReadValue(Section, "LinesPanel"))
    ini.WriteValue(Section, "LinesPanel", QByteArray::number(int(isLinesPanel)));
  // So is the splash, once it was turned off.
  if (!isSplash || ini.ReadValue(Section, "Splash")) ini.WriteValue(Section, "Splash", QByteArray::number(int(isSplash)));
  if (isSubtitleOverlay || ini.ReadValue(Section, "SubtitlesOnPicture"))
    ini.WriteValue(Section, "SubtitlesOnPicture", QByteArray::number(int(isSubtitleOverlay)));
  // The pause between repeats is kept once it differs from its default.
  if (LoopPauseMs != DefaultLoopPauseMs || ini.ReadValue(Section, "LoopPause"))
    ini.WriteValue(Section, "LoopPause", QByteArray::number(LoopPauseMs));
  // The window's state, each once it is other than at the first start.
  if (PlayerVolume != 1.0f || ini.ReadValue(Section, "Volume"))
    ini.WriteValue(Section, "Volume", QByteArray::number(double(PlayerVolume), 'g', 6));
  if (!WindowGeometry.isEmpty() || ini.ReadValue(Section, "WindowGeometry"))
    ini.WriteValue(Section, "WindowGeometry", WindowGeometry.toBase64());
  if (isSearchRegEx || ini.ReadValue(Section, "RegEx"))
    ini.WriteValue(Section, "RegEx", QByteArray::number(int(isSearchRegEx)));
  if (isSearchHeard || ini.ReadValue(Section, "HeardSearch"))
    ini.WriteValue(Section, "HeardSearch", QByteArray::number(int(isSearchHeard)));
  if (!DeckPath.isEmpty() || ini.ReadValue(Section, "DeckFile"))
    ini.WriteValue(Section, "DeckFile", QFile::encodeName(DeckPath));
  if (DeckPaddingMs != DefaultDeckPaddingMs || ini.ReadValue(Section, "DeckPadding"))
    ini.WriteValue(Section, "DeckPadding", QByteArray::number(DeckPaddingMs));
  for (qsizetype n = 0; n < LibraryFolders.size(); ++n)
    ini.WriteValue(LibrarySection, FolderKey(n), NativePathBytes(LibraryFolders[n]));
  // Every other folder key goes (removed folders, empty lines, numbers past
  // a gap), or the list would come back longer.
  for (const QByteArray& key : ini.Keys(LibrarySection))
    if (FolderNumber(key) > LibraryFolders.size()) ini.RemoveKey(LibrarySection, key);

  const QString folder = QFileInfo(fileName).absolutePath();
  if (!QDir().mkpath(folder)) Fail(fileName, QStringLiteral("the folder cannot be created"));
  // Written beside the target and renamed over it, so a failure never leaves a
  // half-written file. Only a writable file in a read-only folder is written
  // in place, as nothing else can update it.
  QSaveFile out(fileName);
  out.setDirectWriteFallback(true);
  // Unbuffered, and every byte checked: a short write (full disk, size limit)
  // in a buffered flush goes unnoticed and QSaveFile would commit the
  // truncated text.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail(fileName, out.errorString());
  const QByteArray text = ini.Text();
  for (qint64 done = 0; done < text.size();) {
    const qint64 n = out.write(text.constData() + done, text.size() - done);
    if (n <= 0) Fail(fileName, out.errorString());
    done += n;
  }
  if (!out.commit()) Fail(fileName, out.errorString());
}

void LoadSettings() { LoadSettingsFrom(SettingsFileName()); }
void SaveSettings() { SaveSettingsTo(SettingsFileName()); }
