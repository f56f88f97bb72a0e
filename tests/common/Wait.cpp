/*
 * Polls the predicate every 5 ms through the event loop; an expired deadline still checks it once
 * more.
 */
#include "tests/common/Wait.h"

#include <QDeadlineTimer>
#include <QTest>

bool WaitUntil(const std::function<bool()>& APred, int AMs) {
  const QDeadlineTimer deadline(qint64(AMs) * SlowFactor);
  while (!APred()) {
    if (deadline.hasExpired()) return APred();
    QTest::qWait(5);
  }
  return true;
}

void Pump(int AMs) { QTest::qWait(AMs); }
