/*
 * Remembers, for a capped list of videos keyed by their raw path bytes, the playback state last
 * stored for each, in most-recently-opened order. The constructor loads the JSON file; anything
 * unreadable is either moved aside under a numbered name or, when that fails, marks the file as
 * not to be replaced. Opened, Remember and Touch keep the list ordered newest first and set a
 * dirty flag, and Save writes the whole list through QSaveFile only when that flag is set.
 * Failures are reported once through the optional callback, or to qWarning, until a save succeeds.
 */
#include "settings/uVideoMemory.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// What tells our file from any other JSON.
const QString Format = QStringLiteral("quennel videos");
// Load accepts only this exact version; a file with any other version is moved aside.
constexpr int Version = 1;
// Far more than MaxVideos entries can take: anything larger is not ours, and
// is not read into memory.
constexpr qint64 MaxFileSize = 64 << 20;

// A name that is UTF-8 is kept readable; any other goes as base64.
void WritePath(QJsonObject& AEntry, const QByteArray& APath) {
  const QString text = QString::fromUtf8(APath);
  // Bytes that are not valid UTF-8 decode to replacement characters and re-encode differently, so
  // the comparison fails and the path is stored as base64.
  if (text.toUtf8() == APath)
    AEntry.insert(QStringLiteral("path"), text);
  else
    AEntry.insert(QStringLiteral("pathBytes"), QString::fromLatin1(APath.toBase64()));
}

QByteArray ReadPath(const QJsonObject& AEntry) {
  // "path" takes precedence over "pathBytes"; bad base64, or neither key, gives an empty path,
  // which Load skips.
  if (const QJsonValue v = AEntry.value(QStringLiteral("path")); v.isString()) return v.toString().toUtf8();
  const auto bytes = QByteArray::fromBase64Encoding(AEntry.value(QStringLiteral("pathBytes")).toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
  return bytes ? *bytes : QByteArray();
}

// Milliseconds as JSON keeps them (a double): whole up to 2^53.
std::optional<int64_t> ReadMs(const QJsonValue& AValue) {
  const double v = AValue.toDouble(std::nan(""));
  // A value that is missing or not a number becomes NaN and is rejected; 9007199254740992 is 2^53.
  // llround rounds halves away from zero, so 1500.5 becomes 1501.
  if (!std::isfinite(v) || std::abs(v) > 9007199254740992.0) return std::nullopt;
  return int64_t(std::llround(v));
}
std::optional<int64_t> ReadMs(const QJsonObject& AState, const QString& AKey) { return ReadMs(AState.value(AKey)); }

QJsonObject StateToJson(const TVideoState& AState) {
  // Position, offset and speed are always written; the subtitles only when set, and the fit only
  // when Entries is positive, with runs stored as [first, offset] pairs.
  QJsonObject state{{QStringLiteral("position"), qint64(AState.PositionMs)},
                    {QStringLiteral("offset"), qint64(AState.SubtitleOffsetMs)},
                    {QStringLiteral("speed"), AState.Speed}};
  if (!AState.Subtitle.isEmpty()) state.insert(QStringLiteral("subtitle"), AState.Subtitle);
  if (!AState.Subtitle2.isEmpty()) state.insert(QStringLiteral("subtitle2"), AState.Subtitle2);
  if (const TSubtitleFit& fit = AState.SubtitleFit; fit.Entries > 0) {
    QJsonArray runs;
    for (const auto& [first, offset] : fit.Runs) runs.append(QJsonArray{qint64(first), qint64(offset)});
    state.insert(QStringLiteral("fit"), QJsonObject{{QStringLiteral("ratio"), fit.Ratio},
                                                    {QStringLiteral("entries"), qint64(fit.Entries)},
                                                    {QStringLiteral("runs"), runs}});
  }
  return state;
}

// A fit that does not hold together is no fit.
TSubtitleFit FitFromJson(const QJsonObject& AFit) {
  TSubtitleFit fit;
  fit.Ratio = AFit.value(QStringLiteral("ratio")).toDouble(std::nan(""));
  fit.Entries = ReadMs(AFit, QStringLiteral("entries")).value_or(-1);
  // A missing ratio or entry count, or a ratio outside 0.5 to 2, gives the default fit, whose
  // Entries of 0 means no fit.
  if (!std::isfinite(fit.Ratio) || fit.Ratio < 0.5 || fit.Ratio > 2 || fit.Entries <= 0) return {};
  for (const QJsonValue& run : AFit.value(QStringLiteral("runs")).toArray()) {
    const QJsonArray pair = run.toArray();
    const auto first = ReadMs(pair.at(0)), offset = ReadMs(pair.at(1));
    // Each run must be a pair whose first entry is within [0, Entries) and strictly above the
    // previous one. With Entries 40, runs [0,-200] and [12,150] are kept, but [12,..] followed by
    // [12,..] discards the whole fit.
    if (pair.size() != 2 || !first || !offset || *first < 0 || *first >= fit.Entries ||
        (!fit.Runs.empty() && *first <= fit.Runs.back().first))
      return {};
    fit.Runs.append({*first, *offset});
  }
  return fit;
}

// A value that makes no sense (edited by hand) is its default: the rest of
// the state is still worth having.
TVideoState StateFromJson(const QJsonObject& AState) {
  TVideoState state;
  // A negative position becomes 0, while the subtitle offset may stay negative.
  state.PositionMs = std::max<int64_t>(0, ReadMs(AState, QStringLiteral("position")).value_or(0));
  state.SubtitleOffsetMs = ReadMs(AState, QStringLiteral("offset")).value_or(0);
  // Only a finite, positive speed replaces the default of 1.0.
  if (const double speed = AState.value(QStringLiteral("speed")).toDouble(1.0); std::isfinite(speed) && speed > 0)
    state.Speed = speed;
  state.Subtitle = AState.value(QStringLiteral("subtitle")).toString();
  state.Subtitle2 = AState.value(QStringLiteral("subtitle2")).toString();
  if (const QJsonValue fit = AState.value(QStringLiteral("fit")); fit.isObject()) state.SubtitleFit = FitFromJson(fit.toObject());
  return state;
}

}  // namespace

