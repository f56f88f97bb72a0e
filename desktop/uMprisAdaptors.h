/*
 * Each adaptor holds a non-owning pointer to the service, which is also its QObject parent, so
 * both adaptors live exactly as long as the service. Q_CLASSINFO gives each adaptor its interface
 * name. The Q_PROPERTY lines list what callers can read, and only Rate and Volume are writable.
 * The public slots are the callable methods.
 */
#pragma once
// The two interfaces the desktop's media controls call, over one service
// object. They only translate; the service decides.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

class TMprisService;

class TMprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit TMprisRootAdaptor(TMprisService* AService);

  // Fixed answers: quitting and raising are always offered, and no track list is offered.
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return QStringLiteral("Quennel"); }
  QString DesktopEntry() const { return QStringLiteral("quennel"); }
  // Only local files are advertised as openable URIs.
  QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
  // One type for each kind of video file the program opens.
  QStringList SupportedMimeTypes() const;

 public slots:
  void Raise();
  void Quit();

 private:
  TMprisService* FService;
};

class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(double MinimumRate READ MinimumRate)
  Q_PROPERTY(double MaximumRate READ MaximumRate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  explicit TMprisPlayerAdaptor(TMprisService* AService);

  QString PlaybackStatus() const;
  double Rate() const;
  void SetRate(double ARate);
  double MinimumRate() const;
  double MaximumRate() const;
  QVariantMap Metadata() const;
  double Volume() const;
  void SetVolume(double AVolume);
  qlonglong Position() const;
  bool CanGoNext() const;
  // Every capability but CanControl follows the service's HasTrack through CanGoNext, so they all
  // turn on and off together.
  bool CanGoPrevious() const { return CanGoNext(); }
  bool CanPlay() const { return CanGoNext(); }
  bool CanPause() const { return CanGoNext(); }
  bool CanSeek() const { return CanGoNext(); }
  // Always true, so the desktop keeps showing the controls even without a file; the commands
  // themselves check for a track.
  bool CanControl() const { return true; }

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong Offset);
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
  void OpenUri(const QString& Uri);

 signals:
  // Declared so the bus relays it to listeners; none of this adaptor's own methods emit it, Seek
  // included.
  void Seeked(qlonglong Position);

 private:
  TMprisService* FService;
};
