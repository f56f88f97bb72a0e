#pragma once
// The stand-in desktop portal (fake_portal) on a bus of its own, for the tests
// of the appearance and of following it while running.
#include "settings/uFMXUtils.h"
#include "tests/common/Fixtures.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

// The stand-in portal on a bus of its own, started with dbus-run-session and
// torn down with it.
class TPrivatePortal {
 public:
  explicit TPrivatePortal(const QStringList& args) {
    FProcess.start("dbus-run-session",
                   QStringList{"--config-file=" + TestDataPath("settings/private-bus.conf"), "--", FAKE_PORTAL} + args);
    QStringList lines;
    while (!lines.contains("ready") && FProcess.waitForReadyRead(10000))
      while (FProcess.canReadLine()) lines << QString::fromUtf8(FProcess.readLine()).trimmed();
    if (lines.size() == 2 && lines[1] == "ready")
      FAddress = lines[0];
    else  // the bus's own chatter is shown only when something went wrong
      ADD_FAILURE() << "stand-in portal: " << FProcess.readAllStandardError().constData();
  }
  ~TPrivatePortal() {
    QDBusConnection::disconnectFromBus(ConnectionName);
    FProcess.closeWriteChannel();  // the stand-in quits, and its bus with it
    if (!FProcess.waitForFinished(5000)) FProcess.kill(), FProcess.waitForFinished();
  }
  const QString& Address() const { return FAddress; }
  // A command for the stand-in ("scheme 1": the desktop turns dark).
  void Tell(const QByteArray& ALine) {
    FProcess.write(ALine + '\n');
    FProcess.waitForBytesWritten(5000);
  }
  QDBusConnection Bus() const { return QDBusConnection::connectToBus(FAddress, ConnectionName); }

 private:
  static inline const QString ConnectionName = QStringLiteral("portal-test");
  QProcess FProcess;
  QString FAddress;
};

// Sets an environment variable for a scope; a null value unsets it.
class TEnv {
 public:
  TEnv(const char* name, const QByteArray& value) : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name)) {
    value.isNull() ? qunsetenv(name) : qputenv(name, value);
  }
  ~TEnv() { FHad ? qputenv(FName, FOld) : qunsetenv(FName); }

 private:
  const char* FName;
  QByteArray FOld;
  bool FHad;
};

// A light desktop that the stand-in portal can turn dark while the program
// runs: for its scope the session bus is the stand-in's, and the theme (set
// to follow the desktop) was read from it.
class TLightDesktop {
 public:
  TLightDesktop() : FBus("DBUS_SESSION_BUS_ADDRESS", Portal.Address().toUtf8()) {
    DarkMode = 0;
    InitTheme();
  }
  bool isReady() const { return !Portal.Address().isEmpty() && IsLightMode; }
  TPrivatePortal Portal{{"--scheme", "2"}};

 private:
  TEnv FBus;
};
