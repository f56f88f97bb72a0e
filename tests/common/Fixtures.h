#pragma once
// Helpers around the media fixtures that scripts/make-fixtures writes.
#include <QImage>
#include <QRgb>
#include <QByteArray>
#include <QString>

// Every fixture path reaches the tests through these two; the folders are
// compiled into this library.

// The media fixture NAME that scripts/make-fixtures wrote into the build folder.
QString FixturePath(const QString& name);

// A file kept in the source tree under tests/, by its path from there
// ("subtitles/data/cr-only.srt").
QString TestDataPath(const QString& relative);

// How far past its target the window tests accept a position: a paused seek
// lands on the target itself, but a report taken while playing runs on.
// Less than a second, so that it never reaches the clip's next-but-one second.
inline constexpr int PausedSeekOvershootMs = 850;

// The solid colour of second SECOND (0..9) of colors.mp4 and colors-video.mp4.
QRgb FixtureColorAt(int second);

// Whether two colours differ by at most TOLERANCE in each channel (the
// encoder moves solid colours by a few steps).
bool ColorsClose(QRgb a, QRgb b, int tolerance = 40);

// Whether the pixel at the centre of IMAGE is close to COLOR.
bool CenterIsColor(const QImage& image, QRgb color, int tolerance = 40);

// The second of colors.mp4 whose colour the centre of IMAGE shows, or -1.
int SecondShownIn(const QImage& image);

// Removes path and everything under it, by bytes: a temporary folder cannot
// remove a name that is not text, which would stay behind in /tmp.
void RemoveTree(const QByteArray& path);
