/*
 * Reads the desktop's accent colour and light or dark preference through the portal's Settings
 * interface on the session bus. AppearanceProvider lazily makes the default provider, which opens
 * a named connection of its own for each read and closes it again; SetAppearanceProvider can put
 * another provider in its place. TPortalAppearance makes two blocking Read calls that share one
 * time budget, and the helper functions unwrap nested variants and turn out-of-range values into
 * nothing.
 */
#include "settings/uAppearance.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceNamespace = QStringLiteral("org.freedesktop.appearance");

// The session bus as the environment names it. We never let libdbus
// autolaunch a bus just to learn a colour.
QDBusConnection ConnectSessionBus() {
  static const QString name = QStringLiteral("quennel-appearance");
  // Any earlier connection under this name is dropped first, so connectToBus makes a fresh one
  // instead of handing back the old one.
  QDBusConnection::disconnectFromBus(name);
  QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (address.isEmpty()) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime directory's bus socket is used only when that file exists.
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
      address = QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
  }
  // Without an address or an application, this returns an unconnected connection, and Read then
  // gives back the empty defaults.
  if (address.isEmpty() || !QCoreApplication::instance()) return QDBusConnection(name);
  return QDBusConnection::connectToBus(address, name);
}

// The default provider: opens its own connection for the one read at start
// and closes it again.
class TSessionPortalAppearance : public TAppearanceProvider {
 public:
  TSystemAppearance Read() override {
    QDBusConnection bus = ConnectSessionBus();
    TSystemAppearance result = TPortalAppearance(bus).Read();
    QDBusConnection::disconnectFromBus(bus.name());
    return result;
  }
};

std::unique_ptr<TAppearanceProvider>& ProviderSlot() {
  // A function-local static, so the slot exists from its first use.
  static std::unique_ptr<TAppearanceProvider> provider;
  return provider;
}

}  // namespace

TPortalAppearance::TPortalAppearance(QDBusConnection connection, int timeoutMs)
    : FConnection(std::move(connection)), FTimeoutMs(timeoutMs) {}

TSystemAppearance TPortalAppearance::Read() {
  TSystemAppearance result;
  if (!FConnection.isConnected()) return result;
  QElapsedTimer clock;
  clock.start();
  auto readKey = [&](const QString& key) -> std::optional<QVariant> {
    // Both keys share one budget: with a 500 ms timeout and a first call that took 420 ms, the
    // second call gets 80 ms. When nothing is left, the key is skipped.
    const qint64 left = FTimeoutMs - clock.elapsed();
    if (left <= 0) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface,
                                                       QStringLiteral("Read"));
    call << AppearanceNamespace << key;
    const QDBusMessage reply = FConnection.call(call, QDBus::Block, int(left));
    // An error reply or one without arguments leaves that field at its default.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return UnwrapPortalValue(reply.arguments().constFirst());
  };
  // Each key is read on its own, so a failure on one does not affect the other.
  if (const auto v = readKey(QStringLiteral("accent-color"))) result.Accent = AccentFromVariant(*v);
  if (const auto v = readKey(QStringLiteral("color-scheme"))) result.IsLight = SchemeFromVariant(*v);
  return result;
}

QVariant UnwrapPortalValue(QVariant value) {
  // This loops because a variant can wrap another variant.
  while (value.metaType() == QMetaType::fromType<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

std::optional<QRgb> AccentFromVariant(const QVariant& value) {
  // The colour arrives as a structure of three doubles. Anything with another signature gives
  // nothing.
  if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  const auto arg = value.value<QDBusArgument>();
  if (arg.currentSignature() != QLatin1String("(ddd)")) return std::nullopt;
  double r = 0, g = 0, b = 0;
  arg.beginStructure();
  arg >> r >> g >> b;
  arg.endStructure();
  return PortalAccentToColor(r, g, b);
}

std::optional<bool> SchemeFromVariant(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<uint>()) return std::nullopt;
  return PortalSchemeIsLight(value.toUInt());
}

std::optional<QRgb> PortalAccentToColor(double r, double g, double b) {
  auto inRange = [](double c) { return c >= 0.0 && c <= 1.0; };  // false for NaN too
  if (!inRange(r) || !inRange(g) || !inRange(b)) return std::nullopt;
  // Each channel is rounded: 0.5 × 255 = 127.5, which becomes 128.
  auto channel = [](double c) { return int(std::lround(c * 255.0)); };
  return qRgb(channel(r), channel(g), channel(b));
}

std::optional<bool> PortalSchemeIsLight(uint32_t scheme) {
  // Only 1 (dark) and 2 (light) give an answer; every other value gives nothing.
  if (scheme == 1) return false;
  if (scheme == 2) return true;
  return std::nullopt;
}

void SetAppearanceProvider(std::unique_ptr<TAppearanceProvider> provider) {
  ProviderSlot() = std::move(provider);
}

TAppearanceProvider& AppearanceProvider() {
  auto& provider = ProviderSlot();
  // The default is made on the first call when none was set, and again after
  // SetAppearanceProvider(nullptr).
  if (!provider) provider = std::make_unique<TSessionPortalAppearance>();
  return *provider;
}
