#pragma once
// What the transcript and heard tests share: the speech model's presence,
// a cache of their own, the read speech's true lines, the program.
#include "audio/uPocketDecoder.h"
#include "tests/common/Fixtures.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A test that needs the English model; skipped without it (scripts/setup
// installs it).
#define REQUIRE_SPEECH_MODEL()                                                           \
  if (!FindPocketModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed"

// $XDG_CACHE_HOME in a folder of its own while it lives.
class TPrivateCache {
 public:
  TPrivateCache() { qputenv("XDG_CACHE_HOME", FDir.path().toUtf8()); }
  ~TPrivateCache() { qunsetenv("XDG_CACHE_HOME"); }
  QString Path() const { return FDir.path(); }

 private:
  QTemporaryDir FDir;
};

struct TTruthLine {
  int64_t StartMs;
  int64_t EndMs;
  QString Text;
};

// read-speech.tsv: each read sentence with its times in read-speech.mkv.
inline std::vector<TTruthLine> ReadSpeechTruth() {
  std::vector<TTruthLine> lines;
  QFile file(FixturePath(QStringLiteral("read-speech.tsv")));
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& row : file.readAll().split('\n')) {
    const QList<QByteArray> cells = row.split('\t');
    if (cells.size() == 3) lines.push_back({cells[0].toLongLong(), cells[1].toLongLong(), QString::fromUtf8(cells[2])});
  }
  return lines;
}

struct TRun {
  int Exit = -1;
  QByteArray Out, Err;
};

// The program with AArgs, with the environment of this process plus AEnv.
inline TRun Quennel(const QStringList& AArgs, const QStringList& AEnv = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& pair : AEnv) env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(QUENNEL_PROGRAM), AArgs);
  process.waitForFinished(300000);
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
