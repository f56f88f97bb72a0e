// The version, apart from the appearance helpers: the command line prints it
// without loading the window's libraries.
#include "settings/uFMXUtils.h"

#include <QStringList>

QString GetVersionStr() {
  QStringList parts = QStringLiteral(QUENNEL_VERSION).split('.', Qt::SkipEmptyParts);
  while (parts.size() < 4) parts.append(QStringLiteral("0"));
  return parts.join('.');
}
