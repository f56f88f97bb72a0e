/*
 * Holds the program-wide settings and theme state, and turns a desktop appearance into colours.
 * InitTheme asks the appearance provider once; SetSystemAppearance stores the accent and light
 * preference and calls SetThemeColors. SetThemeColors picks light or dark from DarkMode and
 * derives the accent shades (by way of HSL) and the fixed grey ramps. ApplyThemePalette and
 * SetDarkTitleBar then push the chosen mode into the Qt palette and the X11 title bar, so they
 * must run after the colours are derived.
 */
#include "settings/uFMXUtils.h"

#include "settings/uAppearance.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>

// Start-up defaults; the colours below stay 0 until SetThemeColors first runs.
bool IsWin10 = false, IsSysLight = false, IsLightMode = true;
uint8_t DarkMode = 0;
int32_t FontSize = 0;
bool isSetJA = true;
bool isLinesPanel = DefaultLinesPanel;
bool isSplash = true;
bool isSubtitleOverlay = false;
int32_t LoopPauseMs = DefaultLoopPauseMs;
QStringList LibraryFolders;
float PlayerVolume = 1.0f;
QByteArray WindowGeometry;
bool isSearchRegEx = false;
bool isSearchHeard = false;
QString DeckPath;
int32_t DeckPaddingMs = DefaultDeckPaddingMs;
QRgb AccentColor = 0, AccentNoneColor = 0, AccentDownColor = 0,
     BackColor0 = 0, BackColor1 = 0, BackColor2 = 0, ForeColor0 = 0, ForeColor1 = 0, ForeColor2 = 0;

namespace {

// The accent used when the desktop does not name one.
constexpr QRgb DefaultAccent = 0xFF00A2ED;

// Hue, saturation and lightness, each in 0..1; hue is a fraction of a full turn, not degrees.
struct THsl {
  double H, S, L;
};

THsl RgbToHsl(QRgb c) {
  // Standard RGB-to-HSL with the alpha byte ignored. For pure red 0xFFFF0000, r=1 and g=b=0, so
  // L=0.5, d=1, S=1/(1+0)=1 and H=0.
  const double r = qRed(c) / 255.0, g = qGreen(c) / 255.0, b = qBlue(c) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  // Equal channels (a grey) have no hue or saturation; returning here also avoids dividing by d=0.
  if (mx == mn) return {0, 0, l};
  const double d = mx - mn;
  const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  double h;
  // The hue comes in sixths of a turn, from whichever channel is largest. The +6 keeps red-led
  // hues with g<b in 0..6, so h/6 lands in 0..1.
  if (mx == r)
    h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  return {h / 6, s, l};
}

double HueToChannel(double p, double q, double t) {
  // Wrapping once is enough for h±1/3 with h in 0..1; the steps below are the piecewise ramp
  // between p and q.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

QRgb HslToRgb(double h, double s, double l) {
  auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  if (s == 0) return qRgb(channel(l), channel(l), channel(l));
  // For red at L=0.5625 (h=0, s=1): q=0.5625+1-0.5625=1 and p=0.125. That gives red 255 and green
  // and blue 32 (0.125·255 rounded).
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  return qRgb(channel(HueToChannel(p, q, h + 1.0 / 3)), channel(HueToChannel(p, q, h)),
              channel(HueToChannel(p, q, h - 1.0 / 3)));
}

}  // namespace

void InitTheme() {
  IsWin10 = true;  // this platform always has the modern, system-following appearance
  const TSystemAppearance system = AppearanceProvider().Read();
  SetSystemAppearance(system.IsLight, system.Accent);
}

bool SetSystemAppearance(std::optional<bool> AisLight, std::optional<QRgb> AAccent) {
  const bool wasLight = IsLightMode;
  const QRgb wasAccent = AccentColor;
  // Missing answers fall back to DefaultAccent and to a light system, so a silent desktop yields
  // the light theme under Auto.
  AccentColor = AAccent.value_or(DefaultAccent);
  IsSysLight = AisLight.value_or(true);
  SetThemeColors();
  // This compares the effective mode, not IsSysLight, so when DarkMode forces Light or Dark a
  // system switch reports no change. Every other colour derives from these two values, so checking
  // them is enough.
  return IsLightMode != wasLight || AccentColor != wasAccent;
}

void SetThemeColors() {
  IsLightMode = true;
  // DarkMode 1, and any value other than 0 or 2, stays light. So does everything when IsWin10 is
  // false.
  if (IsWin10) {
    switch (DarkMode) {
      case 0: IsLightMode = IsSysLight; break;
      case 2: IsLightMode = false; break;
      default: break;
    }
  }
  const THsl hsl = RgbToHsl(AccentColor);
  // Single precision on purpose: it decides halfway cases such as the grey accent.
  const float lighter = float((hsl.L + 4) / 8);
  const float darker = float(hsl.L * 7 / 8);
  const QRgb lighterColor = HslToRgb(hsl.H, hsl.S, lighter);
  const QRgb darkerColor = HslToRgb(hsl.H, hsl.S, darker);
  // The pressed and plain accent shades swap with the mode: in light mode the pressed shade is the
  // lighter one.
  AccentDownColor = IsLightMode ? lighterColor : darkerColor;
  AccentNoneColor = IsLightMode ? darkerColor : lighterColor;
  if (IsLightMode) {
    BackColor0 = 0xFFFFFFFF; BackColor1 = 0xFFEEEEEE; BackColor2 = 0xFFDDDDDD;
    ForeColor0 = 0xFF000000; ForeColor1 = 0xFF111111; ForeColor2 = 0xFF222222;
  } else {
    BackColor0 = 0xFF000000; BackColor1 = 0xFF111111; BackColor2 = 0xFF222222;
    ForeColor0 = 0xFFFFFFFF; ForeColor1 = 0xFFDDDDDD; ForeColor2 = 0xFFBBBBBB;
  }
}

namespace {
bool isApplying = false;
}  // namespace

bool isApplyingThemePalette() { return isApplying; }

void ApplyThemePalette() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // std::exchange keeps the outer value, so a nested call leaves isApplying set until the
  // outermost call ends.
  const bool was = std::exchange(isApplying, true);
  if (IsLightMode) {
    // Light mode hands back the style's own palette instead of building one.
    QApplication::setPalette(QApplication::style()->standardPalette());
    isApplying = was;
    return;
  }
  const QColor window = QColor::fromRgb(BackColor2), base = QColor::fromRgb(BackColor1),
               text = QColor::fromRgb(ForeColor0), muted = QColor::fromRgb(ForeColor2),
               accent = QColor::fromRgb(AccentColor), disabled(0x77, 0x77, 0x77);
  QPalette p(window);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::Text, text);
  // Buttons sit a little above the window grey: lighter(130) raises its brightness by 30%.
  p.setColor(QPalette::Button, window.lighter(130));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor::fromRgb(AccentNoneColor));
  // Only the text roles get a disabled colour; every other role keeps the colour set above for all
  // groups.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  QApplication::setPalette(p);
  isApplying = was;
}

