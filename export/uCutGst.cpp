/*
 * GStreamer helpers shared by the cutters, each error reported as text, where empty means success.
 * CutMakeElement keeps only the first missing element in a shared error string, so a caller can
 * make a whole chain and check once. CutWaitBus turns a single bus message into a TCutBusEvent,
 * and CutRunToEos polls it every 50 ms between cancellation checks. TCutOutputFile hands out a
 * hidden temporary path, and only Commit moves the finished file onto its target.
 */
#include "export/uCutGst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <mutex>

bool CutGstReady() {
  static std::once_flag once;
  static bool isReady = false;
  // call_once runs the start-up a single time even when threads race; a failed start is remembered
  // and never retried.
  std::call_once(once, [] { isReady = gst_is_initialized() || gst_init_check(nullptr, nullptr, nullptr); });
  return isReady;
}

GstElement* CutMakeElement(const char* factory, QString& error) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  // Only the first missing element is recorded, so later failures in the same chain keep that
  // first name.
  if (!element && error.isEmpty())
    error = QStringLiteral("the GStreamer element %1 is missing (install the GStreamer plugins)")
                .arg(QLatin1String(factory));
  return element;
}

TCutBusEvent CutWaitBus(GstElement* pipeline, int timeoutMs, bool isAsyncDoneWanted, QString& error) {
  GstBus* bus = gst_element_get_bus(pipeline);
  const GstMessageType types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS |
                                              (isAsyncDoneWanted ? GST_MESSAGE_ASYNC_DONE : 0));
  // A timeout of 0 only polls; one message is taken per call.
  GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(timeoutMs) * GST_MSECOND, types);
  gst_object_unref(bus);
  if (!message) return TCutBusEvent::None;
  // Whatever is neither an error nor EOS can only be an ASYNC_DONE, since only these types were
  // asked for.
  TCutBusEvent event = TCutBusEvent::AsyncDone;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* gerror = nullptr;
    gst_message_parse_error(message, &gerror, nullptr);
    error = QString::fromUtf8(gerror ? gerror->message : "unknown GStreamer error");
    g_clear_error(&gerror);
    event = TCutBusEvent::Error;
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
    event = TCutBusEvent::Eos;
  } else if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline)) {
    // A part's own preroll; the pipeline's comes when all have.
    event = TCutBusEvent::None;
  }
  gst_message_unref(message);
  return event;
}

QString CutRunToEos(GstElement* pipeline, const std::function<bool()>& isToGoOn) {
  for (;;) {
    if (!isToGoOn()) return QStringLiteral("cancelled");
    QString error;
    switch (CutWaitBus(pipeline, 50, false, error)) {
      case TCutBusEvent::Eos: return {};
      case TCutBusEvent::Error: return error;
      default: break;
    }
  }
}

TCutOutputFile::TCutOutputFile(const QString& target) : FTarget(target) {
  const QFileInfo info(target);
  // For example, /out/a.mp4 becomes /out/.a.mp4.part: the same directory, so the rename in Commit
  // stays on one filesystem.
  FTemp = QFile::encodeName(info.absoluteDir().filePath(u'.' + info.fileName() + QStringLiteral(".part")));
}

TCutOutputFile::~TCutOutputFile() {
  if (!isCommitted) std::remove(FTemp.constData());
}

QString TCutOutputFile::Commit() {
  // On failure isCommitted stays false, so the destructor still removes the temporary file.
  if (std::rename(FTemp.constData(), QFile::encodeName(FTarget).constData()) != 0)
    return QStringLiteral("%1: cannot write the file").arg(FTarget);
  isCommitted = true;
  return {};
}

QString CutCheckInput(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists()) return QStringLiteral("%1: no such file").arg(file);
  if (!info.isFile()) return QStringLiteral("%1: not a file").arg(file);
  if (!info.isReadable()) return QStringLiteral("%1: cannot be read").arg(file);
  return {};
}
