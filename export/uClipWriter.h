// One MP4 made of cut spans laid end to end: H.264 (x264) and AAC in
// mp4mux, every span re-encoded, so each starts and ends exactly where it
// was cut whatever the key frames. Each span may fade in from black and
// silence and out to them.
#pragma once

#include "export/uCutSpan.h"

#include <QByteArray>
#include <QString>

#include <mutex>

struct TClipWriterSettings {
  int64_t FadeNs = 0;    // 0: hard cuts
  int MaxWidth = 1920;   // wider videos are scaled down (never up)
};

// Which AAC encoder the clips use (the first one installed).
const char* ClipAudioEncoder();

class TClipWriter final : public TCutSink {
public:
  TClipWriter(const QByteArray& path, const TClipWriterSettings& settings);
  ~TClipWriter() override;
  TClipWriter(const TClipWriter&) = delete;
  TClipWriter& operator=(const TClipWriter&) = delete;

  // Builds and starts the encoder; an error text, or empty.
  QString Start();
  // The next span, lengthNs long (as cut), begins where the last one ended.
  void BeginSpan(int64_t lengthNs);
  // The span was read: the next begins where its video or sound ended.
  void EndSpan(const TCutSpanResult& read);
  // Whether the encoder still runs (false: Error() says why). Polled by the
  // thread that reads the spans.
  bool isRunning();
  // Ends the file and waits for it to be written; an error text, or empty.
  QString Finish(const std::function<bool()>& isToGoOn);
  QString Error() const { return FError; }
  // Where the next span would begin: the length so far.
  int64_t LengthNs() const { return FOffset; }

  bool OnVideo(GstBuffer* frame, GstCaps* caps) override;
  bool OnAudio(const int16_t* samples, int64_t frames) override;
  void Abort() override;

private:
  struct TSpanPlace {
    int64_t Offset = 0;  // where the span begins in the output
    int64_t Length = 0;  // how long it was cut
  };
  TSpanPlace Place();
  double Gain(int64_t at, int64_t length) const;
  bool PushSilence(int64_t frames);  // FAudioMutex held
  void Fade(GstBuffer* frame, GstCaps* caps, double gain);

  QByteArray FPath;
  TClipWriterSettings FSettings;
  GstElement* FPipeline = nullptr;
  GstElement* FVideoSrc = nullptr;
  GstElement* FAudioSrc = nullptr;
  GstElement* FScaleCaps = nullptr;
  QString FError;

  std::mutex FMutex;  // the span's place, read by both streaming threads
  TSpanPlace FSpan;
  int64_t FOffset = 0;  // main thread: where the next span begins

  // Held by the streaming threads while they push (the main thread takes
  // them between spans): the threads come from GStreamer's pool.
  std::mutex FVideoMutex;
  std::mutex FAudioMutex;
  // Video thread: the caps pushed last, the output's frame rate.
  GstCaps* FInputCaps = nullptr;
  GstCaps* FSourceCaps = nullptr;
  int FRateN = 0, FRateD = 1;
  // Audio thread (and the main thread between spans): samples pushed (with
  // FAudioMutex held), and those of the current span.
  int64_t FAudioDone = 0;
  int64_t FSpanAudio = 0;
};
