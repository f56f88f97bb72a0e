/*
 * Shows the subtitle lines, or the library's results, in one QListView whose delegate paints every
 * row itself: the start time, an optional thumbnail, a heard hit's mark, the text wrapped with its
 * search marks, and a second-language line. The panel swaps the view between its TLinesModel and
 * its TLibraryResults and forwards the owner's lines, times, matches and heard hits to the model.
 * It keeps the spoken line in view unless the user has scrolled. Scrolls, resizes and model
 * changes all restart one 30 ms timer, so RowsShownChanged fires once after a burst; ShownEntries
 * then tells which entries the visible rows hold.
 */
#include "app/uLinesPanel.h"

#include "app/uLibraryResults.h"
#include "app/uLinesModel.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uSrtSearch.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows are all the same height (two lines of text), so that 65,000 of them
// cost the view nothing to lay out.
class TLinesDelegate : public QStyledItemDelegate {
 public:
  // FModel lets HasSecond tell lines rows from library rows and supplies the search's highlighter
  // for the marks.
  TLinesDelegate(TLinesModel* AModel, QObject* parent) : QStyledItemDelegate(parent), FModel(AModel) {}
  // Called from paint for entry rows; an empty function means no pictures.
  TLinesPanel::TThumbnailSource Thumbnails;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // One fixed height per row, a line taller while the lines model has second-language lines;
    // with uniform item sizes the view applies one row's size to all.
    return QSize(option.rect.width(), RowHeight(option.fontMetrics) + (HasSecond(index) ? option.fontMetrics.lineSpacing() : 0));
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    const QPalette& pal = option.palette;
    const QRect r = option.rect;
    // The lines model answers no IsHeadingRole, so only rows of the library's results can take
    // this path.
    if (index.data(TLinesModel::IsHeadingRole).toBool()) {
      PaintHeading(p, option, index);
      p->restore();
      return;
    }
    // Selection wins over the line being spoken; RowBackground makes the same choice so that the
    // ellipsis boxes match.
    if (option.state & QStyle::State_Selected)
      p->fillRect(r, pal.color(QPalette::Highlight));
    else if (index.data(TLinesModel::IsCurrentRole).toBool())
      p->fillRect(r, pal.color(QPalette::AlternateBase));
    const QFontMetrics& fm = option.fontMetrics;
    const int pad = 4;
    // The time column is sized for a one-digit-hour time, so every row's text starts at the same x
    // whatever its time.
    const int timeWidth = fm.horizontalAdvance(QStringLiteral("0:00:00")) + 2 * pad;
    p->setPen(pal.color(QPalette::PlaceholderText));
    p->drawText(QRect(r.left() + pad, r.top() + pad, timeWidth - pad, fm.height()), Qt::AlignLeft,
                index.data(TLinesModel::StartTextRole).toString());
    int left = r.left() + timeWidth;
    const QVariant entryData = index.data(TLinesModel::EntryRole);
    const int32_t entry = entryData.toInt();
    // Heard rows answer no EntryRole, so they never ask for a picture; a null image leaves the
    // text where it was.
    if (Thumbnails && entryData.isValid()) {
      const QImage thumb = Thumbnails(entry);
      if (!thumb.isNull()) {
        // Fits the picture into ThumbnailBox of the row height, keeping its shape; a 40-pixel row
        // gives a box of 71 by 32.
        const QSize box = thumb.size().scaled(ThumbnailBox(r.height()), Qt::KeepAspectRatio);
        p->drawImage(QRect(QPoint(left, r.top() + pad), box), thumb);
        left += box.width() + pad;
      }
    }
    QRect box(left, r.top() + pad, r.right() - left - pad, r.height() - 2 * pad);
    if (const QString heard = index.data(TLinesModel::HeardRole).toString(); !heard.isEmpty()) {
      // A heard hit: its mark on the first line, so it is never taken for a subtitle.
      const bool isSelected = option.state & QStyle::State_Selected;
      p->setPen(isSelected ? pal.color(QPalette::HighlightedText) : QColor::fromRgba(AccentColor));
      p->drawText(QRect(box.left(), box.top(), box.width(), fm.height()), Qt::AlignLeft, heard);
      box.setTop(box.top() + fm.lineSpacing());
    }
    if (HasSecond(index)) {
      // The second language on the row's last line, in the quieter colour.
      const int line = fm.lineSpacing();
      // The second language takes the row's last line, the one sizeHint added.
      box.setHeight(box.height() - line);
      const QString second = index.data(TLinesModel::SecondTextRole).toString();
      if (!second.isEmpty()) {
        // Its lines run on in one: a line break keeps its length as a space and a zero-width space.
        QString oneLine = second;
        for (QChar& c : oneLine) {
          if (c == u'\r') c = u' ';
          else if (c == u'\n') c = QChar(0x200B);
        }
        const QColor quiet = option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                        : QPalette::PlaceholderText);
        // The marks are found on the unchanged text; each replacement swaps one character for one,
        // so the ranges still line up.
        DrawWrapped(p, option, index, oneLine, Marks(second), QRect(box.left(), box.bottom() + 1, box.width(), line), quiet);
      }
    }
    DrawText(p, option, index, box);
    p->restore();
  }

  // Two text lines plus 4 pixels of padding above and below.
  static int RowHeight(const QFontMetrics& fm) { return 2 * fm.lineSpacing() + 8; }
  // Where a row of AHeight shows its picture: within its padding, wide.
  static QSize ThumbnailBox(int AHeight) { return QSize(AHeight * 16 / 9, AHeight - 8); }

 private:
  // A video of the library's results: its name in bold over its number of
  // hits, on a band that sets the group apart.
  void PaintHeading(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QPalette& pal = option.palette;
    const QRect r = option.rect;
    p->fillRect(r, pal.color(QPalette::Button));
    const int pad = 4;
    QFont bold = option.font;
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(pal.color(QPalette::Text));
    const QFontMetrics fm(bold);
    const QRect line(r.left() + pad, r.top() + pad, r.width() - 2 * pad, fm.height());
    // Long names are cut in the middle, so both the start and the end of a name stay readable.
    p->drawText(line, Qt::AlignLeft, fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, line.width()));
    p->setFont(option.font);
    p->setPen(pal.color(QPalette::PlaceholderText));
    p->drawText(line.translated(0, option.fontMetrics.lineSpacing()), Qt::AlignLeft,
                index.data(TLinesModel::StartTextRole).toString());
  }

  // The entry's lines, wrapped to the width, the matched text marked. The
  // line breaks keep their length (CR and LF become a zero-width space and
  // a line separator), so the search's ranges fit the text as it is.
  void DrawText(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index, const QRect& box) const {
    const QString source = index.data(Qt::DisplayRole).toString();
    QString text = source;
    for (QChar& c : text) {
      if (c == u'\r') c = QChar(0x200B);
      else if (c == u'\n') c = QChar::LineSeparator;
    }
    QList<QTextLayout::FormatRange> marks;
    // A library hit carries its own match as a QPoint of begin and end, turned here into a start
    // and a length: (5, 9) marks 4 characters from 5. Lines rows have no MatchRole and ask the
    // highlighter instead.
    if (const QVariant match = index.data(TLinesModel::MatchRole); match.isValid()) {
      const QPoint range = match.toPoint();
      marks.append({range.x(), range.y() - range.x(), MarkFormat()});
    } else {
      marks = Marks(source);
    }
    DrawWrapped(p, option, index, text, marks, box,
                option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  }

  static QTextCharFormat MarkFormat() {
    QTextCharFormat mark;
    mark.setBackground(QColor(255, 196, 0, 140));
    return mark;
  }

  // Where the search matched inside ASource.
  QList<QTextLayout::FormatRange> Marks(const QString& ASource) const {
    QList<QTextLayout::FormatRange> marks;
    if (const TSrtHighlighter* highlighter = FModel->Highlighter())
      for (const auto& [begin, end] : highlighter->Ranges(ASource)) marks.append({int(begin), int(end - begin), MarkFormat()});
    return marks;
  }

  // Only rows of the lines model grow a second line; rows of the library keep the base height.
  bool HasSecond(const QModelIndex& AIndex) const { return AIndex.model() == FModel && FModel->hasSecond(); }

  // AText wrapped to the box, AMarks marked, an ellipsis where it does not fit.
  void DrawWrapped(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index, const QString& text,
                   const QList<QTextLayout::FormatRange>& marks, const QRect& box, const QColor& APen) const {
    QTextLayout layout(text, option.font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Right-to-left lines start at the right, as their readers expect.
    const bool isRtl = text.isRightToLeft();
    wrap.setTextDirection(isRtl ? Qt::RightToLeft : Qt::LeftToRight);
    wrap.setAlignment(isRtl ? Qt::AlignRight : Qt::AlignLeft);
    layout.setTextOption(wrap);
    layout.beginLayout();
    // Lays out every line of the text, not only those that fit, so that a mark further down can
    // still be found.
    qreal y = 0;
    int shown = 0;  // lines that fit the row
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(box.width());
      line.setPosition(QPointF(0, y));
      y += line.height();
      // Counts the lines whose bottom lies within the box, with half a pixel of slack for
      // rounding.
      if (y <= box.height() + 0.5) ++shown;
    }
    layout.endLayout();
    // A match below what the row holds: the lines up to it shown instead, so
    // that every row of the matches shows what it matched.
    int first = 0;
    if (!marks.isEmpty() && shown > 0) {
      const QTextLine hit = layout.lineForTextPosition(marks.front().start);
      if (hit.isValid() && hit.lineNumber() >= shown) first = hit.lineNumber() - shown + 1;
    }
    const qreal scrolled = first > 0 ? layout.lineAt(first).y() : 0;
    p->save();
    p->setPen(APen);
    // The clip keeps the lines above first and below the box from painting over neighbouring rows.
    p->setClipRect(box);
    layout.draw(p, QPointF(box.left(), box.top() - scrolled), QList<QTextLayout::FormatRange>(marks));
    // A mark at the start or the end of a line shown, over the text there,
    // saying that more of the entry is above or below.
    const QString more(QChar(0x2026));
    const int moreWidth = option.fontMetrics.horizontalAdvance(more) + 2;
    auto markMore = [&](const QTextLine& line, bool isAtStart) {
      // Right-to-left text starts on the right, so the side flips.
      const bool isLeft = isAtStart != isRtl;
      const QRect room(isLeft ? box.left() : box.right() - moreWidth + 1, box.top() + int(line.y() - scrolled), moreWidth,
                       int(line.height()));
      // Filled with the row's own colour to hide the text under the ellipsis.
      p->fillRect(room, RowBackground(option, index));
      p->drawText(room, Qt::AlignCenter, more);
    };
    if (first > 0) markMore(layout.lineAt(first), true);
    // From here on, shown is the index of the first line below the visible ones.
    shown += first;
    // Lines past the row that hold only the entry's closing line break are no more text.
    bool isMore = false;
    for (int i = shown; i < layout.lineCount() && !isMore; ++i) {
      const QTextLine rest = layout.lineAt(i);
      for (const QChar c : QStringView(text).mid(rest.textStart(), rest.textLength()))
        if (!c.isSpace() && c != QChar(0x200B)) isMore = true;
    }
    // No end mark when no line fit at all.
    if (shown > 0 && isMore) markMore(layout.lineAt(shown - 1), false);
    p->restore();
  }

  // What the row is painted on: the selection, the line being spoken, or the list.
  static QColor RowBackground(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QPalette& pal = option.palette;
    if (option.state & QStyle::State_Selected) return pal.color(QPalette::Highlight);
    QColor base = pal.color(QPalette::Base);
    if (index.data(TLinesModel::IsCurrentRole).toBool()) {
      const QColor over = pal.color(QPalette::AlternateBase);
      const qreal a = over.alphaF();
      // AlternateBase is translucent, so a current row's opaque colour is blended over Base as
      // fillRect painted it: with an alpha of 0.25, three quarters Base and one quarter accent.
      base = QColor::fromRgbF(float(base.redF() * (1 - a) + over.redF() * a), float(base.greenF() * (1 - a) + over.greenF() * a),
                              float(base.blueF() * (1 - a) + over.blueF() * a));
    }
    return base;
  }

  TLinesModel* FModel;
};

}  // namespace

