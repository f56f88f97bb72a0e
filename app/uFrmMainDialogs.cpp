// The gear and information buttons: the setup dialog and the About window,
// both created once at startup after this window.
#include "app/uFrmMain.h"

#include "about/uFMXFrmAbout.h"
#include "app/uImageView.h"
#include "app/uLineLoop.h"
#include "app/uSrtPanel.h"
#include "settings/uDlgSetup.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uSubtitleFile.h"

void TFrmMain::BtGearExecute() {
  // A new font size and a new pause between repeats apply at once.
  if (DlgSetup && DlgSetup->Execute()) {
    lbSrt->FitSrtFont();
    LineLoop->SetLoopPauseMs(LoopPauseMs);
    ApplySubtitleOverlay();
  }
}

void TFrmMain::ApplySubtitleOverlay() {
  // On the picture the strip would say it twice.
  lbSrt->setVisible(!isSubtitleOverlay);
  const uint16_t entry = lbSrt->Entry();
  Image->SetCaption(isSubtitleOverlay && entry < SrtLists.size() ? EntryText(GetSrtText(entry, SrtLists)) : QString());
}

void TFrmMain::BtInfoExecute() {
  if (FMXFrmAbout) FMXFrmAbout->Execute();
}
