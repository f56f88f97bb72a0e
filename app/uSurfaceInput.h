#pragma once
// The pointer rules the image and the subtitle panel share: a click is a left
// press and release on the same widget, and a drop takes one local file with
// a given extension.

#include <QString>
#include <QStringList>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;
class QWidget;

class TClickRule {
 public:
  void Press(const QMouseEvent* AEvent);
  // Whether this release completes a click on AWidget.
  bool Release(const QWidget* AWidget, const QMouseEvent* AEvent);

 private:
  bool isPressed = false;
};

// The extension of a file name's last part, dot included, with A-Z folded
// to a-z ("Talk.MP4" gives ".mp4"; no dot gives the empty text).
QString LowerAsciiExt(const QString& AFileName);
// The single local file of a drop whose extension is one of AExts, or the
// empty text.
QString DroppedFile(const QMimeData* AData, const QStringList& AExts);

// Takes a drag that enters or moves as a copy when it carries such a file,
// and refuses it otherwise.
void AnswerFileDrag(QDragMoveEvent* AEvent, const QStringList& AExts);
// Takes the drop; answers its file, or the empty text when it has none such.
QString TakeFileDrop(QDropEvent* AEvent, const QStringList& AExts);
