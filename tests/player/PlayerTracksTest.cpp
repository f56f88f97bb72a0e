// Frame steps while paused and the choice of a sound track.
#include <gtest/gtest.h>

#include "tests/player/PlayerTestUtil.h"

TEST(PlayerTracks, FrameStepsCrossASecondBothWaysAndOnlyWhilePaused) {
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("colors.mp4"));
  EXPECT_EQ(p->FrameDuration(), FrameHns);
  // The last frame of second 0 (0.96 s), then over the edge and back.
  ASSERT_TRUE(p.SeekAndWait(Hns(0.97)));
  ASSERT_EQ(SecondShownIn(p.LastFrame), 0);
  struct Step {
    int Steps;
    int Second;  // what the frame it lands on shows
  };
  for (const Step& s : {Step{1, 1}, Step{-1, 0}, Step{2, 1}, Step{-2, 0}}) {
    SCOPED_TRACE(s.Steps);
    const int seen = p.SeekDoneCount;
    ASSERT_TRUE(p->StepFrames(s.Steps));
    ASSERT_TRUE(p.WaitSeekDone(seen));
    EXPECT_EQ(SecondShownIn(p.LastFrame), s.Second);
    EXPECT_EQ(p->State(), TPlayerState::Paused);
  }
  // Never before the start.
  ASSERT_TRUE(p.SeekAndWait(0));
  const int seen = p.SeekDoneCount;
  ASSERT_TRUE(p->StepFrames(-3));
  ASSERT_TRUE(p.WaitSeekDone(seen));
  EXPECT_EQ(p->Position(), 0u);
  // Playing, a step is not taken.
  p->StartPause();
  ASSERT_TRUE(WaitUntil([&] { return p->State() == TPlayerState::Started; }));
  EXPECT_FALSE(p->StepFrames(1));
}

TEST(PlayerTracks, SoundTracksAreListedWithTheirLanguageAndChosen) {
  struct Row {
    const char* Fixture;
    QStringList Tracks;
    int Heard;
  };
  const Row rows[] = {
      {"two-audio.mkv", {QStringLiteral("Track 1 (en)"), QStringLiteral("Track 2 (ja)")}, 0},
      {"colors.mp4", {QStringLiteral("Track 1")}, 0},
      {"colors-video.mp4", {}, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Fixture);
    TRecordingPlayer p;
    ASSERT_TRUE(p.OpenAndWait(r.Fixture));
    EXPECT_EQ(p->AudioTracks(), r.Tracks);
    EXPECT_EQ(p->AudioTrack(), r.Heard);
    EXPECT_FALSE(p->SetAudioTrack(int(r.Tracks.size())));
  }
  TRecordingPlayer p;
  ASSERT_TRUE(p.OpenAndWait("two-audio.mkv"));
  ASSERT_TRUE(p->SetAudioTrack(1));
  EXPECT_EQ(p->AudioTrack(), 1);
  // Still playable after the switch.
  const int frames = p.FrameCount;
  p->StartPause();
  EXPECT_TRUE(WaitUntil([&] { return p.FrameCount > frames + 5; }));
}
