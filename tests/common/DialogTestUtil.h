#pragma once
// Shared by the setup dialog and About window tests.
//
// The interface language is read from the environment once per process, so
// language cases run the same executable again as a child process with
// LC_ALL set (RunLanguageChild).

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "tests/common/PrivateCopy.h"

namespace dialogtest {

// Runs ACTION once the window is on screen, from inside its modal loop.
inline void WhenShown(QWidget* window, std::function<void()> action) {
  auto* poll = new QTimer(window);
  QObject::connect(poll, &QTimer::timeout, window, [window, poll, action] {
    if (!window->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    action();
  });
  poll->start(5);
}

struct ChildResult {
  int exitCode = -1;
  QString output;
};

// Runs the tests matching FILTER in a child process of this executable with
// the given locale and the extra variables (NAME=VALUE) set.
inline ChildResult RunLanguageChild(const QString& filter, const QString& locale,
                                    const QStringList& extra) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), locale);
  env.insert(QStringLiteral("LANG"), locale);
  env.insert(QStringLiteral("QUENNEL_DIALOGTEST_CHILD"), QStringLiteral("1"));
  for (const QString& kv : extra)
    env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=") + filter});
  ChildResult r;
  if (!child.waitForFinished(60000)) {
    child.kill();
    child.waitForFinished();
    r.output = QStringLiteral("child timed out");
    return r;
  }
  r.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  r.output = QString::fromUtf8(child.readAll());
  return r;
}

// True in a child started by RunLanguageChild; its tests skip otherwise.
inline bool IsLanguageChild() { return std::getenv("QUENNEL_DIALOGTEST_CHILD") != nullptr; }

// One language case: the system locale, the isSetJA switch and whether the
// Japanese texts are expected.
struct LanguageCase {
  const char* locale;
  bool setJA, wantJA;
};

// Runs the child test FILTER once per case; each child reads the case from
// QUENNEL_TEST_SETJA and QUENNEL_TEST_WANTJA and must pass its one test.
inline void ExpectLanguageChildren(const QString& filter, std::initializer_list<LanguageCase> cases) {
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " isSetJA " << c.setJA);
    const ChildResult r = RunLanguageChild(filter, QString::fromLatin1(c.locale),
                                           {QStringLiteral("QUENNEL_TEST_SETJA=%1").arg(c.setJA),
                                            QStringLiteral("QUENNEL_TEST_WANTJA=%1").arg(c.wantJA)});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("[  PASSED  ] 1 test")) << r.output.toStdString();
  }
}

}  // namespace dialogtest

#define DIALOGTEST_MAIN()                                                                        \
  int main(int argc, char** argv) {                                                              \
    if (const int rc = RunFromPrivateCopy(argv); rc >= 0) return rc;               \
    /* Listing the tests (ctest's discovery) runs without the test */                            \
    /* environment; these tests are made for the offscreen screen.  */                           \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    ::testing::InitGoogleTest(&argc, argv);                                                      \
    QApplication app(argc, argv);                                                                \
    return RUN_ALL_TESTS();                                                                      \
  }
