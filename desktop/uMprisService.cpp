#include "desktop/uMprisService.h"

#include "desktop/uMprisAdaptors.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Status reports come every 100 ms; a position further than this from where
// the last one and the time since lead was reached by a jump.
constexpr int64_t JumpTolerance = MsToHns(400);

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
  SetStatus(AisPlaying ? TMprisStatus::Playing : TMprisStatus::Paused);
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

void TMprisService::RequestSeek(qint64 AOffsetUs) {
  if (!HasTrack()) return;
  int64_t target = std::max<int64_t>(0, int64_t(FPosition) + AOffsetUs * int64_t(HnsPerUs));
  if (FDuration > 0) target = std::min<int64_t>(target, int64_t(FDuration));
  emit PositionRequested(uint64_t(target));
}

void TMprisService::RequestSetPosition(const QString& ATrackId, qint64 APositionUs) {
  // A request for another track, or outside this one, is to be ignored.
  if (!HasTrack() || ATrackId != TrackId() || APositionUs < 0) return;
  const uint64_t target = UsToHns(uint64_t(APositionUs));
  if (FDuration > 0 && target > FDuration) return;
  emit PositionRequested(target);
}

void TMprisService::RequestVolume(double AVolume) {
  if (std::isnan(AVolume)) return;
  emit VolumeRequested(std::clamp(AVolume, 0.0, 1.0));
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
