// Where the controls sit, their fixed sizes, the overlays' sizing and the
// regular-expression toggle.
#include "app/uFrmMain.h"
#include "app/uImageView.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBtn.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtnMedia.h"
#include "tests/app/AppTestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QTimer>

namespace {

// A widget's rectangle in the window's coordinates.
QRect InWindow(TWindow& AWindow, const QWidget* AWidget) {
  return QRect(AWidget->mapTo(&AWindow.Form(), QPoint(0, 0)), AWidget->size());
}

}  // namespace

TEST(Layout, PositionsInA640WideWindow) {
  TWindow form;
  form.Form().show();
  ASSERT_EQ(form.Form().width(), 640);
  // Control bar: 65 high at the bottom; transport row above the search row.
  EXPECT_EQ(InWindow(form, form.Part<QWidget>("Rectangle")), QRect(0, 415, 640, 65));
  EXPECT_EQ(InWindow(form, form.Part<QWidget>("LayoutML")), QRect(0, 420, 205, 25));
  EXPECT_EQ(InWindow(form, form.Part<QWidget>("LayoutB")), QRect(0, 450, 640, 25));

  struct { const QWidget* w; int x; } left[] = {{form.BtOpen, 0},      {form.BtSrtOpen, 30},
                                                {form.BtPlayPause, 60}, {form.BtPlayRwd, 90},
                                                {form.BtPlayFwd, 120}};
  for (const auto& b : left) {
    EXPECT_EQ(b.w->geometry(), QRect(b.x, 0, 25, 25)) << b.w->objectName().toStdString();
  }
  EXPECT_EQ(form.lbTime->geometry().left(), 155);
  EXPECT_EQ(form.lbTime->geometry().right() + 1, 205);
  // The lines panel's button closes the row.
  EXPECT_EQ(InWindow(form, form.Part<QWidget>("BtLines")), QRect(640 - 5 - 25, 420, 25, 25));
  const int volumeX = 640 - 5 - 30 - 80;
  EXPECT_EQ(InWindow(form, form.VolumeBar), QRect(volumeX, 420, 80, 25));
  // Replay, loop and auto-pause sit between the position bar and the volume bar.
  const int group = 3 * 25 + 2 * 5;
  EXPECT_EQ(InWindow(form, form.TimeBar), QRect(210, 420, volumeX - 5 - group - 5 - 210, 25));
  const struct { const char* Name; int x; } middle[] = {{"BtReplay", 0}, {"BtLoop", 30}, {"BtAutoPause", 60}};
  for (const auto& b : middle)
    EXPECT_EQ(InWindow(form, form.Part<QWidget>(b.Name)), QRect(volumeX - 5 - group + b.x, 420, 25, 25)) << b.Name;

  // Search row: toggle at the left, the box between, five buttons at the right.
  EXPECT_EQ(InWindow(form, form.BtSrtRegEx), QRect(5, 450, 25, 25));
  // The match count sits between the box and the buttons.
  // The speech switch beside it, then the scope switch, then the box.
  EXPECT_EQ(InWindow(form, form.Part<QWidget>("BtHeard")), QRect(35, 450, 25, 25));
  EXPECT_EQ(InWindow(form, form.Part<QWidget>("BtScope")), QRect(65, 450, 25, 25));
  EXPECT_EQ(InWindow(form, form.EdSrt), QRect(95, 450, 640 - 95 - 5 - 145 - 5 - 60, 25));
  EXPECT_EQ(InWindow(form, form.Part<QWidget>("lbMatches")).left(), 640 - 5 - 145 - 5 - 60);
  struct { const QWidget* w; int x; } right[] = {{form.BtSearch, 0}, {form.BtSrtBack, 30},
                                                 {form.BtSrtNext, 60}, {form.BtGear, 90},
                                                 {form.BtInfo, 120}};
  for (const auto& b : right)
    EXPECT_EQ(InWindow(form, b.w), QRect(490 + b.x, 450, 25, 25)) << b.w->objectName().toStdString();

  // The image and the panel share the rest; the panel keeps its margin.
  EXPECT_EQ(InWindow(form, form.Part<QWidget>("LayoutI")), QRect(0, 0, 640, 415));
  EXPECT_EQ(InWindow(form, form.lbSrt).bottom() + 1, 415 - 5);
  EXPECT_GE(form.lbSrt->height(), 16);
  EXPECT_EQ(form.Part<QSplitter>("Splitter1")->handleWidth(), 5);
}

TEST(Layout, WideningGivesTheExtraWidthToTheSearchBoxAndPositionBar) {
  TWindow form;
  form.Form().show();
  const int edit = form.EdSrt->width(), bar = form.TimeBar->width();
  form.Form().resize(1000, 480);
  QTest::qWait(20);
  EXPECT_EQ(form.EdSrt->width(), edit + 360);
  EXPECT_EQ(form.TimeBar->width(), bar + 360);
  EXPECT_EQ(InWindow(form, form.BtInfo).left(), 1000 - 5 - 25);
  EXPECT_EQ(InWindow(form, form.BtSearch).left(), 1000 - 5 - 145);
  EXPECT_EQ(form.Part<QWidget>("LayoutML")->width(), 205);
}

TEST(Layout, OverlaysFollowTheImageSize) {
  TWindow form;
  form.Form().show();
  form.Image->resize(800, 300);
  EXPECT_EQ(form.ptImg->size(), QSize(60, 72));
  EXPECT_EQ(form.lbImg->size(), QSize(800, 150));
  EXPECT_EQ(form.lbImg->font().pixelSize(), 75);
  // Both stay centred.
  EXPECT_EQ(form.lbImg->geometry().center(), QRect(0, 0, 800, 300).center());
  EXPECT_EQ(form.ptImg->geometry(), QRect(370, 114, 60, 72));
  // Portrait: the width decides.
  form.Image->resize(300, 800);
  EXPECT_EQ(form.ptImg->size(), QSize(60, 72));
}

TEST(Layout, RegExToggleFlipsModeAndAccentTogether) {
  TWindow form;
  form.Form().show();
  EXPECT_FALSE(form.BtSrtRegEx->GetAccent());
  QTest::mouseClick(form.BtSrtRegEx, Qt::LeftButton);
  EXPECT_TRUE(form.BtSrtRegEx->GetAccent());
  EXPECT_TRUE(isRegEx);
  QTest::mouseClick(form.BtSrtRegEx, Qt::LeftButton);
  EXPECT_FALSE(form.BtSrtRegEx->GetAccent());
  EXPECT_FALSE(isRegEx);
}

TEST(Layout, WithoutAVideoWheelClickAndSubtitleButtonDoNothing) {
  TWindow form;
  form.Form().show();
  SendWheel(form.Image, -120);
  QTest::mouseClick(form.Image, Qt::LeftButton);
  QTest::mouseClick(form.BtSrtOpen, Qt::LeftButton);  // would open a dialog with a player
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(form.ImageTimer->isActive());
  EXPECT_EQ(form.lbImg->Opacity(), 0);
  EXPECT_EQ(form.ptImg->Opacity(), 0);
  EXPECT_TRUE(form.ptImg->Data().isEmpty());
}
