// The lines' small pictures: made behind the jumps' frames, only for the
// times last asked for, each one the frame at its time, told by a wake.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "player/uFramePreparer.h"
#include "player/uThumbnailMaker.h"
#include "tests/common/Fixtures.h"
#include "tests/player/PlayerTestUtil.h"

namespace {

// The makers run at the lowest priority: only a hang ends these waits.
constexpr int IdleWaitMs = 120000;

bool WaitThumbsIdle(TRecordingPlayer& p) {
  return WaitUntil([&] { return p->ThumbnailMaker() && p->ThumbnailMaker()->IsIdle(); }, IdleWaitMs);
}

}  // namespace

TEST(PlayerThumbnails, JumpFramesFirstThenOnlyTheLastListAsSmallExactPictures) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  QSignalSpy arrived(p.get(), &TMfPlayer::ThumbnailsArrived);
  const std::vector<uint64_t> jumps{Hns(0.5), Hns(1.5), Hns(2.5), Hns(3.5), Hns(4.5), Hns(5.5), Hns(6.5), Hns(7.5)};
  p->PrepareFrames(jumps);
  p->SetThumbnailBox(QSize(64, 36));
  // Rows scrolled past before anything was made: only the last list counts.
  p->WantThumbnails({Hns(0.2), Hns(1.2), Hns(2.2), Hns(3.2), Hns(4.2), Hns(5.2)});
  p->WantThumbnails({Hns(8.3), Hns(9.3)});
  ASSERT_TRUE(arrived.wait(IdleWaitMs));
  // Nothing of the rows was made before every jump frame was.
  EXPECT_TRUE(p->FramePreparer()->IsIdle());
  EXPECT_EQ(p->FramePreparer()->Count(), jumps.size());
  ASSERT_TRUE(WaitThumbsIdle(p));
  QCoreApplication::processEvents();
  std::vector<uint64_t> told = p->TakeArrivedThumbnails();
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<uint64_t>{Hns(8.3), Hns(9.3)}));
  EXPECT_EQ(p->ThumbnailMaker()->MadeCount(), 2);
  EXPECT_TRUE(p->Thumbnail(Hns(0.2)).isNull());
  for (const double t : {8.3, 9.3}) {
    const QImage picture = p->Thumbnail(Hns(t));
    EXPECT_EQ(picture.size(), QSize(64, 36)) << t;
    EXPECT_EQ(SecondShownIn(picture), int(t)) << t;
  }
  // Asked again with one more: only that one is made.
  p->WantThumbnails({Hns(8.3), Hns(9.3), Hns(4.2)});
  ASSERT_TRUE(WaitUntil([&] { return !p->Thumbnail(Hns(4.2)).isNull(); }, IdleWaitMs));
  EXPECT_EQ(p->ThumbnailMaker()->MadeCount(), 3);
  EXPECT_EQ(SecondShownIn(p->Thumbnail(Hns(4.2))), 4);
  // Another box: the pictures are made again at its size.
  p->SetThumbnailBox(QSize(32, 18));
  ASSERT_TRUE(WaitUntil([&] { return p->Thumbnail(Hns(9.3)).size() == QSize(32, 18); }, IdleWaitMs));
}

TEST(PlayerThumbnails, ShutDownOrReopenWhilePicturesAreMadeStopsThem) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  std::vector<uint64_t> many;
  for (int i = 0; i < 40; ++i) many.push_back(Hns(i * 0.25));
  p->SetThumbnailBox(QSize(64, 36));
  p->WantThumbnails(many);
  ASSERT_TRUE(WaitUntil([&] { return p->ThumbnailMaker()->MadeCount() > 0; }, IdleWaitMs));
  // Another video: the first one's maker goes, with its wakes.
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  EXPECT_EQ(p->ThumbnailMaker(), nullptr);
  p->WantThumbnails(many);
  p->MediaShutDown();
  EXPECT_EQ(p->ThumbnailMaker(), nullptr);
  QCoreApplication::processEvents();
}
