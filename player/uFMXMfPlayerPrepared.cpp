// TMfPlayer: frames prepared ahead for jumps, shown the moment a jump asks.
#include "player/uFMXMfPlayerClass.h"
#include "player/uFramePreparer.h"

void TMfPlayer::PrepareFrames(const std::vector<uint64_t>& ATimes) {
  if (isStopping || FFileName.isEmpty() || !HasVideo()) return;
  if (!FPreparer) {
    FPreparer = std::make_unique<TFramePreparer>(FFileName);
    FPreparer->SetDisplaySize(FDisplaySize);
  }
  FPreparer->Prepare(ATimes);
}

void TMfPlayer::ClearPreparedFrames() {
  if (FPreparer) FPreparer->Clear();
}

QImage TMfPlayer::PreparedFrame(uint64_t ATime) const { return FPreparer ? FPreparer->Frame(ATime) : QImage(); }

void TMfPlayer::ShowPreparedFrame(uint64_t AVal) {
  if (!FPreparer || !FBitmapMethod || isStopping || !TUiHandOver::IsUiThread()) return;
  // Only where the seek will go through: while one runs (this one then waits
  // for it), while playing or paused, or at the end.
  const TPlayerState st = mfpControl.State;
  if (CanMfPosThread && !isPresentationEnded && st != TPlayerState::Started && st != TPlayerState::Paused) return;
  const QImage frame = FPreparer->Frame(AVal);
  if (frame.isNull()) return;
  FPreparedTarget = AVal;
  isPreparedShown = true;
  FBitmapMethod(frame);
}
