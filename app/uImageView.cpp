#include "app/uImageView.h"

#include "controls/uFMXSvgPath.h"
#include "subtitles/uSubtitleFile.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

TImageView::TImageView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAcceptDrops(true);
}

void TImageView::SetBitmap(const QImage& ABitmap) {
  FBitmap = ABitmap;  // implicitly shared: the player's next write detaches its own copy
  update();
}

QRect TImageView::PictureRect() const {
  if (FBitmap.isNull()) return {};
  // Whole pixels: a frame made at the size it is shown is copied as it is,
  // never resampled to land half a pixel off.
  const QSize size = FBitmap.size().scaled(this->size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TImageView::SetGround(const QColor& AGround) {
  FGround = AGround;
  setAttribute(Qt::WA_OpaquePaintEvent, AGround.isValid());
  update();
}

void TImageView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect picture = PictureRect();
  if (FGround.isValid())
    for (const QRect& r : event->region().subtracted(QRegion(picture))) p.fillRect(r, FGround);
  if (FBitmap.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(picture, FBitmap);
  if (FCaption.isEmpty()) return;
  // White on a dark outline, as players draw subtitles: readable on any picture.
  QFont f = font();
  f.setPixelSize(std::max(12, picture.height() / 16));
  p.setFont(f);
  const int margin = picture.height() / 20;
  QRect room = picture.adjusted(picture.width() / 20, margin, -picture.width() / 20, -margin);
  const int flags = Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap;
  auto outlined = [&](const QRect& ARoom, const QString& AText, const QColor& AColor) {
    const int w = std::max(1, p.font().pixelSize() / 12);
    p.setPen(QColor(0, 0, 0, 220));
    for (int dx = -w; dx <= w; dx += w)
      for (int dy = -w; dy <= w; dy += w)
        if (dx || dy) p.drawText(ARoom.translated(dx, dy), flags, AText);
    p.setPen(AColor);
    p.drawText(ARoom, flags, AText);
  };
  if (!FSecondCaption.isEmpty()) {
    // The second language at the bottom, smaller and tinted; the first above it.
    QFont small = f;
    small.setPixelSize(std::max(10, f.pixelSize() * 4 / 5));
    p.setFont(small);
    outlined(room, FSecondCaption, QColor(255, 236, 160));
    room.setBottom(room.bottom() - p.fontMetrics().boundingRect(room, flags, FSecondCaption).height());
    p.setFont(f);
  }
  outlined(room, FCaption, Qt::white);
}

void TImageView::SetSecondCaption(const QString& AText) {
  if (AText == FSecondCaption) return;
  FSecondCaption = AText;
  if (!FCaption.isEmpty()) update();
}

void TImageView::SetCaption(const QString& AText) {
  if (AText == FCaption) return;
  FCaption = AText;
  update();
}

void TImageView::resizeEvent(QResizeEvent*) { emit Resized(); }

void TImageView::mousePressEvent(QMouseEvent* event) { FClick.Press(event); }

void TImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
  // The second press still counts towards a click, as every press does.
  FClick.Press(event);
}

void TImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (FClick.Release(this, event)) emit Clicked();
}

void TImageView::wheelEvent(QWheelEvent* event) { emit MouseWheel(event->angleDelta().y()); }

void TImageView::dragEnterEvent(QDragEnterEvent* event) { AnswerFileDrag(event, VideoFileExts()); }

void TImageView::dragMoveEvent(QDragMoveEvent* event) { AnswerFileDrag(event, VideoFileExts()); }

void TImageView::dropEvent(QDropEvent* event) {
  const QString file = TakeFileDrop(event, VideoFileExts());
  if (!file.isEmpty()) emit FileDropped(file);
}

TOverlayLabel::TOverlayLabel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void TOverlayLabel::setText(const QString& AText) {
  if (AText == FText) return;
  FText = AText;
  update();
}

void TOverlayLabel::SetOpacity(qreal AValue) {
  FOpacity = AValue;
  // Hidden while transparent, so frames repaint without the overlay.
  setVisible(FOpacity > 0);
  update();
}

void TOverlayLabel::paintEvent(QPaintEvent*) {
  if (FOpacity <= 0 || FText.isEmpty()) return;
  QPainter p(this);
  p.setOpacity(FOpacity);
  p.setFont(font());
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, FText);
}

TOverlayPath::TOverlayPath(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void TOverlayPath::SetData(const QString& ASvgData) {
  FData = ASvgData;
  if (!ParseSvgPath(ASvgData, FPath)) FPath = QPainterPath();
  update();
}

void TOverlayPath::SetOpacity(qreal AValue) {
  FOpacity = AValue;
  // Hidden while transparent, so frames repaint without the overlay.
  setVisible(FOpacity > 0);
  update();
}

void TOverlayPath::paintEvent(QPaintEvent*) {
  if (FOpacity <= 0 || FPath.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(FOpacity);
  p.setPen(Qt::NoPen);
  // Stretched onto the box like the icons of the buttons.
  p.fillPath(StretchPath(FPath, QRectF(rect())), QColor(0xE0, 0xE0, 0xE0));
}