TLinesPanel::TLinesPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LinesPanel"));
  FModel = new TLinesModel(this);
  FLibrary = new TLibraryResults(this);
  FView = new QListView(this);
  FView->setObjectName(QStringLiteral("LinesView"));
  FView->setModel(FModel);
  // The delegate belongs to the view and keeps pointing at the lines model even while the library
  // is shown.
  FView->setItemDelegate(new TLinesDelegate(FModel, FView));
  // Pairs with the delegate's equal heights so that the view does not measure each row.
  FView->setUniformItemSizes(true);
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  FView->setFrameShape(QFrame::NoFrame);
  FView->setMouseTracking(true);
  // The keys belong to the player; a click on a line must not take them away.
  FView->setFocusPolicy(Qt::NoFocus);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(FView);

  connect(FView, &QListView::clicked, this, &TLinesPanel::Activate);
  connect(FView, &QListView::doubleClicked, this, [this](const QModelIndex& AIndex) {
    // Library rows never play on a double click; heard rows have no entry and are ignored as well.
    const int32_t entry = isLibrary ? -1 : FModel->EntryAt(AIndex.row());
    if (entry >= 0) emit EntryPlayed(entry);
  });
  // The note lies over the viewport and lets clicks through to the list beneath.
  FEmpty = new QLabel(FView->viewport());
  FEmpty->setObjectName(QStringLiteral("LinesEmpty"));
  FEmpty->setAlignment(Qt::AlignCenter);
  FEmpty->setWordWrap(true);
  FEmpty->setMargin(12);
  FEmpty->setAttribute(Qt::WA_TransparentForMouseEvents);
  FEmpty->hide();
  // Only the marks changed, so a repaint of the visible rows is enough.
  connect(FModel, &TLinesModel::MarksChanged, FView->viewport(), qOverload<>(&QWidget::update));
  // Whatever the user does to the scroll bar or the list counts as looking
  // elsewhere; the view's own scrolling does not go through these.
  connect(FView->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { UserScrolled(); });
  connect(FView->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { UserScrolled(); });
  FView->viewport()->installEventFilter(this);
  FView->installEventFilter(this);
  // One single-shot timer gathers scrolls, resizes and model changes, so RowsShownChanged follows
  // a burst of them once, 30 ms after the last.
  FShownTimer = new QTimer(this);
  FShownTimer->setSingleShot(true);
  FShownTimer->setInterval(30);
  connect(FShownTimer, &QTimer::timeout, this, &TLinesPanel::RowsShownChanged);
  auto shownChanged = [this] { FShownTimer->start(); };
  connect(FView->verticalScrollBar(), &QScrollBar::valueChanged, this, shownChanged);
  connect(FView->verticalScrollBar(), &QScrollBar::rangeChanged, this, shownChanged);
  connect(FModel, &QAbstractItemModel::modelReset, this, shownChanged);
  connect(FModel, &QAbstractItemModel::layoutChanged, this, shownChanged);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, shownChanged);
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, shownChanged);
  ApplyColors();
}

