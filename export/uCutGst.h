// Small GStreamer pieces the cutters share: start-up, elements, the bus,
// and a file written under a temporary name.
#pragma once

#include <gst/gst.h>

#include <QString>

#include <atomic>
#include <functional>

// Starts GStreamer once; false when it cannot start.
bool CutGstReady();

// A new element, or nullptr; WHAT is told in the error when it is missing.
GstElement* CutMakeElement(const char* factory, QString& error);

// Whether the flag asks to stop (a null flag never does).
inline bool isCutCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// What a bus said: an error's text, EOS, or the wait came to its end first.
enum class TCutBusEvent { None, AsyncDone, Eos, Error };

// Waits on PIPELINE's bus for up to timeoutMs for one of the wanted events
// (an error always counts); the error's text goes to error.
TCutBusEvent CutWaitBus(GstElement* pipeline, int timeoutMs, bool isAsyncDoneWanted, QString& error);

// Waits for EOS (or an error) on PIPELINE's bus, asking isToGoOn every 50 ms
// whether to keep waiting. Returns an empty text on EOS, the error, or
// "cancelled" when isToGoOn said no.
QString CutRunToEos(GstElement* pipeline, const std::function<bool()>& isToGoOn);

// A file written under a temporary name beside its target and moved there
// once complete, so that a cancelled or failed run leaves nothing behind.
class TCutOutputFile {
public:
  explicit TCutOutputFile(const QString& target);
  ~TCutOutputFile();  // removes the temporary file unless committed
  TCutOutputFile(const TCutOutputFile&) = delete;
  TCutOutputFile& operator=(const TCutOutputFile&) = delete;

  // The name to write to (for filesink's location).
  QByteArray TempPath() const { return FTemp; }
  // Renames the temporary file to the target; an error text, or empty.
  QString Commit();

private:
  QString FTarget;
  QByteArray FTemp;
  bool isCommitted = false;
};

// "FILE: no such file" and the like, or empty when FILE is a readable file.
QString CutCheckInput(const QString& file);

// Milliseconds to GStreamer's nanoseconds.
inline gint64 CutNs(int64_t ms) { return gint64(ms) * GST_MSECOND; }
