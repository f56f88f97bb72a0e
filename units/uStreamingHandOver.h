// GStreamer hands a pipeline's work to its streaming threads (often pooled
// ones, made before the objects they serve) through its own futex locks,
// which a thread checker cannot see. Passing through one lock of ours after
// setting a pipeline up, after tearing it down, and at the start and end of
// every callback makes that hand-over visible. It is never held while a
// callback works or waits.
#pragma once

void StreamingHandOver();

// A callback's stretch: hands over at its start and at its end.
class TStreamingCall {
 public:
  TStreamingCall() { StreamingHandOver(); }
  ~TStreamingCall() { StreamingHandOver(); }
  TStreamingCall(const TStreamingCall&) = delete;
  TStreamingCall& operator=(const TStreamingCall&) = delete;
};
