#include "app/uSrtPanel.h"

#include "app/uAppIdle.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uSubtitleFile.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TSrtPanel::TSrtPanel(QWidget* parent) : QLabel(parent) {}

TSrtPanel::~TSrtPanel() {
  // A pending resize must not outlive the panel.
  if (AppIdlelbSrtResizeID != -1) AppIdleUnsubscribe(AppIdlelbSrtResizeID);
}

void TSrtPanel::setText(const QString& AText) {
  ++FTextAssignments;
  QLabel::setText(AText);
}

void TSrtPanel::ShowTime(uint64_t ATime, const TSrtIndex& AIndex, const TSrtLists& ALists) {
  const uint16_t i = GetSrtIndex(ATime, AIndex);
  if (i == DrtIndex) return;
  // Entries with italic, bold or underline are shown styled.
  const bool isRich = i < ALists.size() && !ALists[i].RichStr.isEmpty();
  setTextFormat(isRich ? Qt::RichText : Qt::PlainText);
  setText(isRich ? ALists[i].RichStr : GetSrtText(i, ALists));
  DrtIndex = i;
}

void TSrtPanel::Clear() {
  SrtPoint = QPointF(0, 0);
  DrtIndex = NoSrtEntry;
  setTextFormat(Qt::PlainText);
  setText(QString());
}

void TSrtPanel::FitSrtFont() {
  QFont f = font();
  if (FontSize == 0 && SrtPoint.x() != 0) {
    const float r = static_cast<float>(static_cast<double>(width()) / SrtPoint.x());
    setWordWrap(false);
    // The widest line, measured at the base size, then just fills the width.
    // Qt refuses sizes <= 0, which a panel not yet laid out would give.
    f.setPointSizeF(std::max(1.0f, r * SrtFontSizes[0]));
    setFont(f);
    lbSrtHeight = r * static_cast<float>(SrtPoint.y());
    if (AppIdlelbSrtResizeID == -1)
      AppIdlelbSrtResizeID = AppIdleSubscribe([this] { AppIdlelbSrtResize(); });
  } else {
    setWordWrap(true);
    const int32_t size = std::clamp<int32_t>(FontSize, 0, 5);
    f.setPointSizeF(SrtFontSizes[size]);
    setFont(f);
  }
}

void TSrtPanel::AppIdlelbSrtResize() {
  // Unsubscribe first: the new height fits the font again, which must be free
  // to schedule the next pass.
  AppIdleUnsubscribe(AppIdlelbSrtResizeID);
  AppIdlelbSrtResizeID = -1;
  emit HeightWanted(static_cast<int>(std::ceil(lbSrtHeight)));
}

void TSrtPanel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  FitSrtFont();
}

void TSrtPanel::mousePressEvent(QMouseEvent* event) { FClick.Press(event); }

void TSrtPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (FClick.Release(this, event)) emit Clicked();
}

void TSrtPanel::wheelEvent(QWheelEvent* event) { emit MouseWheel(event->angleDelta().y()); }

void TSrtPanel::dragEnterEvent(QDragEnterEvent* event) { AnswerFileDrag(event, SubtitleFileExts()); }

void TSrtPanel::dragMoveEvent(QDragMoveEvent* event) { AnswerFileDrag(event, SubtitleFileExts()); }

void TSrtPanel::dropEvent(QDropEvent* event) {
  const QString file = TakeFileDrop(event, SubtitleFileExts());
  if (!file.isEmpty()) emit FileDropped(file);
}
