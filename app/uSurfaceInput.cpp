/*
 * Applies two pointer rules for widgets: a left press followed by a left release inside the widget
 * is a click, and a drag or drop counts only when it carries exactly one local file whose
 * extension, folded to lower case, is in the given list. Drag answers and drop taking both go
 * through DroppedFile.
 */
#include "app/uSurfaceInput.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

void TClickRule::Press(const QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton) isPressed = true;
}

bool TClickRule::Release(const QWidget* AWidget, const QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) return false;
  // The release point must lie inside the widget's own rect, so a press dragged off and released
  // outside is no click; the flag clears either way.
  const bool click = isPressed && AWidget->rect().contains(AEvent->position().toPoint());
  isPressed = false;
  return click;
}

QString LowerAsciiExt(const QString& AFileName) {
  const QString name = QFileInfo(AFileName).fileName();
  // Only the last path part is searched, so a dot in a folder name is ignored: "clips.v1/Talk"
  // gives the empty text, "a.tar.GZ" gives ".gz".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  QString ext = name.mid(dot);
  // Only A-Z fold: a Unicode-aware lower() would accept names the rule refuses.
  for (QChar& c : ext)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
  return ext;
}

QString DroppedFile(const QMimeData* AData, const QStringList& AExts) {
  if (!AData || !AData->hasUrls()) return QString();
  const QList<QUrl> urls = AData->urls();
  // Two files dropped together, or a remote URL, give the empty text.
  if (urls.size() != 1 || !urls.front().isLocalFile()) return QString();
  const QString file = urls.front().toLocalFile();
  return AExts.contains(LowerAsciiExt(file)) ? file : QString();
}

void AnswerFileDrag(QDragMoveEvent* AEvent, const QStringList& AExts) {
  if (DroppedFile(AEvent->mimeData(), AExts).isEmpty()) {
    AEvent->ignore();
    return;
  }
  AEvent->setDropAction(Qt::CopyAction);
  AEvent->accept();
}

QString TakeFileDrop(QDropEvent* AEvent, const QStringList& AExts) {
  // The drop is accepted even when no file matches; the caller sees that as the empty text.
  AEvent->setDropAction(Qt::CopyAction);
  AEvent->accept();
  return DroppedFile(AEvent->mimeData(), AExts);
}
