#include "desktop/uMprisService.h"

#include "desktop/uMprisAdaptors.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Status reports come every 100 ms; a position further than this from where
// the last one and the time since lead was reached by a jump.
constexpr int64_t JumpTolerance = MsToHns(400);

// The furthest time handed on when the length is not known yet: the player
// counts nanoseconds in a signed 64-bit number, which this leaves whole.
constexpr uint64_t MaxTarget = uint64_t(INT64_MAX) / NsPerHns;

// Microseconds from the bus, which may be anything, as player time: a time
// too far to count becomes MaxTarget instead of wrapping round to a small one.
uint64_t SaturatedUsToHns(qint64 AUs) {
  if (AUs <= 0) return 0;
  return uint64_t(AUs) >= MaxTarget / HnsPerUs ? MaxTarget : UsToHns(uint64_t(AUs));
}

// What a file named by bytes is, said to a user, or nothing for a regular file.
QString NotAFile(const struct stat& AStat) {
  if (S_ISREG(AStat.st_mode)) return {};
  if (S_ISDIR(AStat.st_mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(AStat.st_mode)) return QStringLiteral("a named pipe");
  if (S_ISCHR(AStat.st_mode) || S_ISBLK(AStat.st_mode)) return QStringLiteral("a device");
  if (S_ISSOCK(AStat.st_mode)) return QStringLiteral("a socket");
  return QStringLiteral("not a regular file");
}

using TOpenRefusal = TMprisService::TOpenRefusal;

// The bus's own error names.
const QString NotSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
const QString FileNotFound = QStringLiteral("org.freedesktop.DBus.Error.FileNotFound");
const QString AccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// The local file a URI from the bus names, or why it is not one to open.
std::optional<TOpenRefusal> CheckOpenUri(const QString& AUri, QString& AFileName) {
  const QUrl url(AUri);
  const QString host = url.host();
  if (!url.isValid() || url.scheme() != QLatin1String("file") ||
      !(host.isEmpty() || host == QLatin1String("localhost")) || url.path().isEmpty())
    return TOpenRefusal{NotSupported,
                        QStringLiteral("Only files on this computer can be opened, not \"%1\".").arg(AUri)};
  // The name as the file system has it: "%E9" is the byte 0xE9, UTF-8 or not.
  const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const QString shown = QFile::decodeName(path);
  if (!path.startsWith('/') || path.contains('\0'))
    return TOpenRefusal{InvalidArgs, QStringLiteral("\"%1\" names no file.").arg(AUri)};
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return TOpenRefusal{FileNotFound, QStringLiteral("There is no such file: %1").arg(shown)};
    const QString why = qt_error_string(errno);
    return TOpenRefusal{AccessDenied, QStringLiteral("%1 cannot be opened: %2").arg(shown, why)};
  }
  if (const QString what = NotAFile(st); !what.isEmpty())
    return TOpenRefusal{InvalidArgs, QStringLiteral("%1 is %2, not a video file.").arg(shown, what)};
  if (::access(path.constData(), R_OK) != 0) {
    const QString why = qt_error_string(errno);
    return TOpenRefusal{AccessDenied, QStringLiteral("%1 cannot be read: %2").arg(shown, why)};
  }
  // The window opens files by a name in Unicode; this one would come back
  // as another file, or none.
  if (QFile::encodeName(shown) != path)
    return TOpenRefusal{InvalidArgs,
                        QStringLiteral("The name of %1 is not in UTF-8, so it cannot be opened.").arg(shown)};
  AFileName = shown;
  return std::nullopt;
}

}  // namespace

TMprisService::TMprisService(QObject* parent)
    : QObject(parent), FBus(QStringLiteral("quennel-mpris-none")) {
  new TMprisRootAdaptor(this);
  new TMprisPlayerAdaptor(this);
}

TMprisService::~TMprisService() {
  if (!FRegistered) return;
  FBus.unregisterService(FBusName);
  FBus.unregisterObject(ObjectPath);
}

