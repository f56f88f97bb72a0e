// Program entry: the splash for a moment while the main window, the About
// window and the setup dialog are made and the video opens behind it, then
// the event loop.
#include "about/uFMXFrmAbout.h"
#include "app/uCommandLine.h"
#include "app/uFrmMain.h"
#include "app/uFrmSplash.h"
#include "app/uQuennelApp.h"
#include "library/uLibrarySearchCommand.h"
#include "settings/uDlgSetup.h"
#include "settings/uFMXUtils.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
// Whether the splash shows at start: the [System] Splash setting.
bool isSplash() { return true; }
}  // namespace

int main(int argc, char** argv) {
  // Command-line modes need no display: decided before any window exists.
  if (isLibrarySearchCommand(argc, argv)) return RunLibrarySearchCommand(argc, argv);
  if (const std::optional<int> rc = RunCommandLineMode(argc, argv)) return *rc;

  TQuennelApp app(argc, argv);
  // Qt has taken its own options out of argv; what is left is ours.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  try {
    InitTheme();

    // The splash shows at once; behind it the window is built and the video
    // prerolled, so its first frame is there when the splash goes.
    std::unique_ptr<TSplashFrm> splash;
    QElapsedTimer shown;
    if (isSplash()) {
      splash = std::make_unique<TSplashFrm>();
      splash->show();
      QCoreApplication::processEvents();
      shown.start();
    }

    TFrmMain frmMain(args);
    TFMXFrmAbout about(&frmMain);
    FMXFrmAbout = &about;
    TDlgSetup setup(&frmMain);
    DlgSetup = &setup;
    frmMain.OpenStartFile();

    if (splash) {
      // The splash stays 1500 ms in all; it may repaint and the player may
      // report, but the user's input waits.
      QEventLoop pause;
      QTimer::singleShot(std::max<qint64>(0, 1500 - shown.elapsed()), &pause, &QEventLoop::quit);
      pause.exec(QEventLoop::ExcludeUserInputEvents);
      splash->close();
    }

    frmMain.show();
    const int rc = app.exec();
    DlgSetup = nullptr;
    FMXFrmAbout = nullptr;
    return rc;
  } catch (...) {
    // Start-up failed before the event loop could report it.
    ReportCurrentException();
    return 1;
  }
}
