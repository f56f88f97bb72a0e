/*
 * Resolves fixture and test-data names against folders compiled in as macros, maps each second of
 * the colour clips to its solid colour and back from a frame's centre pixel, and deletes folder
 * trees by raw byte paths.
 */
#include "tests/common/Fixtures.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>

#include <ftw.h>

namespace {
// Keep in step with the colour list in scripts/make-fixtures.
constexpr QRgb Colors[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff,
                           0xffff00ff, 0xffffffff, 0xff808080, 0xffff8000, 0xff8000ff};
constexpr int ColorCount = sizeof(Colors) / sizeof(Colors[0]);
}  // namespace

QString FixturePath(const QString& name) {
  return QDir(QStringLiteral(QUENNEL_FIXTURES_DIR)).absoluteFilePath(name);
}

QString TestDataPath(const QString& relative) {
  return QDir(QStringLiteral(QUENNEL_TEST_DATA_DIR)).absoluteFilePath(relative);
}

// Out-of-range seconds clamp to the ends: -3 reads as second 0, 12 as second 9.
QRgb FixtureColorAt(int second) {
  if (second < 0) second = 0;
  if (second >= ColorCount) second = ColorCount - 1;
  return Colors[second];
}

bool ColorsClose(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool CenterIsColor(const QImage& image, QRgb color, int tolerance) {
  if (image.isNull()) return false;
  return ColorsClose(image.pixel(image.width() / 2, image.height() / 2), color, tolerance);
}

// Colours are tried in order with the default tolerance of 40, so the first close match wins; a
// null image gives -1.
int SecondShownIn(const QImage& image) {
  for (int s = 0; s < ColorCount; ++s)
    if (CenterIsColor(image, Colors[s])) return s;
  return -1;
}

void RemoveTree(const QByteArray& path) {
  // Depth first, links not followed: what they lead to stays.
  ::nftw(
      path.constData(),
      [](const char* file, const struct stat*, int, FTW*) {
        ::remove(file);  // what cannot go is passed over
        // Returning 0 keeps nftw walking after a failed remove.
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}
