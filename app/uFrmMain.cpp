// The frame of the main window: its layout, its life cycle, and what the
// image and the subtitle panel report.
#include "app/uFrmMain.h"

#include "app/uImageView.h"
#include "app/uSrtEdit.h"
#include "app/uSrtPanel.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"
#include "settings/uVideoMemory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// A widget that holds a layout of its own and takes no room beyond it.
QWidget* NewLayout(QWidget* AParent, const char* AName) {
  auto* w = new QWidget(AParent);
  w->setObjectName(QString::fromLatin1(AName));
  return w;
}

QPropertyAnimation* NewFade(QObject* ATarget, int AMs) {
  auto* a = new QPropertyAnimation(ATarget, "opacity", ATarget);
  a->setDuration(AMs);
  return a;
}

}  // namespace

TFrmMain::TFrmMain(const QStringList& AArgs, QWidget* parent) : QWidget(parent), FArgs(AArgs) {
  SubReader = new TSubtitleReader(this);
  connect(SubReader, &TSubtitleReader::Done, this, &TFrmMain::SubtitlesRead);
  BuildLayout();
  FormCreate();
  BuildLines();
  BuildLibrary();
  BuildExport();
  BuildKeys();
  ApplySubtitleOverlay();
}

TFrmMain::~TFrmMain() { FormDestroy(); }

