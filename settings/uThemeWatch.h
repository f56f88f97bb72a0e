#pragma once
// Follows the desktop's light or dark choice and accent while the program
// runs: the portal's SettingChanged signal where there is a portal, and
// otherwise Qt's theme and palette changes, after which the portal (or the
// default) is read again. Changed says the colour set is new; the owner
// gives it to its widgets.
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

class TThemeWatch : public QObject {
  Q_OBJECT

 public:
  explicit TThemeWatch(QObject* parent = nullptr);
  ~TThemeWatch() override;
  // Listening to a portal on the session bus.
  bool isPortal() const { return isListening; }

 signals:
  void Changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void PortalSettingChanged(const QString& ANamespace, const QString& AKey, const QDBusVariant& AValue);

 private:
  void ReadAgain();

  QDBusConnection FBus;
  bool isListening = false;
  QTimer FReread;  // one read for the burst of events a theme change sends
};
