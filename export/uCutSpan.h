// Decoding one span of a video, cut exactly: the frames that are on screen
// within [start, end) and the audio samples of it, with times counted from
// the span's start.
#pragma once

#include <gst/gst.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// The audio every cutter works on: 16-bit stereo at 48 kHz, interleaved.
inline constexpr int CutAudioRate = 48000;
inline constexpr int CutAudioChannels = 2;
inline constexpr const char* CutAudioCaps =
    "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2,channel-mask=(bitmask)0x3";

// Samples of the cut audio in TIME nanoseconds (rounded to the nearest).
inline int64_t CutSamplesIn(int64_t ns) { return (ns * CutAudioRate + GST_SECOND / 2) / GST_SECOND; }

// Receives a span's streams. The calls come from GStreamer's streaming
// threads: the video calls from one, the audio calls from another.
class TCutSink {
public:
  virtual ~TCutSink() = default;
  // A frame (I420) whose PTS and DURATION say what part of the span it covers;
  // the frames come in order and cover it without gaps. False stops the span.
  virtual bool OnVideo(GstBuffer* frame, GstCaps* caps) = 0;
  // The next FRAMES samples of the span (see CutAudioCaps), without gaps from
  // its start; SAMPLES null for silence. False stops the span.
  virtual bool OnAudio(const int16_t* samples, int64_t frames) = 0;
  // The span is given up (cancelled, failed): unblock any call still running.
  virtual void Abort() {}
};

struct TCutSpan {
  QString File;
  int64_t StartNs = 0;
  int64_t EndNs = 0;
  bool isVideoWanted = true;
  bool isAudioWanted = true;
};

// What a span held.
struct TCutSpanResult {
  QString Error;            // empty when it was read
  bool hasVideo = false;     // the file has a video stream
  bool hasAudio = false;     // the file has an audio stream
  int64_t VideoEndNs = 0;    // where the last frame handed over ends
  int64_t AudioFrames = 0;   // samples handed over
};

// Reads SPAN into SINK; isToGoOn is asked every 50 ms (false: cancelled).
// Synchronous: every call to the sink has returned when it returns.
TCutSpanResult ReadCutSpan(const TCutSpan& span, TCutSink& sink, const std::function<bool()>& isToGoOn);
