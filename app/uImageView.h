#pragma once
// The picture widgets of the main window: the image area that shows the
// latest video frame scaled to fit, and the two overlays drawn over it.

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include "app/uSurfaceInput.h"

// Paints its bitmap scaled to fit, keeping the aspect ratio, centred. Tells
// of clicks, wheel turns and dropped video files.
class TImageView : public QWidget {
  Q_OBJECT

 public:
  explicit TImageView(QWidget* parent = nullptr);

  const QImage& Bitmap() const { return FBitmap; }
  void SetBitmap(const QImage& ABitmap);
  // Paints the area around the picture in AGround itself, so a new frame
  // repaints this widget alone and not what lies under it.
  void SetGround(const QColor& AGround);
  // A subtitle drawn over the bottom of the picture, outlined; empty: none.
  void SetCaption(const QString& AText);
  QString Caption() const { return FCaption; }
  // A second-language line drawn smaller under the caption, while there is one.
  void SetSecondCaption(const QString& AText);
  QString SecondCaption() const { return FSecondCaption; }

  // Where the bitmap lands inside the widget (empty without a bitmap).
  QRect PictureRect() const;

 signals:
  void Clicked();
  void DoubleClicked();
  void MouseWheel(int AWheelDelta);
  // One local video file (.mp4, .m4v, .mov, .mkv, .webm, .avi; any case) was dropped.
  void FileDropped(const QString& AFileName);
  void Resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QImage FBitmap;
  QString FCaption;
  QString FSecondCaption;
  QColor FGround;  // invalid: the parent shows around the picture
  TClickRule FClick;
};

// Centred text over the image that fades in and out; lets the mouse through.
class TOverlayLabel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal opacity READ Opacity WRITE SetOpacity)

 public:
  explicit TOverlayLabel(QWidget* parent = nullptr);

  QString text() const { return FText; }
  void setText(const QString& AText);
  qreal Opacity() const { return FOpacity; }
  void SetOpacity(qreal AValue);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FText;
  qreal FOpacity = 0;
};

// A filled vector symbol stretched onto the widget, fading in and out;
// lets the mouse through.
class TOverlayPath : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal opacity READ Opacity WRITE SetOpacity)

 public:
  explicit TOverlayPath(QWidget* parent = nullptr);

  // Path data in the unit square (M, L, C, Z); malformed text leaves it empty.
  void SetData(const QString& ASvgData);
  QString Data() const { return FData; }
  const QPainterPath& Path() const { return FPath; }
  qreal Opacity() const { return FOpacity; }
  void SetOpacity(qreal AValue);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FData;
  QPainterPath FPath;
  qreal FOpacity = 0;
};
