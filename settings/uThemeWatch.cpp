/*
 * Follows the desktop's light or dark choice and accent colour in two ways: a private session-bus
 * connection subscribed to the portal's SettingChanged signal, and an event filter on the
 * application that catches Qt theme and palette changes. A portal signal updates the stored
 * appearance from the one key it names. A Qt event instead starts a zero-interval single-shot
 * timer, so a burst of events leads to a single ReadAgain that reads the whole appearance again.
 * Both paths emit Changed only when SetSystemAppearance reports a difference.
 */
#include "settings/uThemeWatch.h"

#include "settings/uAppearance.h"
#include "settings/uFMXUtils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

namespace {

const QString AppearanceNamespace = QStringLiteral("org.freedesktop.appearance");

// The session bus as the environment names it; never one started for us.
QDBusConnection SessionBus(const QString& AName) {
  QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  // With no address in the environment, the usual socket at $XDG_RUNTIME_DIR/bus is tried, and
  // only if that path exists.
  if (address.isEmpty()) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
      address = QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
  }
  // A name with no connection behind it gives an unconnected object, so the constructor skips the
  // subscription and isListening stays false.
  if (address.isEmpty()) return QDBusConnection(AName);
  return QDBusConnection::connectToBus(address, AName);
}

}  // namespace

// A connection of each watch's own, so that one going does not close another's.
TThemeWatch::TThemeWatch(QObject* parent)
    : QObject(parent), FBus(SessionBus(QStringLiteral("quennel-theme-watch-%1").arg(quintptr(this), 0, 16))) {
  // Restarting a pending zero-interval single-shot timer only pushes it back, so events arriving
  // in the same event-loop pass collapse into one ReadAgain.
  FReread.setSingleShot(true);
  FReread.setInterval(0);
  connect(&FReread, &QTimer::timeout, this, &TThemeWatch::ReadAgain);
  if (FBus.isConnected())
    isListening = FBus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                               QStringLiteral("/org/freedesktop/portal/desktop"),
                               QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"),
                               this, SLOT(PortalSettingChanged(QString, QString, QDBusVariant)));
  // A filter on the application instance sees events for every object; with no application
  // instance there is nothing to filter.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

TThemeWatch::~TThemeWatch() {
  // The connection name holds this object's address in hex, so disconnecting it closes only this
  // watch's connection.
  QDBusConnection::disconnectFromBus(FBus.name());
}

bool TThemeWatch::eventFilter(QObject* watched, QEvent* event) {
  // Both reach every window and widget: one read for them all. The palette
  // the theme sets itself is no news from the desktop.
  if ((event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange) &&
      !isApplyingThemePalette())
    FReread.start();
  // Events are only observed, never consumed.
  return QObject::eventFilter(watched, event);
}

void TThemeWatch::ReadAgain() {
  const TSystemAppearance system = AppearanceProvider().Read();
  if (SetSystemAppearance(system.IsLight, system.Accent)) emit Changed();
}

void TThemeWatch::PortalSettingChanged(const QString& ANamespace, const QString& AKey, const QDBusVariant& AValue) {
  if (ANamespace != AppearanceNamespace) return;
  const QVariant value = UnwrapPortalValue(AValue.variant());
  // Start from the stored values so that a change to one key keeps the other key's current value.
  std::optional<bool> isLight = IsSysLight;
  std::optional<QRgb> accent = AccentColor;
  if (AKey == QLatin1String("color-scheme"))
    isLight = SchemeFromVariant(value);
  else if (AKey == QLatin1String("accent-color"))
    accent = AccentFromVariant(value);
  else
    return;
  if (SetSystemAppearance(isLight, accent)) emit Changed();
}
