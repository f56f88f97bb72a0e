// The gear and information buttons: the setup dialog and the About window,
// both created once at startup after this window.
#include "app/uFrmMain.h"

#include "about/uFMXFrmAbout.h"
#include "app/uLineLoop.h"
#include "app/uSrtPanel.h"
#include "settings/uDlgSetup.h"
#include "settings/uFMXUtils.h"

void TFrmMain::BtGearExecute() {
  // A new font size and a new pause between repeats apply at once.
  if (DlgSetup && DlgSetup->Execute()) {
    lbSrt->FitSrtFont();
    LineLoop->SetLoopPauseMs(LoopPauseMs);
  }
}

void TFrmMain::BtInfoExecute() {
  if (FMXFrmAbout) FMXFrmAbout->Execute();
}
