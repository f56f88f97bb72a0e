/*
 * Tests set the theme globals (IsWin10, IsSysLight, DarkMode, AccentColor) by hand, call
 * SetThemeColors, and check the derived IsLightMode, background and foreground steps and accent
 * shades. InitTheme is driven through an injected appearance provider instead of a real desktop,
 * and ApplyThemePalette is checked through the palettes of Qt's own dialogs. The globals live for
 * the whole process, so each test writes every input it depends on and puts DarkMode back to Auto
 * or IsLightMode back to true before it ends.
 */
#include "settings/uAppearance.h"
#include "settings/uFMXUtils.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// One accent and mode, with the two shades expected for it; in light mode None is the darker shade
// and Down the lighter, and dark mode swaps them.
struct TThemeCase {
  QRgb Accent;
  bool Light;
  QRgb None, Down;
};

// gtest finds this overload by argument-dependent lookup, so a failing case prints as a hex accent
// plus its mode.
void PrintTo(const TThemeCase& c, std::ostream* os) {
  *os << std::hex << c.Accent << (c.Light ? " light" : " dark");
}

class ThemeColors : public ::testing::TestWithParam<TThemeCase> {};

TEST_P(ThemeColors, DerivesAccentShadesFromTheAccent) {
  const TThemeCase& c = GetParam();
  // IsWin10 must be true or the mode is always light; DarkMode 1 forces light and 2 forces dark.
  IsWin10 = true;
  DarkMode = c.Light ? 1 : 2;
  AccentColor = c.Accent;
  SetThemeColors();
  EXPECT_EQ(IsLightMode, c.Light);
  EXPECT_EQ(AccentNoneColor, c.None) << std::hex << AccentNoneColor;
  EXPECT_EQ(AccentDownColor, c.Down) << std::hex << AccentDownColor;
  EXPECT_EQ(AccentColor, c.Accent);  // the mode never touches the accent itself
  // Back to Auto so the next test does not inherit a forced mode.
  DarkMode = 0;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ThemeColors,
    ::testing::Values(TThemeCase{0xFF00A2ED, true, 0xFF008ECF, 0xFF1EB8FF},
                      TThemeCase{0xFF00A2ED, false, 0xFF1EB8FF, 0xFF008ECF},
                      // Saturation 0 stays grey; (L+4)/8 lands on 143.5 and single
                      // precision rounds it down.
                      TThemeCase{0xFF808080, true, 0xFF707070, 0xFF8F8F8F},
                      TThemeCase{0xFF808080, false, 0xFF8F8F8F, 0xFF707070},
                      // The accent's alpha byte plays no part; shades are opaque.
                      TThemeCase{0x0000A2ED, true, 0xFF008ECF, 0xFF1EB8FF}),
    [](const ::testing::TestParamInfo<TThemeCase>& info) {
      // The name is the accent as eight upper-case hex digits plus the mode, so 0x0000A2ED light
      // becomes 0000A2ED_light and keeps its leading zeros.
      return QString::number(info.param.Accent, 16).rightJustified(8, '0').toUpper().toStdString() +
             (info.param.Light ? "_light" : "_dark");
    });

TEST(ThemeMode, ChoosesTheModeForEverySettingAndSystem) {
  struct {
    bool Win10, SysLight;
    uint8_t Dark;
    bool Light;
  } const cases[] = {
      {true, true, 0, true},    {true, false, 0, false},  // Auto follows the system
      {true, true, 1, true},    {true, false, 1, true},   // Light wins on a dark system
      {true, true, 2, false},   {true, false, 2, false},  // Dark wins on a light system
      {true, true, 7, true},    {true, false, 7, true},   // unknown values draw light
      {false, false, 0, true},  {false, true, 1, true},   // before "Windows 10": always light
      {false, false, 2, true},  {false, true, 2, true},
  };
  // Every input is written before each call because the previous row's values are still set.
  for (const auto& c : cases) {
    IsWin10 = c.Win10;
    IsSysLight = c.SysLight;
    DarkMode = c.Dark;
    AccentColor = 0xFF00A2ED;
    SetThemeColors();
    SCOPED_TRACE(testing::Message() << "win10=" << c.Win10 << " sysLight=" << c.SysLight
                                    << " DarkMode=" << int(c.Dark));
    ASSERT_EQ(IsLightMode, c.Light);
    // Three steps each, compared against fixed tables: light backgrounds run from white towards
    // grey, and dark mode mirrors them with black backgrounds.
    const QRgb back[] = {BackColor0, BackColor1, BackColor2}, fore[] = {ForeColor0, ForeColor1, ForeColor2};
    const QRgb lightBack[] = {0xFFFFFFFF, 0xFFEEEEEE, 0xFFDDDDDD}, lightFore[] = {0xFF000000, 0xFF111111, 0xFF222222};
    const QRgb darkBack[] = {0xFF000000, 0xFF111111, 0xFF222222}, darkFore[] = {0xFFFFFFFF, 0xFFDDDDDD, 0xFFBBBBBB};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(back[i], c.Light ? lightBack[i] : darkBack[i]) << i;
      EXPECT_EQ(fore[i], c.Light ? lightFore[i] : darkFore[i]) << i;
    }
    // With the accent fixed, the None shade depends only on the mode and matches the worked values
    // above.
    EXPECT_EQ(AccentNoneColor, c.Light ? 0xFF008ECFu : 0xFF1EB8FFu);
  }
  DarkMode = 0;
}

