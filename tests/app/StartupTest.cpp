// Start-up: the command-line file opened once at the first show, the initial
// state of the window, the top-level error handler, closing while playing.
#include "app/uFrmMain.h"
#include "app/uQuennelApp.h"
#include "about/uFMXFrmAbout.h"
#include "app/uAppIdle.h"
#include "app/uImageView.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtnMedia.h"
#include "controls/uFMXBtn.h"
#include "settings/uDlgSetup.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <QTimer>

#include <stdexcept>

// A window built with no arguments shows the bare title, an empty subtitle label with no entry, a
// zero time and no medium on the bar. The image timer is stopped and the idle count is zero. Its
// 640×480 size is also its minimum, and the regex switch starts off.
TEST(Startup, WindowStartsEmpty) {
  TWindow w;
  TFrmMain& form = w.Form();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quennel"));
  EXPECT_EQ(w.lbSrt->text(), QString());
  EXPECT_EQ(w.lbSrt->Entry(), NoSrtEntry);
  EXPECT_EQ(w.lbTime->text(), QStringLiteral("00:00:00"));
  EXPECT_EQ(w.TimeBar->GetMedium(), TFMXMedium::mdNone);
  EXPECT_FALSE(w.ImageTimer->isActive());
  EXPECT_EQ(AppIdleCount(), 0);
  EXPECT_EQ(form.size(), QSize(640, 480));
  EXPECT_EQ(form.minimumSize(), QSize(640, 480));
  EXPECT_FALSE(isRegEx);
}

// The only argument is opened at the first show, not at construction: 50 ms of pumping before
// show() must leave the bar with no medium.
TEST(Startup, OneArgumentIsOpenedOnceAtTheFirstShow) {
  const QString clip = FixturePath(QStringLiteral("colors.mp4"));
  TWindow w({clip});
  Pump(50);
  EXPECT_EQ(w.TimeBar->GetMedium(), TFMXMedium::mdNone);  // not before the show
  w.Form().show();
  // Opening counts as done once the bar's maximum exceeds 1 and at least one report has arrived.
  ASSERT_TRUE(WaitUntil([&] { return w.TimeBar->GetMax() > 1 && w.Reports > 0; }));
  EXPECT_EQ(w.Form().windowTitle(), QStringLiteral("MP4Player - colors.mp4"));
  // Showing again opens nothing: the picture stays the one already shown.
  const qint64 frame = w.Image->Bitmap().cacheKey();
  w.Form().hide();
  w.Form().show();
  Pump(300);
  EXPECT_EQ(w.Image->Bitmap().cacheKey(), frame);
}

TEST(Startup, NoneOrTwoArgumentsOpenNothing) {
  const QString clip = FixturePath(QStringLiteral("colors.mp4"));
  // The loop runs once with no arguments and once with the clip given twice; streaming args.size()
  // tells which case failed.
  for (const QStringList& args : {QStringList{}, QStringList{clip, clip}}) {
    TWindow w(args);
    w.Form().show();
    Pump(100);
    EXPECT_EQ(w.TimeBar->GetMedium(), TFMXMedium::mdNone) << args.size();
    EXPECT_EQ(w.Form().windowTitle(), QStringLiteral("Quennel"));
  }
}

// Both throws come from timer callbacks and so reach the application's top-level handler. Only the
// runtime_error yields a box, holding its what() text; ESilentAbort yields none. The 50 ms timer
// firing afterwards proves the loop kept dispatching.
TEST(Startup, ExceptionsReachingTheLoopAreShownAndTheLoopGoesOn) {
  TBoxCatcher boxes;
  bool after = false;
  QTimer::singleShot(0, [] { throw std::runtime_error("the disk is on fire"); });
  QTimer::singleShot(0, [] { throw ESilentAbort(); });
  QTimer::singleShot(50, [&] { after = true; });
  EXPECT_TRUE(WaitUntil([&] { return after; }));
  Pump(100);
  ASSERT_EQ(boxes.Texts().size(), 1);
  EXPECT_EQ(boxes.Texts().front(), QStringLiteral("the disk is on fire"));
}