std::vector<int32_t> TLinesPanel::ShownEntries(int AAhead) const {
  std::vector<int32_t> entries;
  // Empty while the library is shown, the view is hidden or there are no rows.
  if (isLibrary || !FView->isVisible() || FModel->rowCount() == 0) return entries;
  const QRect area = FView->viewport()->rect();
  const int first = std::max(0, FView->indexAt(area.topLeft()).row());
  // A bottom below the last row hits no index, so the last row is used.
  int last = FView->indexAt(QPoint(0, area.bottom())).row();
  if (last < 0) last = FModel->rowCount() - 1;
  auto add = [&](int ARow) {
    if (const int32_t entry = FModel->EntryAt(ARow); entry >= 0) entries.push_back(entry);
  };
  for (int row = first; row <= last; ++row) add(row);
  // Adds AAhead rows below and above in turn; rows past either end and heard rows add nothing,
  // since EntryAt gives -1 for them. Rows 10 to 20 with AAhead 2 add 21, 9, 22, 8.
  for (int i = 1; i <= AAhead; ++i) {
    add(last + i);
    if (first - i >= 0) add(first - i);
  }
  return entries;
}

QSize TLinesPanel::ThumbnailBox() const {
  // Measured from a real row when there is one, so the second-language line counts; scaled by the
  // device pixel ratio so pictures can be made at the screen's resolution.
  const int h = FModel->rowCount() > 0 ? FView->sizeHintForRow(0) : TLinesDelegate::RowHeight(FView->fontMetrics());
  return TLinesDelegate::ThumbnailBox(h) * FView->devicePixelRatio();
}

