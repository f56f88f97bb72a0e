#pragma once
// The player as the desktop's media controls see it: playback status,
// position, the open file, volume, and the commands that come back. Times
// are in the player's 100-nanosecond units here and in microseconds on the
// bus. The window reports what happens and connects the request signals; the
// service works the same with no bus at all.

#include <QDBusConnection>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>

#include "units/uHnsTime.h"

enum class TMprisStatus { Stopped, Paused, Playing };

// The context lets a refused OpenUri be answered with an error.
class TMprisService : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  static inline const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.quennel");
  static inline const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
  // The speeds the window steps through, slowest to fastest.
  static constexpr double MinimumRate = 0.5, MaximumRate = 2.0;

  explicit TMprisService(QObject* parent = nullptr);
  ~TMprisService() override;

  // Puts the service on the bus under ServiceName, or under a name of its own
  // for this process when another copy of the program holds that one. False,
  // silently, when the bus is not there.
  bool Register(QDBusConnection ABus = QDBusConnection::sessionBus());
  bool isRegistered() const { return FRegistered; }
  QString BusName() const { return FBusName; }

  // What the window reports. ReportPosition also notices jumps (a position
  // that does not follow from the last one and the time passed) and tells
  // the bus with Seeked.
  void SetTrack(const QString& AFileName, uint64_t ADuration);
  void ClearTrack();
  void SetDuration(uint64_t ADuration);
  void ReportPosition(uint64_t ATime, bool AisPlaying);
  // The player has no stop of its own, only a pause at the start: Stopped,
  // once set, holds through paused reports until playing or another track.
  void SetStatus(TMprisStatus AStatus);
  void SetVolume(double AVolume);
  void SetRate(double ARate);

  // Read by the adaptors.
  bool HasTrack() const { return !FFileName.isEmpty(); }
  QString PlaybackStatusText() const;
  qint64 PositionUs() const { return qint64(HnsToUs(FPosition)); }
  qint64 LengthUs() const { return qint64(HnsToUs(FDuration)); }
  double Volume() const { return FVolume; }
  double Rate() const { return FRate; }
  QVariantMap Metadata() const;
  QString TrackId() const;

  // Called by the adaptors for the bus's requests; they check the request
  // against the state and pass it on as a signal.
  // Times far out of range saturate: a seek stops at the start or the end,
  // a position past the end is ignored.
  void RequestSeek(qint64 AOffsetUs);
  void RequestSetPosition(const QString& ATrackId, qint64 APositionUs);
  void RequestVolume(double AVolume);
  // A rate inside [MinimumRate, MaximumRate] goes on as RateRequested, one
  // outside it as the nearest end; 0 asks for a pause. Backwards (below 0)
  // the player cannot go, so such a rate is ignored.
  void RequestRate(double ARate);

  // Only a readable regular file on this computer goes on, as OpenRequested;
  // anything else is refused here, with OpenFailed and an error answer on
  // the bus, and the window never hears of it as a file to open.
  void RequestOpen(const QString& AUri);

  // Why a URI is not opened: the bus's error name, and the reason in words
  // for the caller and the user.
  struct TOpenRefusal {
    QString ErrorName;
    QString Reason;
  };

 signals:
  void PlayPauseRequested();
  void PlayRequested();
  void PauseRequested();
  void StopRequested();
  // Absolute position, already inside the track.
  void PositionRequested(uint64_t ATime);
  void NextRequested();
  void PreviousRequested();
  void VolumeRequested(double AVolume);
  void RateRequested(double ARate);
  void RaiseRequested();
  void QuitRequested();
  // A file that exists, is a regular file and can be read.
  void OpenRequested(const QString& AFileName);
  // An OpenUri that was refused, with the reason; one per call.
  void OpenFailed(const QString& AReason);

 private:
  void EmitChanged(const QString& AInterface, const QVariantMap& AChanged);
  void EmitSeeked();

  QDBusConnection FBus;
  bool FRegistered = false;
  QString FBusName;
  QString FFileName;
  uint64_t FDuration = 0;
  uint64_t FPosition = 0;
  TMprisStatus FStatus = TMprisStatus::Stopped;
  double FVolume = 1.0;
  double FRate = 1.0;
  quint64 FTrackNumber = 0;
  QElapsedTimer FSinceReport;
};
