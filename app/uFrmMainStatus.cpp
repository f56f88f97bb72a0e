// The player's reports on screen, the subtitle panel's height and click, and
// the sizes of the overlays on the image.
#include "app/uFrmMain.h"

#include "app/uImageView.h"
#include "app/uLineLoop.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtnMedia.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSplitter>
#include <QLabel>

#include <algorithm>
#include <cmath>

void TFrmMain::PlayerBitmap(const QImage& ABitmap) { Image->SetBitmap(ABitmap); }

void TFrmMain::PlayerMax(uint64_t ATime) {
  ShowMedium();
  TimeBar->SetMax(ATime);
  LinesPlayerMax(ATime);
  ShowTimes(uint64_t(std::max<int64_t>(0, FTime)));
}

void TFrmMain::ShowTimes(uint64_t ATime) {
  // Elapsed over total, as players show them, in the time's own 50 pixels.
  const uint64_t total = TimeBar->GetMax();
  QString text = HnsToStr(static_cast<int64_t>(ATime));
  if (total > 0) text += u'\n' + HnsToStr(static_cast<int64_t>(total));
  lbTime->setText(text);
}

void TFrmMain::PlayerPos(uint64_t ATime, float AVolume, bool AisPlaying) {
  FisPlaying = AisPlaying;
  // The picture may have come up since the last report.
  ShowMedium();
  TimeBar->SetValue(ATime);
  VolumeBar->SetValue(AVolume);
  BtPlayPause->IconSet(AisPlaying);
  FTime = static_cast<int64_t>(ATime);
  ShowTimes(ATime);
  lbSrt->ShowTime(ATime, SrtIndex, SrtLists);
  LibraryJumpWhenReady();
  // Playback moved on to other lines: the wheel's steps from here.
  if (!SrtIndex.empty() && NextSrtTime(ATime, SrtIndex) != FPreparedNext) PrepareJumpFrames(ATime);
  emit StatusShown(ATime, AVolume, AisPlaying);
}

void TFrmMain::SetSrtPanelHeight(int AHeight) {
  // The splitter owns the panel's height; the image takes what is left.
  const QList<int> sizes = Splitter1->sizes();
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  // The picture keeps most of the room whatever the subtitles ask for.
  const int most = std::max(lbSrt->minimumHeight(), int(total * MaxSrtPanelShare));
  const int h = std::clamp(AHeight, lbSrt->minimumHeight(), most);
  if (h == sizes[1]) return;
  Splitter1->setSizes({total - h, h});
}

void TFrmMain::lbSrtClick() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(lbSrt->textFormat() == Qt::RichText ? GetSrtText(lbSrt->Entry(), SrtLists) : lbSrt->text());
}

void TFrmMain::ImageResize() {
  const int W = Image->width();
  const int H = Image->height();
  // Frames far larger than the area they are shown in are reduced by the player.
  if (MfPlayer) MfPlayer->SetDisplaySize(Image->size() * Image->devicePixelRatioF());
  lbImg->resize(W, H / 2);
  QFont f = lbImg->font();
  f.setPixelSize(std::max(1, H / 4));
  lbImg->setFont(f);
  const int s = W > H ? H / 5 : W / 5;
  ptImg->resize(s, static_cast<int>(s * 1.2));
  // Both overlays stay centred on the image.
  lbImg->move((W - lbImg->width()) / 2, (H - lbImg->height()) / 2);
  ptImg->move((W - ptImg->width()) / 2, (H - ptImg->height()) / 2);
}
