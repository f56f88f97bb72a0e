// The lines panel's pictures in the real window: made in the background for
// the rows in view, each row repainted as its picture arrives, kept by the
// video's time across a subtitle offset, and nothing left running when the
// window goes or another video opens meanwhile.
#include "app/uFrmMain.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"

#include <QApplication>
#include <QListView>
#include <QTest>

#include <set>

namespace {

// 40 short lines over the 10 s colour clip, one every quarter second: more
// rows than the panel shows at once.
QByteArray ManyLinesSrt() {
  QByteArray srt;
  auto stamp = [](int AMs) {
    return QStringLiteral("00:00:%1,%2").arg(AMs / 1000, 2, 10, QLatin1Char('0')).arg(AMs % 1000, 3, 10, QLatin1Char('0'));
  };
  for (int i = 0; i < 40; ++i)
    srt += QStringLiteral("%1\n%2 --> %3\nline %1\n\n").arg(i + 1).arg(stamp(i * 250 + 10), stamp(i * 250 + 200)).toUtf8();
  return srt;
}

// The pictures are made at the lowest priority: on a busy machine they may
// wait long for their turn, so only a hang ends these waits.
constexpr int PictureWaitMs = 120000;

class LinesThumbnailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isLinesPanel = true;
    Video = FDir.AddClip(QStringLiteral("a.mp4"));
    FDir.AddFile(QStringLiteral("a.srt"), ManyLinesSrt());
    W = std::make_unique<TWindow>();
    W->Form().resize(900, 600);
    W->Form().show();
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    ASSERT_TRUE(OpenAndWait(*W, Video));
    Lines = W->Part<TLinesPanel>("LinesPanel");
    ASSERT_TRUE(WaitUntil([&] { return Lines->Model()->rowCount() == 40; }));
    QObject::connect(Lines->Model(), &QAbstractItemModel::dataChanged, Lines,
                     [this](const QModelIndex& ATop, const QModelIndex&, const QList<int>& ARoles) {
                       if (ARoles.contains(Qt::DecorationRole)) Repainted.insert(Lines->Model()->EntryAt(ATop.row()));
                     });
  }
  void TearDown() override {
    W.reset();
    isLinesPanel = false;
  }

  // Every row in view was told its picture arrived, and shows a small one.
  bool WaitShownPictures() {
    return WaitUntil([&] {
      const std::vector<int32_t> shown = Lines->ShownEntries(0);
      if (shown.empty()) return false;
      for (int32_t entry : shown)
        if (!Repainted.count(entry) || !isSmall(Lines->Thumbnail(entry))) return false;
      return true;
    }, PictureWaitMs);
  }
  bool isSmall(const QImage& APicture) const {
    const QSize box = Lines->ThumbnailBox();
    return !APicture.isNull() && APicture.width() <= box.width() && APicture.height() <= box.height();
  }

  TClipDir FDir;
  QString Video;
  std::unique_ptr<TWindow> W;
  TLinesPanel* Lines = nullptr;
  std::set<int32_t> Repainted;
};

TEST_F(LinesThumbnailsTest, RowsInViewAndScrolledIntoViewGetTheirPictures) {
  const std::vector<int32_t> first = Lines->ShownEntries(0);
  ASSERT_FALSE(first.empty());
  ASSERT_LT(first.size(), 40u);  // the last rows are out of view
  ASSERT_TRUE(WaitShownPictures());
  // Each is the frame at its line's start: entry i starts in second i / 4.
  for (int32_t entry : first) EXPECT_EQ(SecondShownIn(Lines->Thumbnail(entry)), entry / 4) << entry;
  // Far below what was asked for: nothing made there yet.
  EXPECT_TRUE(Lines->Thumbnail(39).isNull());

  Lines->View()->scrollToBottom();
  ASSERT_TRUE(WaitUntil([&] { return Lines->ShownEntries(0).back() == 39; }));
  ASSERT_TRUE(WaitShownPictures());
  EXPECT_EQ(SecondShownIn(Lines->Thumbnail(39)), 9);
}

TEST_F(LinesThumbnailsTest, AnOffsetMakesTheNewTimesAndKeepsTheOld) {
  ASSERT_TRUE(WaitShownPictures());
  const std::vector<int32_t> shown = Lines->ShownEntries(0);
  // Later by a tenth of a second: other times of the video, made anew.
  Repainted.clear();
  QTest::keyClick(&W->Form(), Qt::Key_H);
  ASSERT_TRUE(WaitShownPictures());
  // Back: the pictures of the first times are still there, no wait.
  QTest::keyClick(&W->Form(), Qt::Key_G);
  for (int32_t entry : shown) EXPECT_TRUE(isSmall(Lines->Thumbnail(entry))) << entry;
}

TEST_F(LinesThumbnailsTest, ClosingOrOpeningAnotherVideoWhilePicturesAreMadeEndsCleanly) {
  // Another video while the first one's pictures are on their way: the new
  // one's rows get the new video's pictures.
  const QString other = FDir.AddClip(QStringLiteral("b.mp4"));
  FDir.AddFile(QStringLiteral("b.srt"), ManyLinesSrt());
  Lines->View()->scrollToBottom();
  QApplication::processEvents();
  Repainted.clear();
  ASSERT_TRUE(OpenAndWait(*W, other));
  ASSERT_TRUE(WaitShownPictures());
  // And the window closed while they are being made for rows just scrolled to.
  Lines->View()->scrollToTop();
  QApplication::processEvents();
  W.reset();
  SUCCEED();
}

}  // namespace
