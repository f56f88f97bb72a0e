// The full program's entry: the splash for a moment while the main window,
// the About window and the setup dialog are made and the video opens behind
// it, then the event loop; or a mode that prints.
#include "app/uFullProgram.h"

#include "about/uFMXFrmAbout.h"
#include "app/uCommandLine.h"
#include "app/uFrmMain.h"
#include "app/uFrmSplash.h"
#include "app/uImageView.h"
#include "app/uQuennelApp.h"
#include "audio/uHeardCommand.h"
#include "audio/uTranscriptCommand.h"
#include "export/uDeckCommand.h"
#include "settings/uDlgSetup.h"
#include "settings/uFMXUtils.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// For the start-up benchmark: with QUENNEL_BENCH_T0 (ns of the realtime
// clock, taken just before exec) the program says on standard error when the
// first frame of the video was painted in its window, and quits.
class TFirstFrameProbe : public QObject {
 public:
  TFirstFrameProbe(TImageView* AImage, qint64 AT0) : QObject(AImage), FImage(AImage), FT0(AT0) {
    AImage->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint && !FImage->Bitmap().isNull() && !FisDone && FImage->isVisible()) {
      FisDone = true;
      // Measured once this paint is through.
      QTimer::singleShot(0, this, [this] {
        const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
        std::fprintf(stderr, "first frame on screen after %.1f ms\n", (now - FT0) / 1e6);
        QCoreApplication::quit();
      });
    }
    return false;
  }

 private:
  TImageView* FImage;
  qint64 FT0;
  bool FisDone = false;
};

const TMediaModes MediaModes{RunSpeechSyncCommand, RunTranscribeCommand, PrintHeardHits, RunClipCommand,
                             RunDeckExportCommand};

int FullMain(int argc, char** argv) {
  // Help, the version, the modes and mistakes need no display: all decided
  // before any window exists.
  TCommandLine commandLine(argc, argv);
  TCommandLine::SetMediaModes(MediaModes);
  if (const std::optional<int> rc = commandLine.RunWithoutWindow()) return *rc;

  TQuennelApp app(commandLine.QtArgc(), commandLine.QtArgv());

  try {
    InitTheme();
    // Read once more by the window; here for whether the splash shows.
    LoadSettings();

    // The splash shows at once; behind it the window is built and the video
    // prerolled, so its first frame is there when the splash goes.
    std::unique_ptr<TSplashFrm> splash;
    QElapsedTimer shown;
    if (isSplash) {
      splash = std::make_unique<TSplashFrm>();
      splash->show();
      QCoreApplication::processEvents();
      shown.start();
    }

    TFrmMain frmMain(commandLine.Files());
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

    if (const QByteArray t0 = qgetenv("QUENNEL_BENCH_T0"); !t0.isEmpty())
      if (auto* image = frmMain.findChild<TImageView*>(QStringLiteral("Image"))) new TFirstFrameProbe(image, t0.toLongLong());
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

}  // namespace

extern "C" __attribute__((visibility("default"))) const TFullProgram quennel_full_program{
    FullMain, ListEmbeddedTracks, ReadEmbeddedTrack, isMatroskaFile, ListMkvTextTracks, TranscribeFile};
