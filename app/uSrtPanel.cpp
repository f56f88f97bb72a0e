#include "app/uSrtPanel.h"

#include "subtitles/uSrtLookup.h"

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
  // The index finds the second; the entries' own times decide.
  const uint16_t i = FindSrtEntry(ATime, AIndex, ALists);
  if (i == DrtIndex) return;
  FShownPlain = GetSrtText(i, ALists);
  // Entries with italic, bold or underline are shown styled.
  FShownRich = i < ALists.size() ? ALists[i].RichStr : QString();
  const QString second = i < FSecond.size() ? EntryText(FSecond[i].SubStr) : QString();
  const bool isSecondNew = second != FShownSecond;
  FShownSecond = second;
  ShowFitted();
  DrtIndex = i;
  emit EntryShown(EntryText(FShownPlain));
  if (isSecondNew) emit SecondShown(FShownSecond);
}

void TSrtPanel::SetSecondLines(const TSrtLists& ALines) {
  const bool wasEmpty = FSecond.empty();
  FSecond = ALines;
  if (wasEmpty != FSecond.empty()) FitSrtFont();
  const QString second = DrtIndex < FSecond.size() ? EntryText(FSecond[DrtIndex].SubStr) : QString();
  if (second == FShownSecond) return;
  FShownSecond = second;
  if (DrtIndex != NoSrtEntry) ShowFitted();
  emit SecondShown(FShownSecond);
}

void TSrtPanel::ShowFitted() {
  // The second line goes under the first while both fit; when they do not,
  // the first is what the strip is for.
  QString plain = FShownPlain;
  if (!FShownSecond.isEmpty()) {
    const QString both = EntryText(FShownPlain) + u'\n' + FShownSecond;
    if (FitEntry(both) == both) plain = both;
  }
  const QString fitted = FitEntry(plain);
  const bool hasSecond = plain != FShownPlain;
  // Styles are kept unless the entry had to be cut.
  const bool isRich = (!FShownRich.isEmpty() || hasSecond) && fitted == plain;
  QString text = fitted;
  if (isRich) {
    text = !FShownRich.isEmpty() ? FShownRich : EntryText(FShownPlain).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    if (hasSecond) {
      // Quieter than the first: a little smaller, its colour toward the strip's.
      const QColor fore = palette().color(QPalette::WindowText);
      const QColor quiet = fore.lightness() > 128 ? fore.darker(140) : fore.lighter(170);
      text += QStringLiteral("<br><span style=\"color:%1; font-size:%2pt\">%3</span>")
                  .arg(quiet.name())
                  .arg(font().pointSizeF() * 0.85, 0, 'f', 1)
                  .arg(FShownSecond.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    }
  }
  setTextFormat(isRich ? Qt::RichText : Qt::PlainText);
  if (text != QLabel::text()) setText(text);
}

QString TSrtPanel::FitEntry(const QString& APlain) {
  // A line longer than the strip holds is shown smaller, never taller than
  // the strip: the picture keeps its room. Beyond the smallest size it is
  // cut, and says so.
  QFont f = font();
  f.setPointSizeF(FBaseSize > 0 ? FBaseSize : f.pointSizeF());
  QString shown = APlain;
  if (!APlain.isEmpty() && height() > 0) {
    const QRect room(0, 0, std::max(1, width()), 1 << 20);
    const int flags = int(alignment()) | Qt::TextWordWrap;
    auto fits = [&](const QString& AText) {
      return QFontMetrics(f).boundingRect(room, flags, AText).height() <= height();
    };
    while (f.pointSizeF() > MinEntrySize && !fits(APlain)) {
      setWordWrap(true);
      f.setPointSizeF(std::max(MinEntrySize, f.pointSizeF() * 0.85));
    }
    if (!fits(APlain)) {
      // The longest start that fits with the mark after it.
      qsizetype lo = 0, hi = APlain.size();
      while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fits(APlain.left(mid).trimmed() + u'\u2026'))
          lo = mid;
        else
          hi = mid - 1;
      }
      shown = APlain.left(lo).trimmed() + u'\u2026';
    }
  }
  if (f != font()) setFont(f);
  return shown;
}

void TSrtPanel::Clear() {
  SrtPoint = QPointF(0, 0);
  DrtIndex = NoSrtEntry;
  FShownPlain.clear();
  FShownRich.clear();
  emit EntryShown(QString());
  if (!FShownSecond.isEmpty()) {
    FShownSecond.clear();
    emit SecondShown(QString());
  }
  setTextFormat(Qt::PlainText);
  setText(QString());
}

void TSrtPanel::FitSrtFont() {
  QFont f = font();
  if (FontSize == 0 && SrtPoint.x() != 0) {
    const float r = static_cast<float>(static_cast<double>(width()) / SrtPoint.x());
    // The widest line, measured at the base size, then just fills the width;
    // but one very long line must not shrink every subtitle to nothing, nor
    // short lines blow up to fill the picture: the size stays between
    // "Small" and "Larger", and a line wider than the panel wraps.
    const float size = std::clamp(r * SrtFontSizes[0], SrtFontSizes[2], SrtFontSizes[5]);
    const float scale = size / SrtFontSizes[0];
    // Half a pixel of rounding is no reason to wrap.
    const bool wraps = scale * SrtPoint.x() > width() + 0.5;
    setWordWrap(wraps);
    f.setPointSizeF(size);
    setFont(f);
    FBaseSize = size;
    // Tall enough for the tallest text (measured as 0.65 of its height), on
    // as many rows as its widest line wraps to; but no taller than three
    // lines: a longer entry is shown smaller instead.
    const double rows = wraps ? std::ceil(scale * SrtPoint.x() / std::max(1, width())) : 1.0;
    const double cap = MaxStripLines * QFontMetricsF(f).lineSpacing() / 0.65;
    lbSrtHeight = static_cast<float>(std::min(scale * SrtPoint.y() / 0.65 * rows, cap));
    // Room for a second-language line of two rows under it.
    if (!FSecond.empty()) lbSrtHeight += static_cast<float>(2 * QFontMetricsF(f).lineSpacing());
    if (AppIdlelbSrtResizeID == -1)
      AppIdlelbSrtResizeID = AppIdleSubscribe([this] { AppIdlelbSrtResize(); });
  } else {
    setWordWrap(true);
    const int32_t size = std::clamp<int32_t>(FontSize, 0, 5);
    f.setPointSizeF(SrtFontSizes[size]);
    setFont(f);
    FBaseSize = SrtFontSizes[size];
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
  if (DrtIndex != NoSrtEntry) ShowFitted();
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