void TLinesPanel::ApplyColors() {
  QPalette pal = FView->palette();
  pal.setColor(QPalette::Base, QColor::fromRgba(BackColor0));
  pal.setColor(QPalette::Text, QColor::fromRgba(ForeColor0));
  pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(ForeColor2));
  QColor current = QColor::fromRgba(AccentColor);
  // The spoken line's band is the accent at a quarter opacity; RowBackground blends it the same
  // way.
  current.setAlphaF(0.25f);
  pal.setColor(QPalette::AlternateBase, current);
  pal.setColor(QPalette::Highlight, QColor::fromRgba(AccentColor));
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::Button, QColor::fromRgba(BackColor1));
  FView->setPalette(pal);
  QPalette hint = FEmpty->palette();
  hint.setColor(QPalette::WindowText, QColor::fromRgba(ForeColor2));
  FEmpty->setPalette(hint);
}

void TLinesPanel::SetEmptyText(const QString& AText) {
  FEmpty->setText(AText);
  ShowEmptyText();
}

// Empty while the note is hidden, even if it has text.
QString TLinesPanel::EmptyText() const { return FEmpty->isVisible() ? FEmpty->text() : QString(); }

void TLinesPanel::ShowEmptyText() {
  // Heard hits of a video without subtitles show over the note.
  FEmpty->setVisible(!isLibrary && !FEmpty->text().isEmpty() && FModel->rowCount() == 0);
  FEmpty->setGeometry(FView->viewport()->rect());
}

