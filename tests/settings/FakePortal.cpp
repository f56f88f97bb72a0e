// Stand-in for the desktop portal's Settings interface, run on a private bus
// by the portal tests.
//   fake_portal [--accent R,G,B | --accent-text] [--scheme N] [--delay MS] [--no-name]
// Prints the bus address, then "ready" once it answers; quits when stdin closes.
// A line "scheme N" on stdin changes the colour scheme and says so with
// SettingChanged, as the real portal does when the desktop switches.
#include <QCoreApplication>
#include "tests/settings/QtThreadsTsan.h"
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <unistd.h>

// The accent colour as it travels on the bus: one structure of three doubles, written and read in
// R, G, B order by the two operators below, so its D-Bus signature is (ddd).
struct TRgb {
  double R = 0, G = 0, B = 0;
};
// Lets a QVariant hold a TRgb; main must also call qDBusRegisterMetaType before any Read reply
// that carries one is marshalled.
Q_DECLARE_METATYPE(TRgb)

QDBusArgument& operator<<(QDBusArgument& arg, const TRgb& c) {
  arg.beginStructure();
  arg << c.R << c.G << c.B;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, TRgb& c) {
  arg.beginStructure();
  arg >> c.R >> c.G >> c.B;
  arg.endStructure();
  return arg;
}

// What the command line chose. An empty Accent or Scheme means Read answers NotFound for that key;
// a set one is sent as whatever the QVariant holds (TRgb, text or uint), so a client can be shown
// a wrong type.
struct TOptions {
  std::optional<QVariant> Accent, Scheme;
  int DelayMs = 0;
  bool ClaimName = true;
};

// A virtual object answers every message sent to its path itself, through handleMessage, rather
// than through slots found by Qt's reflection.
class TFakeSettings : public QDBusVirtualObject {
 public:
  explicit TFakeSettings(const TOptions& options) : FOptions(options) {}

  // The path argument is ignored. Only Read is described, not the SettingChanged signal that main
  // emits.
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.portal.Settings\">"
        "<method name=\"Read\"><arg type=\"s\" name=\"namespace\" direction=\"in\"/>"
        "<arg type=\"s\" name=\"key\" direction=\"in\"/>"
        "<arg type=\"v\" name=\"value\" direction=\"out\"/></method></interface>");
  }

  // Later Read calls see the new value. The stdin handler calls this before it sends
  // SettingChanged, so a client that reads again on the signal gets the new scheme.
  void SetScheme(uint AScheme) { FOptions.Scheme = QVariant(AScheme); }

  // Returning false for anything but a two-argument Read leaves that message unanswered by this
  // object.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
        message.member() != QLatin1String("Read") || message.arguments().size() != 2)
      return false;
    const QString ns = message.arguments().at(0).toString();
    const QString key = message.arguments().at(1).toString();
    // Stays empty for any other namespace or key, and for an unset option, which picks the
    // NotFound error reply.
    std::optional<QVariant> value;
    if (ns == QLatin1String("org.freedesktop.appearance")) {
      if (key == QLatin1String("accent-color")) value = FOptions.Accent;
      if (key == QLatin1String("color-scheme")) value = FOptions.Scheme;
    }
    // Like the real portal, Read answers a variant inside a variant.
    const QDBusMessage reply =
        value ? message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(*value)))))
              : message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found"));
    // The reply goes out from a timer, so --delay holds it back that many milliseconds while the
    // event loop keeps running; with 0 it leaves on the next pass. The connection is captured by
    // value because the reference parameter does not outlive this call.
    QTimer::singleShot(FOptions.DelayMs, [connection, reply] { QDBusConnection(connection).send(reply); });
    return true;
  }

 private:
  TOptions FOptions;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qDBusRegisterMetaType<TRgb>();
  TOptions options;
  // The program name is skipped. A flag that takes a value reads the next argument and steps past
  // it, and an unknown flag exits with 2. A missing value arrives as an empty string: "--accent"
  // then splits into one part and exits 2, while "--scheme" becomes 0. For example, "--accent
  // 0,0.5,1" stores TRgb{0, 0.5, 1}.
  const QStringList args = app.arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--accent")) {
      const QStringList rgb = next.split(',');
      if (rgb.size() != 3) return 2;
      options.Accent = QVariant::fromValue(TRgb{rgb[0].toDouble(), rgb[1].toDouble(), rgb[2].toDouble()});
      ++i;
    } else if (a == QLatin1String("--accent-text")) {
      // A string where a colour structure is expected.
      options.Accent = QVariant(QStringLiteral("blue"));
    } else if (a == QLatin1String("--scheme")) {
      options.Scheme = QVariant(next.toUInt());
      ++i;
    } else if (a == QLatin1String("--delay")) {
      options.DelayMs = next.toInt();
      ++i;
    } else if (a == QLatin1String("--no-name")) {
      options.ClaimName = false;
    } else {
      return 2;
    }
  }

  // Exit code 3 means the bus could not be reached or the object or name could not be registered.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 3;
  TFakeSettings settings(options);
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings)) return 3;
  // With --no-name the object is still served on the connection, but no one owns the portal's
  // well-known name.
  if (options.ClaimName && !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) return 3;

  // "ready" is printed only after the object and the name are registered, so a reader that waits
  // for it never calls too early.
  std::printf("%s\nready\n", qgetenv("DBUS_SESSION_BUS_ADDRESS").constData());
  std::fflush(stdout);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input (0) or a read error quits the event loop, which is how the owner stops this
    // process.
    if (n <= 0) {
      app.quit();
      return;
    }
    // Partial lines are kept across reads and each complete line is consumed. For example, "sche"
    // followed by "me 1\n" gives one command.
    pending.append(buffer, n);
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
      pending.remove(0, end + 1);
      // Any other line is ignored. A non-number after "scheme" gives 0.
      if (words.size() != 2 || words[0] != "scheme") continue;
      const uint scheme = words[1].toUInt();
      settings.SetScheme(scheme);
      QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                        QStringLiteral("org.freedesktop.portal.Settings"),
                                                        QStringLiteral("SettingChanged"));
      // The signal carries namespace, key and a value wrapped in a single variant, unlike Read's
      // double wrapping.
      changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
              << QVariant::fromValue(QDBusVariant(QVariant(scheme)));
      bus.send(changed);
    }
  });
  return app.exec();
}
