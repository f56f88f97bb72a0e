#pragma once
// Converts decoder frames into RGB32 QImages, writing straight into the
// image's pixels; the converter is kept while the format stays the same.
// Frames shown at half their size or less are reduced on the way.
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QImage>
#include <QSize>

#include "player/uFrameReduce.h"

class TFrameConverter {
 public:
  TFrameConverter() = default;
  ~TFrameConverter();
  TFrameConverter(const TFrameConverter&) = delete;
  TFrameConverter& operator=(const TFrameConverter&) = delete;

  // ADisplaySize: the area the picture is fitted into; empty for full size.
  // False when the sample is not a video frame it can read.
  bool Convert(GstSample* ASample, QImage& ABitmap, QSize ADisplaySize);

 private:
  TFrameReducer FReducer;
  GstVideoConverter* FConverter = nullptr;
  GstVideoInfo FSource{};
  int FWidth = 0, FHeight = 0;
};