bool TMprisService::Register(QDBusConnection ABus) {
  if (FRegistered || !ABus.isConnected()) return false;
  if (!ABus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
  // A second copy of the program shows up as a player of its own.
  for (const QString& name :
       {ServiceName, ServiceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
    if (ABus.registerService(name)) {
      FBus = ABus;
      FBusName = name;
      FRegistered = true;
      return true;
    }
  }
  ABus.unregisterObject(ObjectPath);
  return false;
}

QString TMprisService::PlaybackStatusText() const {
  switch (FStatus) {
    case TMprisStatus::Playing: return QStringLiteral("Playing");
    case TMprisStatus::Paused: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
}

QString TMprisService::TrackId() const {
  return HasTrack() ? QStringLiteral("/org/quennel/track/%1").arg(FTrackNumber) : NoTrack;
}

QVariantMap TMprisService::Metadata() const {
  QVariantMap map;
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
  if (!HasTrack()) return map;
  if (FDuration > 0) map.insert(QStringLiteral("mpris:length"), LengthUs());
  map.insert(QStringLiteral("xesam:title"), QFileInfo(FFileName).completeBaseName());
  map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(FFileName).toString(QUrl::FullyEncoded));
  return map;
}

void TMprisService::SetTrack(const QString& AFileName, uint64_t ADuration) {
  ++FTrackNumber;  // a new id even when the same file is opened again
  FFileName = QFileInfo(AFileName).absoluteFilePath();
  FDuration = ADuration;
  FPosition = 0;
  FSinceReport.invalidate();
  const bool statusChanged = FStatus != TMprisStatus::Paused;
  FStatus = TMprisStatus::Paused;
  QVariantMap changed{{QStringLiteral("Metadata"), Metadata()}};
  for (const char* can : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"})
    changed.insert(QString::fromLatin1(can), true);
  if (statusChanged) changed.insert(QStringLiteral("PlaybackStatus"), PlaybackStatusText());
  EmitChanged(PlayerInterface, changed);
}

void TMprisService::ClearTrack() {
  if (!HasTrack() && FStatus == TMprisStatus::Stopped) return;
  FFileName.clear();
  FDuration = 0;
  FPosition = 0;
  FStatus = TMprisStatus::Stopped;
  QVariantMap changed{{QStringLiteral("Metadata"), Metadata()},
                      {QStringLiteral("PlaybackStatus"), PlaybackStatusText()}};
  for (const char* can : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"})
    changed.insert(QString::fromLatin1(can), false);
  EmitChanged(PlayerInterface, changed);
}

void TMprisService::SetDuration(uint64_t ADuration) {
  if (!HasTrack() || ADuration == FDuration) return;
  FDuration = ADuration;
  EmitChanged(PlayerInterface, {{QStringLiteral("Metadata"), Metadata()}});
}

void TMprisService::ReportPosition(uint64_t ATime, bool AisPlaying) {
  if (!HasTrack()) return;
  if (FSinceReport.isValid()) {
    int64_t expected = int64_t(FPosition);
    if (FStatus == TMprisStatus::Playing) expected += FSinceReport.elapsed() * int64_t(HnsPerMs);
    FPosition = ATime;
    if (std::abs(int64_t(ATime) - expected) > JumpTolerance) EmitSeeked();
  } else {
    FPosition = ATime;
  }
  FSinceReport.start();
  if (AisPlaying)
    SetStatus(TMprisStatus::Playing);
  else if (FStatus != TMprisStatus::Stopped)
    SetStatus(TMprisStatus::Paused);
}

void TMprisService::SetStatus(TMprisStatus AStatus) {
  if (AStatus == FStatus) return;
  FStatus = AStatus;
  EmitChanged(PlayerInterface, {{QStringLiteral("PlaybackStatus"), PlaybackStatusText()}});
}

void TMprisService::SetVolume(double AVolume) {
  // The player's volume is a float: only a real change is news.
  if (std::abs(AVolume - FVolume) < 1e-4) return;
  FVolume = AVolume;
  EmitChanged(PlayerInterface, {{QStringLiteral("Volume"), FVolume}});
}

void TMprisService::SetRate(double ARate) {
  // The player's speed is a float too.
  if (std::abs(ARate - FRate) < 1e-4) return;
  FRate = ARate;
  EmitChanged(PlayerInterface, {{QStringLiteral("Rate"), FRate}});
}

void TMprisService::RequestSeek(qint64 AOffsetUs) {
  if (!HasTrack()) return;
  // Counted in unsigned steps away from the position, each one checked, so
  // that no offset wraps: the target stays inside [0, end].
  const uint64_t end = FDuration > 0 ? std::min(FDuration, MaxTarget) : MaxTarget;
  const uint64_t from = std::min(FPosition, end);
  uint64_t target;
  if (AOffsetUs >= 0) {
    const uint64_t step = SaturatedUsToHns(AOffsetUs);
    target = step >= end - from ? end : from + step;
  } else {
    const uint64_t step = SaturatedUsToHns(AOffsetUs == INT64_MIN ? INT64_MAX : -AOffsetUs);
    target = step >= from ? 0 : from - step;
  }
  emit PositionRequested(target);
}

void TMprisService::RequestSetPosition(const QString& ATrackId, qint64 APositionUs) {
  // A request for another track, or outside this one, is to be ignored.
  if (!HasTrack() || ATrackId != TrackId() || APositionUs < 0) return;
  // Compared in microseconds, before any conversion could wrap.
  if (FDuration > 0 && uint64_t(APositionUs) > HnsToUs(FDuration)) return;
  emit PositionRequested(SaturatedUsToHns(APositionUs));
}

void TMprisService::RequestOpen(const QString& AUri) {
  QString fileName;
  const std::optional<TOpenRefusal> refusal = CheckOpenUri(AUri, fileName);
  if (!refusal) {
    emit OpenRequested(fileName);
    return;
  }
  // The caller hears why at once; the window tells the user.
  if (calledFromDBus()) sendErrorReply(refusal->ErrorName, refusal->Reason);
  emit OpenFailed(refusal->Reason);
}

void TMprisService::RequestVolume(double AVolume) {
  if (std::isnan(AVolume)) return;
  emit VolumeRequested(std::clamp(AVolume, 0.0, 1.0));
}

void TMprisService::RequestRate(double ARate) {
  if (std::isnan(ARate) || ARate < 0) return;
  if (ARate == 0) {
    if (HasTrack()) emit PauseRequested();
    return;
  }
  emit RateRequested(std::clamp(ARate, MinimumRate, MaximumRate));
}

void TMprisService::EmitChanged(const QString& AInterface, const QVariantMap& AChanged) {
  if (!FRegistered) return;
  QDBusMessage signal = QDBusMessage::createSignal(
      ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
  signal << AInterface << AChanged << QStringList();
  FBus.send(signal);
}

void TMprisService::EmitSeeked() {
  if (!FRegistered) return;
  if (auto* player = findChild<TMprisPlayerAdaptor*>()) emit player->Seeked(PositionUs());
}