bool SetDarkTitleBar(QWidget* window) {
  if (!window) return false;
  // Light again while running: a window that was dark goes back to the default bar.
  if (IsLightMode && !window->window()->internalWinId()) return false;
  // Only an X11 session has a connection here; on any other platform the call returns false.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  // With only_if_exists 0, a missing atom is created. A failed reply gives XCB_ATOM_NONE, which
  // makes the function return false below.
  auto intern = [c](const char* name) -> xcb_atom_t {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply) atom = reply->atom;
    free(reply);
    return atom;
  };
  const xcb_atom_t variant = intern("_GTK_THEME_VARIANT"), utf8 = intern("UTF8_STRING");
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return false;
  // The title bar belongs to the top-level window; winId() creates it if needed.
  const auto native = xcb_window_t(window->window()->winId());
  if (IsLightMode) {
    // Deleting the property returns the bar to the window manager's default; false means no dark
    // bar is set.
    xcb_delete_property(c, native, variant);
    xcb_flush(c);
    return false;
  }
  static const char dark[] = "dark";
  const xcb_void_cookie_t cookie = xcb_change_property_checked(
      c, XCB_PROP_MODE_REPLACE, native, variant, utf8, 8, uint32_t(sizeof dark - 1), dark);
  // The checked request makes the server report a failure here, so the result tells whether the
  // property was set.
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  free(error);
  return error == nullptr;
}

bool SetWindowCorner(QWidget*, uint8_t) {
  return false;  // no window manager here takes a corner preference
}

bool IsLangJA() {
  // Japanese needs both the user's permission and a Japanese system locale.
  return isSetJA && QLocale::system().language() == QLocale::Japanese;
}

void ShellOpen(const QString& target) {
  if (target.isEmpty()) return;
  // An existing path opens as a file, anything else as an address.
  QDesktopServices::openUrl(QUrl::fromUserInput(target, QDir::currentPath()));
}
