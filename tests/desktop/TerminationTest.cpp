// The real program, told to end by a signal as a desktop that logs out or a
// Ctrl+C in its terminal tells it: it closes as a close request would and
// keeps its settings. It is watched through its media controls on the test's
// own bus: they appear with the window and name the video once it is open.
#include "desktop/uMprisService.h"
#include "tests/common/Fixtures.h"
#include "tests/common/Wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The program's media controls, or nothing while they are not there yet.
QVariantMap Metadata() {
  static const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "watcher");
  QDBusMessage get = QDBusMessage::createMethodCall(TMprisService::ServiceName, TMprisService::ObjectPath,
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("Metadata");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  return qdbus_cast<QVariantMap>(reply.arguments().value(0).value<QDBusVariant>().variant());
}

TEST(Termination, ASignalClosesTheWindowAndKeepsTheSettings) {
  const struct {
    const char* Name;
    QList<int> Signals;  // sent together, while the program is stopped
    bool WaitForVideo;   // else as soon as the window is there, maybe not yet shown
  } cases[] = {
      {"SIGTERM, video open", {SIGTERM}, true},
      {"SIGINT, video open", {SIGINT}, true},
      {"SIGTERM while starting", {SIGTERM}, false},
      // The second ends the program at once: a close that hangs must not
      // keep a desktop that logs out waiting.
      {"SIGTERM and SIGINT at once", {SIGTERM, SIGINT}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A copy of the program (with its full module, where it looks first)
    // keeps its settings beside itself, in our folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath("quennel"), settings = dir.filePath("quennel.ini");
    const QString video = dir.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUENNEL_BINARY), program));
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral(QUENNEL_BINARY)).dir().filePath("libquennel_full.so"),
                            dir.filePath("libquennel_full.so")));
    ASSERT_TRUE(QFile::copy(FixturePath("colors.mp4"), video));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      env.insert(var, dir.filePath(QString::fromLatin1(var).toLower()));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess quennel;
    quennel.setProcessEnvironment(env);
    quennel.setProcessChannelMode(QProcess::MergedChannels);  // shown when something fails
    quennel.start(program, {video});
    ASSERT_TRUE(quennel.waitForStarted(30000));
    // The deadlines only end a hang.
    const auto ready = [&] {
      const QVariantMap meta = Metadata();
      return c.WaitForVideo ? meta.value("xesam:url").toString().endsWith("clip.mp4") : !meta.isEmpty();
    };
    ASSERT_TRUE(WaitUntil([&] { return quennel.state() != QProcess::Running || ready(); }, 60000))
        << quennel.readAll().constData();
    ASSERT_EQ(quennel.state(), QProcess::Running) << "ended before the signal: " << quennel.readAll().constData();
    EXPECT_FALSE(QFile::exists(settings)) << "written before the end";

    // Stopped, so that two signals both wait until it goes on. Each is sent
    // to the main thread, where the kernel puts a signal for the process
    // first anyway: the thread checker would hold one back that lands on a
    // thread waiting inside GStreamer until that thread wakes.
    const pid_t pid = pid_t(quennel.processId());
    ::kill(pid, SIGSTOP);
    for (const int s : c.Signals) ::syscall(SYS_tgkill, pid, pid, s);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(quennel.waitForFinished(60000)) << "still running";
    const std::string log = quennel.readAll().toStdString();
    if (c.Signals.size() > 1) {
      EXPECT_EQ(quennel.exitStatus(), QProcess::CrashExit) << "closed after two signals\n" << log;
      continue;
    }
    EXPECT_EQ(quennel.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by closing\n" << log;
    EXPECT_EQ(quennel.exitCode(), 0) << log;
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no settings written\n" << log;
    EXPECT_TRUE(file.readAll().contains("[System]"));
  }
}

}  // namespace
