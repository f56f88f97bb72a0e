// File names kept as bytes in text: every byte string comes back the same,
// valid UTF-8 stays plain text, and a name a dialog showed with replacement
// characters finds the real folder on disk.
#include "units/uNativePath.h"
#include "tests/common/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(NativePath, EveryByteStringComesBackAndTextStaysText) {
  const struct {
    const char* Name;
    QByteArray Bytes;
    QString Text;  // as shown
  } cases[] = {
      {"plain", "/media/films/a.mp4", QStringLiteral("/media/films/a.mp4")},
      {"UTF-8 of every length", "/caf\xC3\xA9/\xE6\xA9\x8B/\xF0\x9F\x8E\xAC", QStringLiteral("/café/橋/🎬")},
      {"Latin-1", "/media/caf\xE9", QStringLiteral("/media/caf\uFFFD")},
      {"stray bytes around a pair", "\xFF\xF0\x90\x82\x80\xFE", QString::fromUtf8("\xEF\xBF\xBD\xF0\x90\x82\x80\xEF\xBF\xBD")},
      {"a cut sequence", "a\xE6\xA9", QStringLiteral("a\uFFFD\uFFFD")},
      {"an encoded surrogate", "\xED\xB2\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")},
      {"overlong", "\xC0\xAF", QStringLiteral("\uFFFD\uFFFD")},
      {"a real replacement character", "a\xEF\xBF\xBD", QStringLiteral("a\uFFFD")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = NativePathName(c.Bytes);
    EXPECT_EQ(NativePathBytes(name), c.Bytes);
    EXPECT_EQ(ShownPathName(name), c.Text);
    if (QFile::encodeName(QFile::decodeName(c.Bytes)) == c.Bytes) {
      EXPECT_EQ(name, QFile::decodeName(c.Bytes));
    }
  }
  // Two names Qt shows alike stay two.
  EXPECT_NE(NativePathName("/a\xE8"), NativePathName("/a\xE9"));
}

TEST(NativePath, ANameShownWithReplacementCharactersFindsTheFolderOnDisk) {
  QTemporaryDir dir;
  const QByteArray base = QFile::encodeName(dir.path());
  ASSERT_EQ(::mkdir((base + "/caf\xE9").constData(), 0755), 0);
  const auto removed = qScopeGuard([&] { RemoveTree(base + "/caf\xE9"); });
  ASSERT_EQ(::mkdir((base + "/caf\xE9/\xFFin").constData(), 0755), 0);
  const QString shown = QFile::decodeName(base + "/caf\xE9/\xFFin");
  EXPECT_EQ(NativePathBytes(NativePathFromShown(shown)), base + "/caf\xE9/\xFFin");
  // Text is left as it is; a part that matches nothing too.
  EXPECT_EQ(NativePathFromShown(dir.path()), dir.path());
  const QString missing = QFile::decodeName(base + "/gone\xE9");
  EXPECT_EQ(NativePathFromShown(missing), missing);
}