TVideoMemory::TVideoMemory(const QString& AFileName, TReport AReport)
    : FFileName(AFileName), FReport(std::move(AReport)) {
  Load();
}

// Nothing is written here unless something changed since the last load or save.
TVideoMemory::~TVideoMemory() { Save(); }

QString TVideoMemory::DefaultFileName() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/quennel/videos.json");
}

void TVideoMemory::Load() {
  const QFileInfo info(FFileName);
  // A missing file is an empty memory that stays writable, so the first save creates it.
  if (!info.exists()) return;
  QFile file(FFileName);
  // Only a regular file is opened: a pipe would hang the start.
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
    // The file cannot be read, so it must never be replaced: Save returns false from now on.
    FisWritable = false;
    Fail(QStringLiteral("The remembered videos in %1 cannot be read (%2): nothing is remembered, "
                        "and what is remembered now will not be kept.")
             .arg(FFileName, info.isDir() ? QStringLiteral("it is a folder")
                                          : info.isFile() ? file.errorString() : QStringLiteral("not a file")));
    return;
  }
  // The size is checked before reading, so an oversized file is never loaded into memory.
  if (file.size() > MaxFileSize) return MoveAside(QStringLiteral("was not a file of Quennel"));
  const QByteArray data = file.readAll();
  file.close();
  // Whitespace alone counts as empty and is not moved aside.
  if (data.trimmed().isEmpty()) return;  // nothing written yet

  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError) return MoveAside(QStringLiteral("was damaged"));
  const QJsonObject root = doc.object();
  if (!doc.isObject() || root.value(QStringLiteral("format")).toString() != Format ||
      root.value(QStringLiteral("version")).toInt() != Version || !root.value(QStringLiteral("videos")).isArray())
    return MoveAside(QStringLiteral("was not a file of Quennel"));

  QSet<QByteArray> seen;
  // Entries without a usable path, and later duplicates, are skipped; because the list is newest
  // first, the first occurrence of a path wins. Reading stops at MaxVideos.
  for (const QJsonValue v : root.value(QStringLiteral("videos")).toArray()) {
    if (FEntries.size() == MaxVideos) break;
    const QJsonObject entry = v.toObject();
    TEntry e{ReadPath(entry), std::nullopt};
    if (e.Path.isEmpty() || seen.contains(e.Path)) continue;
    // An entry without a state object is still kept, so it shows among the recent videos.
    if (const QJsonValue state = entry.value(QStringLiteral("state")); state.isObject())
      e.State = StateFromJson(state.toObject());
    seen.insert(e.Path);
    FEntries << e;
  }
}

void TVideoMemory::MoveAside(const QString& AWhy) {
  QString aside;
  // The first unused number is taken: with .damaged-1 and .damaged-2 present, the file becomes
  // .damaged-3.
  for (int n = 1;; ++n) {
    aside = FFileName + QStringLiteral(".damaged-%1").arg(n);
    if (!QFileInfo::exists(aside)) break;
  }
  if (!QFile::rename(FFileName, aside)) {
    // Left where it is, and never written over.
    FisWritable = false;
    Fail(QStringLiteral("The remembered videos in %1 %2 and cannot be moved aside: nothing is remembered, "
                        "and what is remembered now will not be kept.")
             .arg(FFileName, AWhy));
    return;
  }
  const QString message =
      QStringLiteral("The remembered videos in %1 %2: the file was moved to %3 and started again.").arg(FFileName, AWhy, aside);
  // A successful move is reported directly rather than through Fail, so it is not held back by the
  // once-only flag.
  if (FReport)
    FReport(message);
  else
    qWarning().noquote() << message;
}

