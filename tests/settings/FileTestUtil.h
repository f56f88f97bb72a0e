#pragma once
// Files for the settings tests: whole contents in and out, and a write cut
// off part of the way, as a full disk would cut it.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// Runs AWrite with files limited to ABytes (for root as for anyone), then
// lifts the limit.
template <class F>
void WithFileSizeLimit(rlim_t ABytes, F AWrite) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = ABytes;
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  AWrite();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
}