void TFrmMain::BuildLayout() {
  setWindowTitle(QStringLiteral("Quennel"));
  resize(640, 480);
  // Never larger than the screen, however large the desktop's scale.
  const QSize room = screen() ? screen()->availableSize() : QSize(640, 480);
  setMinimumSize(std::min(640, room.width()), std::min(480, room.height()));
  if (width() > room.width() || height() > room.height())
    resize(std::min(width(), room.width()), std::min(height(), room.height()));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // Image area above the subtitle panel; the splitter between them sets the
  // panel's height.
  LayoutI = NewLayout(this, "LayoutI");
  auto* layI = new QVBoxLayout(LayoutI);
  layI->setContentsMargins(0, 0, 0, 5);  // the panel's bottom margin
  layI->setSpacing(0);
  Splitter1 = new QSplitter(Qt::Vertical, LayoutI);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(5);
  Splitter1->setChildrenCollapsible(false);
  layI->addWidget(Splitter1);

  Image = new TImageView(Splitter1);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setMinimumSize(0, 0);
  Image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

  lbImg = new TOverlayLabel(Image);
  lbImg->setObjectName(QStringLiteral("lbImg"));
  lbImg->resize(120, 120);
  QFont big(QStringLiteral("Tahoma"));
  big.setPixelSize(40);
  lbImg->setFont(big);
  selbImg = new QGraphicsDropShadowEffect(lbImg);
  const double dir = 45.0 * std::numbers::pi / 180.0;
  selbImg->setOffset(3.0 * std::cos(dir), 3.0 * std::sin(dir));
  selbImg->setBlurRadius(6);
  selbImg->setColor(QColor(0, 0, 0, 153));
  lbImg->setGraphicsEffect(selbImg);
  falbImg = NewFade(lbImg, 200);

  ptImg = new TOverlayPath(Image);
  ptImg->setObjectName(QStringLiteral("ptImg"));
  ptImg->resize(100, 100);
  {
    // One run fades the symbol in and back out.
    faptImg = new QSequentialAnimationGroup(ptImg);
    auto* in = NewFade(ptImg, 200);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->setEasingCurve(QEasingCurve::InOutQuad);
    auto* out = NewFade(ptImg, 200);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    out->setEasingCurve(QEasingCurve::InOutQuad);
    faptImg->addAnimation(in);
    faptImg->addAnimation(out);
  }

  lbSrt = new TSrtPanel(Splitter1);
  lbSrt->setObjectName(QStringLiteral("lbSrt"));
  lbSrt->setMinimumSize(0, 16);
  lbSrt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  lbSrt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lbSrt->setWordWrap(false);
  lbSrt->setCursor(Qt::PointingHandCursor);
  lbSrt->setAcceptDrops(false);  // until a video is open
  lbSrt->setTextFormat(Qt::PlainText);
  {
    QPalette pal = lbSrt->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    lbSrt->setPalette(pal);
    QFont f = lbSrt->font();
    f.setPointSizeF(SrtFontSizes[0]);
    lbSrt->setFont(f);
  }
  Splitter1->addWidget(Image);
  Splitter1->addWidget(lbSrt);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({10000, 16});
  root->addWidget(LayoutI, 1);

  // The control bar: transport row above the search row.
  Rectangle = NewLayout(this, "Rectangle");
  Rectangle->setFixedHeight(65);
  Rectangle->setAutoFillBackground(true);
  auto* layR = new QVBoxLayout(Rectangle);
  layR->setContentsMargins(0, 5, 0, 5);
  layR->setSpacing(5);

  LayoutM = NewLayout(Rectangle, "LayoutM");
  LayoutM->setFixedHeight(25);
  LayoutML = NewLayout(LayoutM, "LayoutML");
  LayoutML->setFixedWidth(205);
  lbTime = new QLabel(QStringLiteral("00:00:00"), LayoutML);
  lbTime->setObjectName(QStringLiteral("lbTime"));
  lbTime->setAlignment(Qt::AlignCenter);
  lbTime->setFixedWidth(50);
  layR->addWidget(LayoutM);

  LayoutB = NewLayout(Rectangle, "LayoutB");
  LayoutB->setFixedHeight(25);
  auto* layB = new QHBoxLayout(LayoutB);
  layB->setContentsMargins(5, 0, 5, 0);
  layB->setSpacing(0);
  LayoutBL = NewLayout(LayoutB, "LayoutBL");
  LayoutBL->setFixedSize(25, 25);
  LayoutBR = NewLayout(LayoutB, "LayoutBR");
  LayoutBR->setFixedSize(145, 25);
  EdSrt = new TSrtEdit(LayoutB);
  EdSrt->setObjectName(QStringLiteral("EdSrt"));
  EdSrt->setFixedHeight(25);
  EdSrt->setFrame(false);
  connect(EdSrt, &TSrtEdit::EnterPressed, this, &TFrmMain::SearchBoxEnter);
  layB->addWidget(LayoutBL);
  layB->addSpacing(5);
  layB->addWidget(EdSrt, 1);
  layB->addSpacing(5);
  layB->addWidget(LayoutBR);
  layR->addWidget(LayoutB);
  root->addWidget(Rectangle);

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);  // same dialog everywhere, testable

  ImageTimer = new QTimer(this);
  ImageTimer->setObjectName(QStringLiteral("ImageTimer"));
  ImageTimer->setInterval(200);
  connect(ImageTimer, &QTimer::timeout, this, &TFrmMain::ImageTimerTimer);

  // What the user does on the image and the panel.
  connect(Image, &TImageView::Resized, this, &TFrmMain::ImageResize);
  connect(Image, &TImageView::Clicked, this, &TFrmMain::ImageClick);
  connect(Image, &TImageView::MouseWheel, this, &TFrmMain::ImageMouseWheel);
  connect(Image, &TImageView::FileDropped, this, &TFrmMain::ImageDragDrop);
  connect(lbSrt, &TSrtPanel::Clicked, this, &TFrmMain::lbSrtClick);
  connect(lbSrt, &TSrtPanel::MouseWheel, this, &TFrmMain::ImageMouseWheel);
  connect(lbSrt, &TSrtPanel::FileDropped, this, &TFrmMain::lbSrtDragDrop);
  connect(lbSrt, &TSrtPanel::HeightWanted, this, &TFrmMain::SetSrtPanelHeight);
  connect(lbSrt, &TSrtPanel::EntryShown, this, [this](const QString& APlain) {
    Image->SetCaption(isSubtitleOverlay ? APlain : QString());
  });
}

