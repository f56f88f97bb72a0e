#include "app/uQuennelApp.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/PrivateCopy.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Its own settings file, beside a private copy of this program.
  if (const int rc = RunFromPrivateCopy(argv); rc >= 0) return rc;
  ::testing::InitGoogleTest(&argc, argv);
  // Offscreen also when CTest runs us only to list the tests.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program's own application object, so exceptions reach its handler.
  TQuennelApp app(argc, argv);
#ifndef QUENNEL_PORTAL_TESTS
  InitTheme();  // as the program does before its first window
#else
  // The tests start a stand-in portal first: a process that is still one
  // thread may start another under the race detector.
#endif
  // The window's measures in the tests are those without the lines panel.
  isLinesPanel = false;
  // What the window remembers of videos stays with this run.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  ::testing::AddGlobalTestEnvironment(new TSettingsFileCleanup);
  return RUN_ALL_TESTS();
}
