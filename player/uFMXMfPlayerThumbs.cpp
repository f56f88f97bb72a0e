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
    FThumbs->SetArrivedNotify([this] { QMetaObject::invokeMethod(this, "ThumbnailsWake", Qt::QueuedConnection); });
    LinkMakers();
  }
  FThumbs->Want(ATimes);
}

void TMfPlayer::PrepareFrames(const std::vector<uint64_t>& ATimes) {
  if (!FPipeline || FFileName.isEmpty() || !FisVideo) return;
  if (!FPreparer) {
    FPreparer = std::make_unique<TFramePreparer>(FFileName);
    FPreparer->SetBox(FDisplaySize);
    LinkMakers();
  }
  FPreparer->Want(ATimes);
  // The jumps' frames go first, also before the picture being made.
  if (FThumbs && !ATimes.empty()) FThumbs->Interrupt();
}

QImage TMfPlayer::Thumbnail(uint64_t ATime) const { return FThumbs ? FThumbs->Picture(ATime) : QImage(); }

std::vector<uint64_t> TMfPlayer::TakeArrivedThumbnails() {
  return FThumbs ? FThumbs->TakeArrived() : std::vector<uint64_t>();
}

void TMfPlayer::ThumbnailsWake() { emit ThumbnailsArrived(); }

void TMfPlayer::LinkMakers() {
  if (!FThumbs) return;
  TFramePreparer* preparer = FPreparer.get();
  TThumbnailMaker* thumbs = FThumbs.get();
  const std::atomic<bool>* seeking = &FisThumbsHeld;
  FThumbs->SetHold([preparer, seeking] { return *seeking || (preparer && !preparer->IsIdle()); });
  if (preparer) preparer->SetIdleNotify([thumbs] { thumbs->Resume(); });
}

void TMfPlayer::ThumbnailsGiveWay(bool AisHeld) {
  FisThumbsHeld = AisHeld;
  if (!FThumbs) return;
  if (AisHeld)
    FThumbs->Interrupt();
  else
    FThumbs->Resume();
}

void TMfPlayer::RetireMakers() {
  // The links go first: neither may call the other once it is retired.
  if (FPreparer) FPreparer->SetIdleNotify(nullptr);
  TThumbnailMaker::Retire(std::move(FThumbs));
  TFramePreparer::Retire(std::move(FPreparer));
  FisThumbsHeld = false;  // the seek it waited for went with the pipeline
}
