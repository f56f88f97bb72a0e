// The theme's colours on the window's widgets: once at start, and again
// whenever the desktop switches between light and dark or changes its accent.
#include "app/uFrmMain.h"

#include "app/uLinesPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtn.h"
#include "settings/uDlgSetup.h"
#include "settings/uFMXUtils.h"
#include "settings/uThemeWatch.h"

#include <QLabel>

void TFrmMain::ApplyThemeColors() {
  if (!ThemeWatch) {
    ThemeWatch = new TThemeWatch(this);
    connect(ThemeWatch, &TThemeWatch::Changed, this, &TFrmMain::ApplyThemeColors);
  }
  ApplyThemePalette();
  SetDarkTitleBar(this);
  auto setColor = [](QWidget* AWidget, QPalette::ColorRole ARole, QRgb AColor) {
    if (!AWidget) return;
    QPalette pal = AWidget->palette();
    pal.setColor(ARole, QColor::fromRgba(AColor));
    AWidget->setPalette(pal);
  };
  setColor(this, QPalette::Window, BackColor0);
  setColor(this, QPalette::WindowText, ForeColor0);
  setColor(Rectangle, QPalette::Window, BackColor1);
  setColor(lbTime, QPalette::WindowText, ForeColor0);
  setColor(lbRehear, QPalette::WindowText, ForeColor0);
  EdSrtApplyStyleLookup();
  if (LinesPanel) ApplyLinesColors();
  // The controls read the colours as they paint.
  for (_TFMXBtn* button : findChildren<_TFMXBtn*>()) button->ApplyColors();
  for (TFMXPosBar* bar : findChildren<TFMXPosBar*>()) bar->update();
  for (TFMXVolBar* bar : findChildren<TFMXVolBar*>()) bar->update();
  // The setup dialog lives as long as the window; the other dialogs are
  // made anew each time with the colours of the moment.
  for (TDlgSetup* setup : findChildren<TDlgSetup*>()) setup->FormCreate();
}
