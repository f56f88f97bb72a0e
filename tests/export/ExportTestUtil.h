#pragma once
// Reading back what the cutters wrote, with GStreamer pipelines of the
// tests' own, and the frame counter of counter.mp4.
#include <QImage>
#include <QString>

#include <cstdint>
#include <ostream>
#include <vector>

// counter.mp4 (tests/export/make-counter-fixture): 25 fps, frame N shows N.
QString CounterVideo();
inline constexpr int64_t CounterFrameNs = 40'000'000;
// The frame of counter.mp4 on screen at MS.
inline int CounterFrameAt(int64_t ms) { return int(ms / 40); }

// The number counter.mp4's bars show in a grey picture WIDTH x HEIGHT (any
// scale), or -1 when the bars are not clear.
int CounterIn(const QImage& image);

struct TDecodedFrame {
  int64_t PtsNs = 0;
  int64_t DurationNs = 0;
  int Counter = -1;
};
struct TDecoded {
  QString Error;
  std::vector<TDecodedFrame> Frames;
  int Width = 0, Height = 0;
  int64_t AudioSamples = 0;
  int AudioRate = 0;
  int64_t AudioStartNs = -1;
  int64_t VideoEndNs() const { return Frames.empty() ? 0 : Frames.back().PtsNs + Frames.back().DurationNs; }
  int64_t AudioNs() const { return AudioRate ? AudioSamples * 1'000'000'000 / AudioRate : 0; }
};

// Decodes every frame and sample of FILE, as fast as it goes.
TDecoded DecodeMedia(const QString& file);

// A folder of its own under the system's temporary folder, removed with it.
class TScratchDir {
public:
  TScratchDir();
  ~TScratchDir();
  QString Path(const QString& name) const;
  QStringList Files() const;  // every file in it, hidden ones too
private:
  QString FPath;
};

// Test failures print texts as text.
void PrintTo(const QString& text, std::ostream* out);
