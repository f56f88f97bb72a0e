// TMfPlayer: frames from the video sink, and prepared frames shown the moment
// a jump asks for them.
#include "player/uFMXMfPlayerClass.h"
#include "player/uFramePreparer.h"
#include "player/uPlayerStreams.h"

void TMfPlayer::ShowFrame() {
  // A prepared frame stands for a seek that waits: what comes meanwhile is
  // from the seek before it, and older than what is shown.
  if (FisPreparedShown) return;
  QImage frame;
  if (FStreams->TakeFrame(frame, FDisplaySize)) emit FrameReady(frame);
}

void TMfPlayer::SetDisplaySize(QSize ASize) {
  if (ASize.isEmpty()) ASize = QSize();
  if (FDisplaySize == ASize) return;
  FDisplaySize = ASize;
  if (FPreparer) FPreparer->SetBox(ASize);
  // A paused picture is made again, so a window made larger is not left with
  // a reduced one.
  QImage frame;
  if (FStreams && FState == TPlayerState::Paused && !FisPreparedShown && FStreams->RetakeFrame(frame, FDisplaySize))
    emit FrameReady(frame);
}

void TMfPlayer::ClearPreparedFrames() {
  if (FPreparer) FPreparer->Clear();
}

QImage TMfPlayer::PreparedFrame(uint64_t ATime) const { return FPreparer ? FPreparer->Picture(ATime) : QImage(); }

void TMfPlayer::ShowPreparedFrame(uint64_t AVal) {
  if (!FPreparer || FState == TPlayerState::OpenPending) return;
  const QImage frame = FPreparer->Picture(AVal);
  if (frame.isNull()) return;
  emit FrameReady(frame);
  // Sent at once, the seek flushes what is older; one that waits does not yet.
  FisPreparedShown = FisSeeking;
}
