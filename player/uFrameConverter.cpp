/*
 * Turns a decoded video sample into an RGB32 QImage. When the display area is at most half the
 * frame in its limiting direction, the reducer averages blocks straight from the Y'CbCr planes.
 * Otherwise, or when the reducer turns the frame down, a GStreamer video converter writes the
 * full-size frame as BGRx into the image's own pixels. The converter is kept across calls and is
 * rebuilt only when the source info or size changes.
 */
#include "player/uFrameConverter.h"

TFrameConverter::~TFrameConverter() {
  if (FConverter) gst_video_converter_free(FConverter);
}

bool TFrameConverter::Convert(GstSample* ASample, QImage& ABitmap, QSize ADisplaySize) {
  GstVideoInfo src;
  GstCaps* caps = gst_sample_get_caps(ASample);
  GstBuffer* buffer = gst_sample_get_buffer(ASample);
  if (!caps || !buffer || !gst_video_info_from_caps(&src, caps)) return false;
  const int w = GST_VIDEO_INFO_WIDTH(&src), h = GST_VIDEO_INFO_HEIGHT(&src);
  const int factor = ReductionFactor(QSize(w, h), ADisplaySize);
  if (factor > 1) {
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &src, buffer, GST_MAP_READ)) return false;
    const bool isReduced = FReducer.Reduce(frame, factor, ABitmap);
    gst_video_frame_unmap(&frame);
    // A format or colour matrix the reducer does not handle falls through to the full-size
    // conversion below.
    if (isReduced) return true;
  }
  FitBitmap(ABitmap, QSize(w, h));
  if (ABitmap.isNull()) return false;
  uchar* bits = ABitmap.bits();  // detaches when the owner still shares the last frame
  const qsizetype bpl = ABitmap.bytesPerLine();

  // Any change in the source's info or size rebuilds the converter; dithering is turned off in the
  // options.
  if (!FConverter || !gst_video_info_is_equal(&src, &FSource) || FWidth != w || FHeight != h) {
    if (FConverter) gst_video_converter_free(FConverter);
    GstVideoInfo dst;
    gst_video_info_set_format(&dst, GST_VIDEO_FORMAT_BGRx, w, h);
    dst.fps_n = src.fps_n;
    dst.fps_d = src.fps_d;
    GstStructure* options = gst_structure_new(
        "options", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
        GST_VIDEO_DITHER_NONE, nullptr);
    FConverter = gst_video_converter_new(&src, &dst, options);
    FSource = src;
    FWidth = w;
    FHeight = h;
    if (!FConverter) return false;
  }
  GstVideoInfo dst;
  gst_video_info_set_format(&dst, GST_VIDEO_FORMAT_BGRx, w, h);
  dst.fps_n = src.fps_n;
  dst.fps_d = src.fps_d;
  // The output frame uses the image's real stride, so QImage's row padding is respected and the
  // pixels are written in place, with no copy.
  dst.stride[0] = static_cast<gint>(bpl);
  dst.size = static_cast<gsize>(bpl) * h;
  GstBuffer* target = gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), bits, dst.size, 0,
                                                  dst.size, nullptr, nullptr);
  GstVideoFrame inFrame, outFrame;
  bool isDone = false;
  if (gst_video_frame_map(&inFrame, &src, buffer, GST_MAP_READ)) {
    if (gst_video_frame_map(&outFrame, &dst, target, GST_MAP_WRITE)) {
      gst_video_converter_frame(FConverter, &inFrame, &outFrame);
      gst_video_frame_unmap(&outFrame);
      isDone = true;
    }
    gst_video_frame_unmap(&inFrame);
  }
  // No free function was given, so dropping the wrapper leaves the pixels with the image.
  gst_buffer_unref(target);
  return isDone;
}
