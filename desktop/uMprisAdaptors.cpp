#include "desktop/uMprisAdaptors.h"

#include "desktop/uMprisService.h"

TMprisRootAdaptor::TMprisRootAdaptor(TMprisService* AService)
    : QDBusAbstractAdaptor(AService), FService(AService) {}

void TMprisRootAdaptor::Raise() { emit FService->RaiseRequested(); }
void TMprisRootAdaptor::Quit() { emit FService->QuitRequested(); }

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisService* AService)
    : QDBusAbstractAdaptor(AService), FService(AService) {}

QString TMprisPlayerAdaptor::PlaybackStatus() const { return FService->PlaybackStatusText(); }
QVariantMap TMprisPlayerAdaptor::Metadata() const { return FService->Metadata(); }
double TMprisPlayerAdaptor::Volume() const { return FService->Volume(); }
void TMprisPlayerAdaptor::SetVolume(double AVolume) { FService->RequestVolume(AVolume); }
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
void TMprisPlayerAdaptor::Seek(qlonglong Offset) { FService->RequestSeek(Offset); }
void TMprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
  FService->RequestSetPosition(TrackId.path(), Position);
}
void TMprisPlayerAdaptor::OpenUri(const QString& Uri) { FService->RequestOpen(Uri); }
