#include "player/uFramePlaybin.h"

#include <QFileInfo>
#include <QUrl>

void SetUpFramePlaybin(GstElement* APlaybin, GstElement* ASink, const QString& AFile, unsigned AFlags) {
  GstCaps* caps = gst_caps_from_string("video/x-raw, pixel-aspect-ratio=(fraction)1/1");
  g_object_set(ASink, "caps", caps, nullptr);
  gst_caps_unref(caps);
  const QByteArray uri = QUrl::fromLocalFile(QFileInfo(AFile).absoluteFilePath()).toEncoded();
  g_object_set(APlaybin, "uri", uri.constData(), "video-sink", ASink, "flags", AFlags, nullptr);
  // A phone's upright recording says in its orientation tag how to turn the
  // picture. The flip only passes frames through untouched once its direction
  // has changed: set from the start to "auto" it copies every frame, so it
  // goes there by way of another direction.
  if (GstElement* flip = gst_element_factory_make("videoflip", nullptr)) {
    gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "90r");
    gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "auto");
    g_object_set(APlaybin, "video-filter", flip, nullptr);
  }
}

std::optional<uint64_t> VideoFrameDuration(GstElement* APlaybin) {
  GstPad* pad = nullptr;
  g_signal_emit_by_name(APlaybin, "get-video-pad", 0, &pad);
  if (!pad) return std::nullopt;
  std::optional<uint64_t> duration;
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    gint num = 0, den = 0;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    if (s && gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0)
      duration = gst_util_uint64_scale_int(10000000, den, num);
    gst_caps_unref(caps);
  }
  gst_object_unref(pad);
  return duration;
}