void TLinesPanel::SetList(const TSrtLists& AList) {
  FModel->SetList(AList);
  // A new list forgets the last user scroll.
  FUserScroll.invalidate();
}

void TLinesPanel::SetTimes(const TSrtLists& AList) { FModel->SetTimes(AList); }

void TLinesPanel::SetSecondList(const TSrtLists& ALines) {
  FModel->SetSecondList(ALines);
  // The rows' height may have changed; the one being spoken stays in view.
  const int row = FModel->RowOfEntry(FModel->CurrentEntry());
  if (row >= 0 && !isLibrary) FView->scrollTo(FModel->index(row), QAbstractItemView::PositionAtCenter);
}

void TLinesPanel::ShowLibrary(bool AisShown) {
  if (AisShown == isLibrary) return;
  isLibrary = AisShown;
  // Held in a QPointer, so the delete below does nothing if the old selection model is already
  // gone.
  const QPointer<QItemSelectionModel> old = FView->selectionModel();
  FView->setModel(AisShown ? static_cast<QAbstractItemModel*>(FLibrary) : FModel);
  delete old.data();  // unless the view did
  FUserScroll.invalidate();
  ShowEmptyText();
  // Other rows are visible now.
  FShownTimer->start();
  if (AisShown) {
    FView->scrollToTop();
    return;
  }
  const int row = FModel->RowOfEntry(FModel->CurrentEntry());
  if (row >= 0) FView->scrollTo(FModel->index(row), QAbstractItemView::PositionAtCenter);
}

void TLinesPanel::SetLibraryRow(int ARow) {
  if (!isLibrary) return;
  // A row out of range clears the selection instead.
  if (ARow < 0 || ARow >= FLibrary->rowCount()) {
    FView->clearSelection();
    return;
  }
  const QModelIndex index = FLibrary->index(ARow);
  FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  FView->scrollTo(index, QAbstractItemView::EnsureVisible);
}