void TVideoMemory::Fail(const QString& AMessage) {
  // The flag is cleared only by a successful Save, so a later failure is reported again.
  if (FisFailReported) return;
  FisFailReported = true;
  if (FReport)
    FReport(AMessage);
  else
    qWarning().noquote() << AMessage;
}

TVideoMemory::TEntry& TVideoMemory::Touch(const QByteArray& APath) {
  const auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Path == APath; });
  // The path is already the newest, so nothing moves and the memory does not become dirty.
  if (it == FEntries.begin() && it != FEntries.end()) return FEntries.front();
  FisDirty = true;
  if (it != FEntries.end()) {
    // Taken out and put first (QList::move's rotation trips GCC 12's
    // uninitialised-use check on the optional state).
    TEntry entry = std::move(*it);
    FEntries.erase(it);
    FEntries.prepend(std::move(entry));
  } else {
    // Only a new entry can push the list past MaxVideos, and resize drops the oldest one, which is
    // at the end.
    FEntries.prepend(TEntry{APath, std::nullopt});
    if (FEntries.size() > MaxVideos) FEntries.resize(MaxVideos);
  }
  return FEntries.front();
}

std::optional<TVideoState> TVideoMemory::Recall(const QByteArray& APath) const {
  // A linear scan; the result is empty both for an unknown path and for a known path that has no
  // state yet.
  for (const TEntry& e : FEntries)
    if (e.Path == APath) return e.State;
  return std::nullopt;
}

void TVideoMemory::Opened(const QByteArray& APath) {
  if (!APath.isEmpty()) Touch(APath);
}

void TVideoMemory::Remember(const QByteArray& APath, const TVideoState& AState) {
  if (APath.isEmpty()) return;
  // A known video keeps its place in the order and is marked dirty only when its state actually
  // differs.
  for (TEntry& e : FEntries) {
    if (e.Path != APath) continue;
    if (e.State != AState) {
      e.State = AState;
      FisDirty = true;
    }
    return;
  }
  // An unknown video becomes the newest entry first, then takes the state.
  Touch(APath).State = AState;
}

QList<QByteArray> TVideoMemory::RecentPaths() const {
  QList<QByteArray> paths;
  for (const TEntry& e : FEntries) {
    if (paths.size() == MaxRecent) break;
    paths << e.Path;
  }
  return paths;
}

QStringList TVideoMemory::Recent() const {
  QStringList names;
  for (const QByteArray& path : RecentPaths()) names << QFile::decodeName(path);
  return names;
}

bool TVideoMemory::Save() {
  // A file that is not ours is never replaced; with nothing changed, success is reported without
  // touching the disk.
  if (!FisWritable) return false;
  if (!FisDirty) return true;
  QJsonArray videos;
  for (const TEntry& e : FEntries) {
    QJsonObject entry;
    WritePath(entry, e.Path);
    if (e.State) entry.insert(QStringLiteral("state"), StateToJson(*e.State));
    videos.append(entry);
  }
  const QByteArray text =
      QJsonDocument(QJsonObject{{QStringLiteral("format"), Format},
                                {QStringLiteral("version"), Version},
                                {QStringLiteral("videos"), videos}})
          .toJson(QJsonDocument::Compact);

  const auto fail = [&](const QString& AWhy) {
    Fail(QStringLiteral("The remembered videos cannot be saved in %1: %2. They are kept until the program ends.")
             .arg(FFileName, AWhy));
    return false;
  };
  if (!QDir().mkpath(QFileInfo(FFileName).absolutePath())) return fail(QStringLiteral("the folder cannot be created"));
  // Written beside the file and renamed over it: a kill leaves one file or
  // the other, whole. Unbuffered so that a short write is seen here.
  QSaveFile out(FFileName);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(out.errorString());
  for (qint64 done = 0; done < text.size();) {
    const qint64 n = out.write(text.constData() + done, text.size() - done);
    // A zero or negative count is a failed write; returning early leaves the QSaveFile
    // uncommitted, so the old file stays as it was.
    if (n <= 0) return fail(out.errorString());
    done += n;
  }
  if (!out.commit()) return fail(out.errorString());
  // The file now matches memory, and a future failure is reported again.
  FisDirty = false;
  FisFailReported = false;
  return true;
}
