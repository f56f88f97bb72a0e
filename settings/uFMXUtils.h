// Appearance, settings file, language and shell helpers shared by every window
// and control of Quennel.
#pragma once

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QWidget;

// Theme state. Colours are opaque ARGB values; nothing outside this unit
// writes them.
extern bool IsWin10, IsSysLight, IsLightMode;
extern uint8_t DarkMode;      // 0 Auto (follow the system), 1 Light, 2 Dark
extern int32_t FontSize;      // 0..5, index into the subtitle font-size table
extern bool isSetJA;          // may the system language switch us to Japanese
extern bool isLinesPanel;     // the lines panel beside the picture is shown
// A first start shows it: the lines are what the program is for.
inline constexpr bool DefaultLinesPanel = true;
extern bool isSplash;         // the splash shows at start
extern bool isSubtitleOverlay;  // subtitles drawn on the picture instead of the strip under it
extern int32_t LoopPauseMs;    // silence between two repeats of a looped line, in ms
constexpr int32_t DefaultLoopPauseMs = 500, MaxLoopPauseMs = 3000;
extern QStringList LibraryFolders;  // the folders the library searches, as the user added them (NativePathName)
extern float PlayerVolume;          // 0..1, the volume the player had when the window closed
extern QByteArray WindowGeometry;   // QWidget::saveGeometry of the main window; empty until one closed
extern bool isSearchRegEx;          // the search box reads regular expressions
extern bool isSearchHeard;          // a search also listens for its words in the sound
extern QString DeckPath;            // the deck file lines are exported to; empty: DefaultDeckPath()
extern int32_t DeckPaddingMs;       // sound kept before and after an exported line, in ms
constexpr int32_t DefaultDeckPaddingMs = 250, MaxDeckPaddingMs = 2000;
extern QRgb AccentColor, AccentNoneColor, AccentDownColor,
            BackColor0, BackColor1, BackColor2, ForeColor0, ForeColor1, ForeColor2;

// Reads the desktop appearance once and derives the first colour set.
// Called by the program at start, before any window exists.
void InitTheme();
// Derives IsLightMode and the colour set from IsWin10, IsSysLight, DarkMode
// and AccentColor.
void SetThemeColors();
// Takes what the desktop says (an empty field: the default) and derives the
// colour set again; true when any colour changed.
bool SetSystemAppearance(std::optional<bool> AisLight, std::optional<QRgb> AAccent);

// Gives the whole application the mode's colours, so that Qt's own message
// boxes and file dialogs are dark in dark mode too. Needs a QApplication;
// without one it does nothing.
void ApplyThemePalette();
// Within ApplyThemePalette: the palette change comes from us.
bool isApplyingThemePalette();

// Dark mode only: asks the window manager for a dark title bar (X11).
bool SetDarkTitleBar(QWidget* window);
// No corner preference on this platform; always False.
bool SetWindowCorner(QWidget* window, uint8_t preference);

// The INI file holding the settings above. Load never fails;
// Save throws std::runtime_error naming the file and the reason.
void LoadSettings();
void SaveSettings();
QString SettingsFileName();   // the file LoadSettings and SaveSettings use

bool IsLangJA();
QString GetVersionStr();      // "major.minor.patch.tweak" of this build
void ShellOpen(const QString& target);