// A provider that always returns the value it was built with, so InitTheme runs without a desktop.
class TFixedAppearance : public TAppearanceProvider {
 public:
  explicit TFixedAppearance(TSystemAppearance value) : FValue(value) {}
  TSystemAppearance Read() override { return FValue; }

 private:
  TSystemAppearance FValue;
};

// An empty accent falls back to 0xFF00A2ED and an empty light flag to light; the last row shows
// the two fall back independently.
TEST(ThemeStart, TakesTheDesktopAppearanceOrTheDefaults) {
  struct {
    TSystemAppearance System;
    QRgb Accent;
    bool SysLight;
  } const cases[] = {
      {{0xFF0078D7, false}, 0xFF0078D7, false},
      {{0xFF0078D7, true}, 0xFF0078D7, true},
      {{std::nullopt, std::nullopt}, 0xFF00A2ED, true},  // no portal, no value
      {{std::nullopt, false}, 0xFF00A2ED, false},
  };
  for (const auto& c : cases) {
    DarkMode = 0;
    // Cleared first, so the check below shows that InitTheme itself sets it.
    IsWin10 = false;
    SetAppearanceProvider(std::make_unique<TFixedAppearance>(c.System));
    InitTheme();
    EXPECT_TRUE(IsWin10);
    EXPECT_EQ(AccentColor, c.Accent);
    EXPECT_EQ(IsSysLight, c.SysLight);
    EXPECT_EQ(IsLightMode, c.SysLight);  // Auto at start
  }
  SetAppearanceProvider(nullptr);
}

TEST(ThemeWindow, AsksNothingWithoutAnX11WindowOrInLightMode) {
  // These tests run offscreen: no X11 connection, so even dark mode answers False.
  QWidget window;
  IsLightMode = true;
  EXPECT_FALSE(SetDarkTitleBar(&window));
  IsLightMode = false;
  EXPECT_FALSE(SetDarkTitleBar(&window));
  EXPECT_FALSE(SetDarkTitleBar(nullptr));
  EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created));  // no native window forced
  // Every corner preference from 0 to 3 is refused offscreen.
  for (uint8_t preference : {0, 1, 2, 3}) EXPECT_FALSE(SetWindowCorner(&window, preference));
  IsLightMode = true;
}

// Qt's own dialogs have no theme code of ours: they follow the application's
// palette, dark in dark mode and the style's own in light mode.
TEST(ThemePalette, QtsOwnDialogsTakeTheModesColours) {
  // Returning to dark after light checks that the palette is replaced each time, not only the
  // first time it is applied.
  for (bool isLight : {false, true, false}) {
    SCOPED_TRACE(isLight ? "light" : "dark");
    IsWin10 = true;
    DarkMode = isLight ? 1 : 2;
    AccentColor = 0xFF0078D7;
    SetThemeColors();
    ApplyThemePalette();
    QMessageBox box(QMessageBox::Warning, "Quennel", "text");
    QFileDialog files;
    // Forces Qt's widget dialog, whose colours come from the application palette, rather than a
    // platform dialog.
    files.setOption(QFileDialog::DontUseNativeDialog);
    for (QWidget* dialog : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&files)}) {
      const QPalette p = dialog->palette();
      // Lightness above 128 counts as light; backgrounds must match the mode and text the
      // opposite.
      for (QPalette::ColorRole back : {QPalette::Window, QPalette::Base, QPalette::Button})
        EXPECT_EQ(p.color(back).lightness() > 128, isLight) << back;
      for (QPalette::ColorRole fore : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        EXPECT_EQ(p.color(fore).lightness() > 128, !isLight) << fore;
    }
  }
}

}  // namespace
