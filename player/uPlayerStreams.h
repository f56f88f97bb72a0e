#pragma once
// What the streaming threads hand to the player: the messages posted on the
// bus and the newest frame of the video sink. They only queue and wake the
// player's object; everything is read on its thread.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QImage>
#include <QObject>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "player/uFrameConverter.h"

class TPlayerStreams {
 public:
  // AReceiver's invokable Drain() is called, queued, when something is there.
  explicit TPlayerStreams(QObject* AReceiver);
  ~TPlayerStreams();
  TPlayerStreams(const TPlayerStreams&) = delete;
  TPlayerStreams& operator=(const TPlayerStreams&) = delete;

  // Takes the pipeline's bus and the sink's samples; Detach undoes it once the
  // pipeline is in NULL and no streaming thread is left.
  void Attach(GstElement* APipeline, GstElement* ASink);
  void Detach(GstElement* APipeline);
  // Called by Drain before it reads: a later post wakes it again.
  void Rearm() { FisWakePosted = false; }

  // The messages queued so far, oldest first; the caller unrefs them.
  std::deque<GstMessage*> TakeMessages();
  // Converts the newest frame not yet taken into AFrame; false when none.
  bool TakeFrame(QImage& AFrame, QSize ADisplaySize);
  // The frame taken last again, at another size; false when there is none.
  bool RetakeFrame(QImage& AFrame, QSize ADisplaySize);

 private:
  void Wake();
  void PutSample(GstSample* ASample);
  bool Convert(GstSample* ASample, QImage& AFrame, QSize ADisplaySize);
  static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* AMsg, gpointer ASelf);
  static GstFlowReturn OnPreroll(GstAppSink* ASink, gpointer ASelf);
  static GstFlowReturn OnSample(GstAppSink* ASink, gpointer ASelf);
  static GstPadProbeReturn OnFlush(GstPad*, GstPadProbeInfo* AInfo, gpointer ASelf);

  QObject* const FReceiver;
  std::atomic<bool> FisWakePosted{false};
  std::mutex FLock;
  std::deque<GstMessage*> FMessages;  // FLock
  GstSample* FSample = nullptr;       // FLock: newest, not yet taken

  // UI thread only.
  GstSample* FShown = nullptr;  // the sample taken last
  TFrameConverter FConverter;
  QImage FPool[3];
};