TEST(Startup, ClosingWhilePlayingShutsThePlayerDownThenWritesSettings) {
  // The settings file is removed first, so its later existence can only come from this window.
  RemoveSettingsFile();
  TWindow w;
  ASSERT_TRUE(OpenAndWait(w, FixturePath(QStringLiteral("colors.mp4"))));
  QTest::mouseClick(w.BtPlayPause, Qt::LeftButton);
  // The click alone does not set isPlaying; the wait lasts until a report does.
  ASSERT_TRUE(WaitUntil([&] { return w.isPlaying; }));
  w.Form().show();
  EXPECT_TRUE(w.Form().close());
  EXPECT_EQ(w.TimeBar->GetMedium(), TFMXMedium::mdNone);  // the player is gone
  // The report counter is frozen once close() has returned: 300 ms more of pumping must deliver no
  // further player report.
  const int reports = w.Reports;
  Pump(300);
  EXPECT_EQ(w.Reports, reports);
  // close() writes no settings; only Destroy() does.
  EXPECT_FALSE(QFileInfo::exists(SettingsFileName()));  // not before destruction
  w.Destroy();
  EXPECT_TRUE(QFileInfo::exists(SettingsFileName()));
  RemoveSettingsFile();
}

TEST(Startup, SavedDarkModeColoursTheWindowFromTheStart) {
  {
    // The file is closed at the end of this block, so its contents are on disk before TWindow
    // reads them at construction.
    QFile ini(SettingsFileName());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[System]\r\nDarkMode=2\r\nFontSize=0\r\n");
  }
  // DarkMode is a global, so it is restored at the end and SetThemeColors() reapplied, keeping
  // later tests on their former colours.
  const uint8_t saved = DarkMode;
  {
    TWindow w;
    EXPECT_EQ(DarkMode, 2);
    EXPECT_FALSE(IsLightMode);
    EXPECT_EQ(w.Part<QWidget>("Rectangle")->palette().color(QPalette::Window).rgba(), BackColor1);
    EXPECT_LT(qGray(BackColor1), 100);
    EXPECT_EQ(w.lbTime->palette().color(QPalette::WindowText).rgba(), ForeColor0);
    EXPECT_GT(qGray(ForeColor0), 150);
  }
  RemoveSettingsFile();
  DarkMode = saved;
  SetThemeColors();
}

TEST(Startup, GearAndInfoShowTheirWindowsAndOkRefitsThePanel) {
  TWindow w;
  TFrmMain& form = w.Form();
  form.show();
  TFMXFrmAbout about(&form);
  TDlgSetup setup(&form);
  // The buttons use the globals FMXFrmAbout and DlgSetup, so the stack dialogs are plugged in
  // here. Each click blocks in a modal loop, and the singleShot queued before it runs inside that
  // loop, checks which widget is modal and closes it.
  FMXFrmAbout = &about;
  DlgSetup = &setup;
  const int32_t saved = FontSize;

  bool aboutShown = false;
  QTimer::singleShot(200, [&] {
    aboutShown = QApplication::activeModalWidget() == &about;
    about.reject();
  });
  QTest::mouseClick(w.BtInfo, Qt::LeftButton);
  EXPECT_TRUE(aboutShown);

  // Choosing the "Large" size and OK reaches the panel at once.
  bool setupShown = false;
  QTimer::singleShot(200, [&] {
    setupShown = QApplication::activeModalWidget() == &setup;
    // Index 4 is expected to give FontSize 4, a 16 pt wrapped subtitle label.
    setup.cbFontSize->setCurrentIndex(4);
    setup.btOK->click();
  });
  QTest::mouseClick(w.BtGear, Qt::LeftButton);
  EXPECT_TRUE(setupShown);
  EXPECT_EQ(FontSize, 4);
  EXPECT_FLOAT_EQ(float(w.lbSrt->font().pointSizeF()), 16.0f);
  EXPECT_TRUE(w.lbSrt->wordWrap());

  // The globals are cleared before the stack dialogs are destroyed, FontSize is restored, and any
  // settings file the OK wrote is removed.
  FMXFrmAbout = nullptr;
  DlgSetup = nullptr;
  FontSize = saved;
  RemoveSettingsFile();
}