int TLinesPanel::LibraryRow() const {
  if (!isLibrary) return -1;
  const QModelIndexList selected = FView->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

void TLinesPanel::SetMatches(std::optional<std::vector<int32_t>> AEntries, const QString& ASearch, bool AisRegEx) {
  const bool wasFiltered = FModel->isFiltered();
  FModel->SetFilter(std::move(AEntries), ASearch, AisRegEx);
  if (isLibrary) return;
  // Back to every line: the one being spoken comes into view again.
  const int row = FModel->RowOfEntry(FModel->CurrentEntry());
  // The spoken line is centred when the list goes back to every line or a narrowed list is
  // narrowed anew; a first narrowing from every line starts at the top.
  if (row >= 0 && (wasFiltered || !FModel->isFiltered()))
    FView->scrollTo(FModel->index(row), QAbstractItemView::PositionAtCenter);
  else
    FView->scrollToTop();
}

void TLinesPanel::SetCurrentEntry(uint16_t AEntry) {
  if (AEntry == FModel->CurrentEntry()) return;
  FModel->SetCurrentEntry(AEntry);
  const int row = FModel->RowOfEntry(AEntry);
  // Follows the spoken line only while the user is not scrolling, and just far enough to bring it
  // into view.
  if (row >= 0 && !isUserScrolling() && !isLibrary) FView->scrollTo(FModel->index(row), QAbstractItemView::EnsureVisible);
}

void TLinesPanel::SetCurrentMatch(int32_t AEntry) {
  if (isLibrary) return;
  const int row = FModel->RowOfEntry(AEntry);
  // A match that is not among the shown rows leaves nothing selected.
  if (row < 0) {
    FView->clearSelection();
    return;
  }
  const QModelIndex index = FModel->index(row);
  FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  FView->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void TLinesPanel::SetHeard(std::vector<THeardHit> AHits) {
  FModel->SetHeard(std::move(AHits));
  // Rows may have come or gone, so the note is shown or hidden again.
  ShowEmptyText();
}

void TLinesPanel::SetCurrentHeard(int32_t AIndex) {
  // A hit is selectable only while the merged rows show it; otherwise nothing happens.
  const int row = isLibrary ? -1 : FModel->RowOfHeard(AIndex);
  if (row < 0) return;
  const QModelIndex index = FModel->index(row);
  FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  FView->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void TLinesPanel::SetThumbnailSource(TThumbnailSource ASource) {
  // The delegate set in the constructor; a new source repaints the visible rows.
  static_cast<TLinesDelegate*>(FView->itemDelegate())->Thumbnails = std::move(ASource);
  FView->viewport()->update();
}

QImage TLinesPanel::Thumbnail(int32_t AEntry) const {
  const auto& source = static_cast<TLinesDelegate*>(FView->itemDelegate())->Thumbnails;
  return source ? source(AEntry) : QImage();
}

// Repaints the entry's row through DecorationRole, if it is shown.
void TLinesPanel::ThumbnailReady(int32_t AEntry) { FModel->EntryChanged(AEntry); }

void TLinesPanel::Activate(const QModelIndex& AIndex) {
  if (isLibrary) {
    // Only rows for which HitAt reports a hit emit.
    if (FLibrary->HitAt(AIndex.row())) emit LibraryRowActivated(AIndex.row());
    return;
  }
  const int32_t entry = FModel->EntryAt(AIndex.row());
  if (entry >= 0) emit EntryActivated(entry);
  // A row holds either an entry or a heard hit, so at most one of the two signals goes out.
  if (const int32_t heard = FModel->HeardAt(AIndex.row()); heard >= 0) emit HeardPlayed(heard);
}

bool TLinesPanel::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
      UserScrolled();
      break;
    case QEvent::Resize:
      // The note keeps the viewport's size.
      if (watched == FView->viewport()) FEmpty->setGeometry(FView->viewport()->rect());
      FShownTimer->start();
      break;
    case QEvent::Show:
      FShownTimer->start();
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Return or Enter on the list acts as a click on the current row, and the key goes no
      // further.
      if (watched == FView && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        Activate(FView->currentIndex());
        return true;
      }
      // Keys that move through the list count as the user looking elsewhere, as the wheel does.
      if (key == Qt::Key_PageDown || key == Qt::Key_PageUp || key == Qt::Key_Up || key == Qt::Key_Down ||
          key == Qt::Key_Home || key == Qt::Key_End)
        UserScrolled();
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}
