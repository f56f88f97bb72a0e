/*
 * Puts the service object's state and commands on the two media-control interfaces. Reads go
 * straight to the service's getters. Property writes and method calls become the service's Request
 * calls or signal emissions, and nothing is stored here. Commands that need a track are dropped
 * when there is no file, while Seek, SetPosition and OpenUri are always passed on for the service
 * to judge.
 */
#include "desktop/uMprisAdaptors.h"

#include "desktop/uMprisService.h"
#include "subtitles/uSubtitleFile.h"

#include <QHash>

namespace {

// The MIME type of each video extension the program opens.
QString VideoMimeType(const QString& AExt) {
  // Built once, on the first call. Keys carry the leading dot and are lower case, so the lookup
  // lowercases its argument; an extension that is not listed gives an empty string.
  static const QHash<QString, QString> types{
      {QStringLiteral(".mp4"), QStringLiteral("video/mp4")},
      {QStringLiteral(".m4v"), QStringLiteral("video/x-m4v")},
      {QStringLiteral(".mov"), QStringLiteral("video/quicktime")},
      {QStringLiteral(".mkv"), QStringLiteral("video/x-matroska")},
      {QStringLiteral(".webm"), QStringLiteral("video/webm")},
      {QStringLiteral(".avi"), QStringLiteral("video/x-msvideo")},
  };
  return types.value(AExt.toLower());
}

}  // namespace

TMprisRootAdaptor::TMprisRootAdaptor(TMprisService* AService)
    : QDBusAbstractAdaptor(AService), FService(AService) {}

QStringList TMprisRootAdaptor::SupportedMimeTypes() const {
  QStringList types;
  // Follows the order of VideoFileExts. Extensions without a known type give an empty string and
  // are skipped, and extensions that share a type add it only once.
  for (const QString& ext : VideoFileExts())
    if (const QString type = VideoMimeType(ext); !type.isEmpty() && !types.contains(type)) types << type;
  return types;
}

// Emitting the service's signals from outside the service compiles because Qt signals are public;
// whatever is connected to the service does the actual raising or quitting.
void TMprisRootAdaptor::Raise() { emit FService->RaiseRequested(); }
void TMprisRootAdaptor::Quit() { emit FService->QuitRequested(); }

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisService* AService)
    : QDBusAbstractAdaptor(AService), FService(AService) {}

QString TMprisPlayerAdaptor::PlaybackStatus() const { return FService->PlaybackStatusText(); }
QVariantMap TMprisPlayerAdaptor::Metadata() const { return FService->Metadata(); }
double TMprisPlayerAdaptor::Volume() const { return FService->Volume(); }
// Volume and Rate writes are only requests; a later read shows whatever the service then reports,
// not necessarily the value written.
void TMprisPlayerAdaptor::SetVolume(double AVolume) { FService->RequestVolume(AVolume); }
double TMprisPlayerAdaptor::Rate() const { return FService->Rate(); }
void TMprisPlayerAdaptor::SetRate(double ARate) { FService->RequestRate(ARate); }
double TMprisPlayerAdaptor::MinimumRate() const { return TMprisService::MinimumRate; }
double TMprisPlayerAdaptor::MaximumRate() const { return TMprisService::MaximumRate; }
// Microseconds, as PositionUs gives them, not the 100-ns units used by the controls.
qlonglong TMprisPlayerAdaptor::Position() const { return FService->PositionUs(); }
bool TMprisPlayerAdaptor::CanGoNext() const { return FService->HasTrack(); }

// Without a file every command but Stop has nothing to act on.
void TMprisPlayerAdaptor::Next() {
  if (FService->HasTrack()) emit FService->NextRequested();
}
void TMprisPlayerAdaptor::Previous() {
  if (FService->HasTrack()) emit FService->PreviousRequested();
}
void TMprisPlayerAdaptor::Pause() {
  if (FService->HasTrack()) emit FService->PauseRequested();
}
void TMprisPlayerAdaptor::PlayPause() {
  if (FService->HasTrack()) emit FService->PlayPauseRequested();
}
void TMprisPlayerAdaptor::Stop() { emit FService->StopRequested(); }
void TMprisPlayerAdaptor::Play() {
  if (FService->HasTrack()) emit FService->PlayRequested();
}
// Offset is relative and is passed on even without a file, so that case is left to RequestSeek.
void TMprisPlayerAdaptor::Seek(qlonglong Offset) { FService->RequestSeek(Offset); }
void TMprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
  // The object path is handed over as a plain string; matching it against the current track is the
  // service's job.
  FService->RequestSetPosition(TrackId.path(), Position);
}
void TMprisPlayerAdaptor::OpenUri(const QString& Uri) { FService->RequestOpen(Uri); }
