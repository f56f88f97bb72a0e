#include "settings/uAppearance.h"
#include "settings/uFMXUtils.h"
#include "settings/uThemeWatch.h"
#include "tests/common/Fixtures.h"
#include "tests/settings/PrivatePortal.h"
#include "tests/settings/QtThreadsTsan.h"

#include <QApplication>
#include <QPalette>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(PortalAppearance, ReadsAccentAndSchemeFromThePortal) {
  struct {
    QStringList Args;
    std::optional<QRgb> Accent;
    std::optional<bool> IsLight;
  } const cases[] = {
      {{"--accent", "0,0.470588,0.843137", "--scheme", "1"}, 0xFF0078D7, false},
      {{"--accent", "1,1,1", "--scheme", "2"}, 0xFFFFFFFF, true},
      {{"--accent", "0,0.6353,0.9294", "--scheme", "0"}, 0xFF00A2ED, std::nullopt},  // no preference
      {{"--scheme", "1"}, std::nullopt, false},                                    // no accent set
      {{"--accent", "-1,-1,-1"}, std::nullopt, std::nullopt},                      // "unset" accent
      {{"--accent-text", "--scheme", "7"}, std::nullopt, std::nullopt},            // wrong type, unknown scheme
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.Args.join(' ')));
    TPrivatePortal portal(c.Args);
    ASSERT_FALSE(portal.Address().isEmpty()) << "the stand-in portal did not start";
    const TSystemAppearance read = TPortalAppearance(portal.Bus()).Read();
    EXPECT_EQ(read.Accent, c.Accent);
    EXPECT_EQ(read.IsLight, c.IsLight);
  }
}

TEST(PortalAppearance, GivesUpQuicklyOnASilentOrMissingPortal) {
  // Bounded so that start-up never waits on the bus: the stand-in would answer
  // only after five seconds, so a read that waited for it would have an accent.
  for (const QStringList& args : {QStringList{"--accent", "0,0,1", "--scheme", "1", "--delay", "5000"},
                                  QStringList{"--no-name"}}) {
    SCOPED_TRACE(qPrintable(args.join(' ')));
    TPrivatePortal portal(args);
    ASSERT_FALSE(portal.Address().isEmpty());
    const TSystemAppearance read = TPortalAppearance(portal.Bus(), 200).Read();
    EXPECT_FALSE(read.Accent);
    EXPECT_FALSE(read.IsLight);
  }
  const TSystemAppearance none = TPortalAppearance(QDBusConnection(QStringLiteral("never-connected"))).Read();
  EXPECT_FALSE(none.Accent);
  EXPECT_FALSE(none.IsLight);
}

// Sets an environment variable for one scope.
TEST(PortalAppearance, StartUpReadsTheSessionBusPortalOrFallsBack) {
  SetAppearanceProvider(nullptr);
  DarkMode = 0;
  {
    TPrivatePortal portal({"--accent", "0,0.470588,0.843137", "--scheme", "1"});
    ASSERT_FALSE(portal.Address().isEmpty());
    TEnv bus("DBUS_SESSION_BUS_ADDRESS", portal.Address().toUtf8());
    InitTheme();
    EXPECT_EQ(AccentColor, 0xFF0078D7u);
    EXPECT_FALSE(IsSysLight);
    EXPECT_FALSE(IsLightMode);
  }
  // No session bus at all: the defaults, and no bus gets started for us.
  QTemporaryDir runtime;
  TEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray());
  TEnv dir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  InitTheme();
  EXPECT_EQ(AccentColor, 0xFF00A2EDu);
  EXPECT_TRUE(IsSysLight);
  EXPECT_TRUE(IsLightMode);
}

TEST(PortalAppearance, TurnsPortalDoublesIntoAnOpaqueColour) {
  EXPECT_EQ(PortalAccentToColor(0, 0.470588, 0.843137), 0xFF0078D7u);
  EXPECT_EQ(PortalAccentToColor(0.5, 0.5, 0.5), 0xFF808080u);  // 127.5 rounds up
  EXPECT_EQ(PortalAccentToColor(0, 0, 0), 0xFF000000u);
  EXPECT_FALSE(PortalAccentToColor(1.01, 0, 0));
  EXPECT_FALSE(PortalAccentToColor(0, -0.1, 0));
  EXPECT_FALSE(PortalAccentToColor(0, 0, std::nan("")));
}

// The desktop switches while the program runs: the portal says so, and the
// colours follow without a restart, both ways.
TEST(ThemeWatch, FollowsThePortalsSchemeWhileRunning) {
  SetAppearanceProvider(nullptr);
  TLightDesktop desktop;
  ASSERT_TRUE(desktop.isReady());
  TPrivatePortal& portal = desktop.Portal;
  TThemeWatch watch;
  ASSERT_TRUE(watch.isPortal());
  QSignalSpy changed(&watch, &TThemeWatch::Changed);
  portal.Tell("scheme 1");
  ASSERT_TRUE(changed.wait(10000));
  EXPECT_FALSE(IsLightMode);
  EXPECT_EQ(BackColor0, 0xFF000000u);
  portal.Tell("scheme 2");
  ASSERT_TRUE(changed.wait(10000));
  EXPECT_TRUE(IsLightMode);
  EXPECT_EQ(BackColor0, 0xFFFFFFFFu);
  // The user's own choice of light or dark is not the desktop's to change.
  DarkMode = 1;
  portal.Tell("scheme 1");
  EXPECT_FALSE(changed.wait(1000));
  EXPECT_TRUE(IsLightMode);
  DarkMode = 0;
  SetSystemAppearance(std::nullopt, std::nullopt);
}

// Without a portal to listen to, a palette change from outside makes the
// watch ask the desktop again; the palette the theme itself sets does not.
TEST(ThemeWatch, ReadsAgainOnAPaletteChangeFromOutside) {
  class TDark : public TAppearanceProvider {
   public:
    TSystemAppearance Read() override { return {std::nullopt, false}; }
  };
  QTemporaryDir runtime;
  TEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray());
  TEnv dir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  DarkMode = 0;
  IsWin10 = true;  // as InitTheme leaves it
  SetSystemAppearance(true, std::nullopt);
  TThemeWatch watch;
  EXPECT_FALSE(watch.isPortal());
  SetAppearanceProvider(std::make_unique<TDark>());
  QSignalSpy changed(&watch, &TThemeWatch::Changed);
  ApplyThemePalette();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(IsLightMode);
  QApplication::setPalette(QPalette(Qt::darkGray));
  ASSERT_TRUE(changed.wait(10000));
  EXPECT_FALSE(IsLightMode);
  SetAppearanceProvider(nullptr);
  SetSystemAppearance(std::nullopt, std::nullopt);
  ApplyThemePalette();
}

}  // namespace
