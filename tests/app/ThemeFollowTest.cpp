// The window follows the desktop from light to dark and back while it runs:
// a stand-in portal on a bus of its own says the scheme changed.
#include "app/uFrmMain.h"
#include "app/uLinesPanel.h"
#include "settings/uAppearance.h"
#include "settings/uDlgSetup.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/settings/PrivatePortal.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

TEST(ThemeFollow, TheWindowTakesTheDesktopsSchemeWithoutARestart) {
  {
    TLightDesktop desktop;
    ASSERT_TRUE(desktop.isReady());
    TPrivatePortal& portal = desktop.Portal;
    TWindow w;
    TDlgSetup setup(&w.Form());  // as the program keeps it
    w.Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.Form()));
    auto* lines = w.Part<TLinesPanel>("LinesPanel");
    auto ground = [&] { return w.Form().palette().color(QPalette::Window); };
    EXPECT_EQ(ground(), QColor(Qt::white));

    portal.Tell("scheme 1");
    ASSERT_TRUE(WaitUntil([&] { return ground() == QColor(Qt::black); }));
    // Everything that takes the theme's colours took the dark ones.
    EXPECT_EQ(lines->View()->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor::fromRgb(BackColor2));
    EXPECT_EQ(w.BtOpen->GetRect().Fill, 0xFF222222u);
    EXPECT_EQ(w.lbTime->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(w.EdSrt->styleSheet().contains(QStringLiteral("#ff111111"))) << w.EdSrt->styleSheet().toStdString();
    EXPECT_EQ(setup.palette().color(QPalette::Window), QColor::fromRgb(0xFF222222));

    portal.Tell("scheme 2");
    ASSERT_TRUE(WaitUntil([&] { return ground() == QColor(Qt::white); }));
    EXPECT_EQ(lines->View()->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(w.BtOpen->GetRect().Fill, 0xFFDDDDDDu);
  }
  // The other tests run with what the program reads at start.
  InitTheme();
  ApplyThemePalette();
}
