#pragma once
// What every benchmark needs: the median of its samples, and waiting on the
// event loop for an outcome.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <functional>
#include <vector>

inline double Median(std::vector<double> AValues) {
  if (AValues.empty()) return 0;
  std::sort(AValues.begin(), AValues.end());
  const size_t n = AValues.size();
  return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

// Runs the event loop until ADone holds; false when ATimeoutMs passed first.
inline bool Pump(const std::function<bool()>& ADone, int ATimeoutMs) {
  QDeadlineTimer deadline(ATimeoutMs);
  while (!ADone()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QThread::usleep(200);
  }
  return true;
}
