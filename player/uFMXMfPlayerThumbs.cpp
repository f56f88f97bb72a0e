// TMfPlayer: the lines' small pictures, made behind the jumps' frames.
#include "player/uFMXMfPlayerClass.h"
#include "player/uFramePreparer.h"
#include "player/uThumbnailMaker.h"

void TMfPlayer::SetThumbnailBox(QSize ABox) {
  FThumbBox = ABox;
  if (FThumbs) FThumbs->SetBox(ABox);
}

void TMfPlayer::WantThumbnails(const std::vector<uint64_t>& ATimes) {
  if (!FPipeline || FFileName.isEmpty() || !FisVideo || FState == TPlayerState::OpenPending) return;
  if (!FThumbs) {
    if (ATimes.empty()) return;
    FThumbs = std::make_unique<TThumbnailMaker>(FFileName);
    FThumbs->SetBox(FThumbBox);
    // Only a wake crosses the threads; the pictures stay with the maker.
    FThumbs->SetNotify([this] { QMetaObject::invokeMethod(this, "ThumbnailsWake", Qt::QueuedConnection); });
    LinkMakers();
  }
  FThumbs->Want(ATimes);
}

QImage TMfPlayer::Thumbnail(uint64_t ATime) const { return FThumbs ? FThumbs->Picture(ATime) : QImage(); }

std::vector<uint64_t> TMfPlayer::TakeArrivedThumbnails() {
  return FThumbs ? FThumbs->TakeArrived() : std::vector<uint64_t>();
}

void TMfPlayer::ThumbnailsWake() { emit ThumbnailsArrived(); }

void TMfPlayer::LinkMakers() {
  if (!FThumbs || !FPreparer) return;
  TFramePreparer* preparer = FPreparer.get();
  TThumbnailMaker* thumbs = FThumbs.get();
  FThumbs->SetHold([preparer] { return !preparer->IsIdle(); });
  FPreparer->SetIdleNotify([thumbs] { thumbs->Resume(); });
}

void TMfPlayer::RetireMakers() {
  // The links go first: neither may call the other once it is retired.
  if (FPreparer) FPreparer->SetIdleNotify(nullptr);
  TThumbnailMaker::Retire(std::move(FThumbs));
  TFramePreparer::Retire(std::move(FPreparer));
}
