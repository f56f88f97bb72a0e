#pragma once
// What the pipelines that decode ahead of the user (jump frames, the lines'
// pictures) share: the lowest priority, a bounded wait for a preroll, their
// own CPU time, and a thread that lets them go without making the caller wait.
#include <gst/gst.h>

#include <QString>

#include <cstdint>
#include <functional>

// The calling thread, and every thread it starts afterwards (GStreamer's
// streaming threads and the decoder's own), gets a small share of the CPU
// when other work wants it, never none.
void LowestPriority();

// Every streaming thread of APipeline (and so the decoder's threads, which
// they start) is a thread of its own at the lowest priority, never one
// shared with the player's pipeline. Call before the pipeline leaves NULL.
void StreamAtLowestPriority(GstElement* APipeline);

// A playbin of AFile's video into an appsink that keeps one frame (the same
// picture as playback), streaming at the lowest priority; both null when the
// file or the elements are missing. Freed by FreeIdlePlaybin.
struct TIdlePlaybin {
  GstElement* Pipeline = nullptr;
  GstElement* Sink = nullptr;
};
TIdlePlaybin MakeIdlePlaybin(const QString& AFile);
void FreeIdlePlaybin(const TIdlePlaybin& APlaybin);

// Waits for APipeline's preroll: false on an error, on a time-out, or when
// an application message (a request to quit) arrives first.
bool WaitPrerolled(GstElement* APipeline);

// CPU time of the calling thread, in ns.
int64_t ThreadCpuNs();

// Runs AJoin (which destroys something whose threads may take long to end)
// on a thread of its own, one after another; the last are run when the
// program ends.
void RetireInBackground(std::function<void()> AJoin);