void TFrmMain::FormCreate() {
  isFirst = true;
  FWheelCount = WheelIdle;
  FisPlaying = false;

  LoadSettings();
  // What the last window left: the switch, the volume, its place.
  isRegEx = isSearchRegEx;
  FVolume = std::clamp(PlayerVolume, 0.0f, 1.0f);
  if (!WindowGeometry.isEmpty() && restoreGeometry(WindowGeometry))
    setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized));
  VideoMemory = std::make_unique<TVideoMemory>(TVideoMemory::DefaultFileName(),
                                               [this](const QString& AText) { ShowError(AText); });
  SetThemeColors();
  SetWindowCorner(this, 1);

  SrtLists.clear();
  lbSrt->Clear();

  {
    // The time, over the total, must fit its 50 x 25 pixels whatever font
    // the desktop gives us.
    QFont f = lbTime->font();
    while (f.pointSizeF() > 5 && (QFontMetricsF(f).horizontalAdvance(QStringLiteral("00:00:00")) > 47 ||
                                  QFontMetricsF(f).height() * 2 > 26))
      f.setPointSizeF(f.pointSizeF() - 0.5);
    lbTime->setFont(f);
  }
  MfPlayer = nullptr;
  CreateToolbar();

  // The rest of the window paints in the theme's ground colour
  // (ApplyThemeColors), but the picture and the white subtitle text sit on
  // black in both modes, as in any player; the splitter's grip is a faint line.
  setAutoFillBackground(true);
  QPalette black = LayoutI->palette();
  black.setColor(QPalette::Window, Qt::black);
  LayoutI->setPalette(black);
  LayoutI->setAutoFillBackground(true);
  Image->SetGround(Qt::black);
  QColor grip = Qt::white;
  grip.setAlphaF(0.1f);
  Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }")
                               .arg(grip.name(QColor::HexArgb)));
  ApplyThemeColors();

  // The search reports a bad pattern through this window.
  SrtMessageHandler = [this](const QString& AText) {
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), AText, QMessageBox::Ok, this);
    box.exec();
  };

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TFrmMain::OpenStartFile() {
  if (FisStartOpened) return;
  // Set before opening: a failing open must not make the next show retry.
  FisStartOpened = true;
  // Behind the splash, before the window shows: what goes wrong is said
  // once the window is there.
  FisErrorsDeferred = isFirst;
  if (FArgs.size() == 1) OpenVideoFile(FArgs.front());
}

void TFrmMain::FormShow() {
  if (!isFirst) return;
  isFirst = false;
  // Not opened behind a splash: opened right after the show.
  if (!FisStartOpened) QMetaObject::invokeMethod(this, &TFrmMain::OpenStartFile, Qt::QueuedConnection);
  // A message about the file appears over the window rather than before it.
  FisErrorsDeferred = false;
  for (const QString& text : std::exchange(FPendingErrors, {}))
    QMetaObject::invokeMethod(this, [this, text] { ShowError(text); }, Qt::QueuedConnection);
}

void TFrmMain::FormCloseQuery(bool& CanClose) {
  CanClose = false;
  RememberVideo();
  ReleasePlayer();
  CloseHeard();
  CanClose = true;
}

void TFrmMain::FormDestroy() {
  SrtMessageHandler = nullptr;
  StopDeckExport();
  StopLibrary();
  // Muted is a moment's choice; the next start has sound at the volume before.
  PlayerVolume = FVolume > 0 || FMutedVolume <= 0 ? FVolume : FMutedVolume;
  WindowGeometry = saveGeometry();
  isSearchRegEx = isRegEx;
  // Destroyed without a close (the program ends otherwise): kept all the same.
  RememberVideo();
  if (VideoMemory) VideoMemory->Save();
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    // Nothing may leave a destructor; the user still hears that the
    // settings were not kept, also when the box cannot show (a signal
    // closes every window).
    std::fprintf(stderr, "quennel: %s\n", e.what());
    QMessageBox::critical(nullptr, QStringLiteral("Quennel"), QString::fromLocal8Bit(e.what()),
                          QMessageBox::Close, QMessageBox::Close);
  }
  SrtLists.clear();
  delete MfPlayer;
  MfPlayer = nullptr;
}

void TFrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  // Stays refused when the release throws; the top-level handler reports it.
  event->ignore();
  bool CanClose = false;
  FormCloseQuery(CanClose);
  if (CanClose) event->accept();
}

void TFrmMain::ShowError(const QString& AText) {
  if (FisErrorsDeferred) {
    FPendingErrors << AText;
    return;
  }
  QMessageBox::critical(this, windowTitle(), AText, QMessageBox::Close, QMessageBox::Close);
}
