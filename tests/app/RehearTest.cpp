// The window's side of hearing a line again: the keys and buttons, the speed
// steps and the subtitle timing, on the spoken demo clip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/uFrmMain.h"
#include "app/uKeySheet.h"
#include "subtitles/uSrtLookup.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"

namespace {

class Rehear : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile srt(FixturePath("demo.srt"));
    ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
    // The sibling subtitles come with the video.
    Dir.AddFile("demo.srt", srt.readAll());
    LoadSrtFile(Loaded, Dir.Path("demo.srt"));
    ASSERT_GE(Loaded.size(), 6u);
    W = std::make_unique<TWindow>();
    W->Form().show();
    // Window shortcuts need the window to be the active one.
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    ASSERT_TRUE(OpenAndWait(*W, Dir.AddClip("demo.mp4", "demo.mp4")));
    W->Image->setFocus();
    lbRehear = W->Part<QLabel>("lbRehear");
  }
  void TearDown() override { W.reset(); }

  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &W->Form();
    QTest::keyClick(target, static_cast<Qt::Key>(AKey), AModifiers);
  }
  // Searches AWord and waits for the jump to settle; answers the position (ms).
  uint64_t JumpTo(const QString& AWord) {
    const int reports = W->Reports;
    Search(*W, AWord);
    WaitUntil([&] { return W->Reports > reports + 2 && !W->isPlaying; });
    return W->Time / HnsPerMs;
  }

  TClipDir Dir;
  TSrtLists Loaded;
  std::unique_ptr<TWindow> W;
  QLabel* lbRehear = nullptr;
};

}  // namespace

TEST(RehearSteps, SpeedStepsStopAtTheEnds) {
  const struct {
    float From;
    int Direction;
    float To;
  } cases[] = {{1.0f, 1, 1.1f},  {1.1f, 1, 1.25f}, {1.75f, 1, 2.0f}, {2.0f, 1, 2.0f}, {1.0f, -1, 0.9f},
               {0.6f, -1, 0.5f}, {0.5f, -1, 0.5f}, {1.25f, -1, 1.1f}, {0.7f, 0, 1.0f}, {1.3f, -1, 1.25f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(NextSpeed(c.From, c.Direction), c.To) << c.From << " " << c.Direction;
}

// Every time moves by the offset, none below 0, and the index built from the
// shifted lines finds each line exactly that much later.
TEST(RehearSteps, ShiftedLinesMoveByExactlyTheOffset) {
  const TSrtLists lines = {{300, 700, "c\r\n"}, {1000, 2500, "a\r\n"}, {2600, 4000, "b\r\n"}};
  for (const int64_t offset : {300, -100, -500, 1234}) {
    SCOPED_TRACE(offset);
    const TSrtLists shifted = ShiftedSrtLists(lines, offset);
    const TSrtIndex index = MakeSrtIndex(shifted);
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(int64_t(shifted[i].Time0), int64_t(lines[i].Time0) + offset);
      EXPECT_EQ(int64_t(shifted[i].Time1), int64_t(lines[i].Time1) + offset);
      EXPECT_EQ(FindSrtEntry(MsToHns(shifted[i].Time0), index, shifted), i);
      EXPECT_NE(FindSrtEntry(MsToHns(shifted[i].Time0 - 1), index, shifted), i);
    }
    EXPECT_EQ(shifted[0].Time0, uint64_t(std::max<int64_t>(0, 300 + offset)));
    EXPECT_EQ(shifted[0].SubStr, lines[0].SubStr);
  }
}

TEST_F(Rehear, KeysToggleLoopAndAutoPauseAndStepTheSpeed) {
  auto* loop = W->Part<TFMXBtn>("BtLoop");
  auto* autoPause = W->Part<TFMXBtn>("BtAutoPause");
  Key(Qt::Key_A);
  EXPECT_TRUE(loop->GetAccent());
  Key(Qt::Key_P);
  EXPECT_TRUE(autoPause->GetAccent());
  Key(Qt::Key_A);
  Key(Qt::Key_P);
  EXPECT_FALSE(loop->GetAccent());
  EXPECT_FALSE(autoPause->GetAccent());
  QTest::mouseClick(loop, Qt::LeftButton);
  EXPECT_TRUE(loop->GetAccent());

  EXPECT_TRUE(lbRehear->isHidden());
  Key(Qt::Key_BracketLeft);
  Key(Qt::Key_BracketLeft);
  EXPECT_FALSE(lbRehear->isHidden());
  EXPECT_EQ(lbRehear->text(), QStringLiteral("0.8\u00D7"));
  for (int i = 0; i < 12; ++i) Key(Qt::Key_BracketRight);
  EXPECT_EQ(lbRehear->text(), QStringLiteral("2\u00D7"));
  Key(Qt::Key_Backspace);
  EXPECT_TRUE(lbRehear->isHidden());

  // The search box keeps the letters it types.
  W->EdSrt->setFocus();
  Key(Qt::Key_P);
  Key(Qt::Key_BracketLeft);
  EXPECT_EQ(W->EdSrt->text(), QStringLiteral("p["));
  EXPECT_FALSE(autoPause->GetAccent());
  EXPECT_TRUE(lbRehear->isHidden());
}

// The keys come from the program's key table: the sheet lists them and the
// buttons name them.
TEST_F(Rehear, TheKeySheetAndTheButtonsNameTheKeys) {
  TKeySheet sheet(&W->Form());
  QStringList shown;
  for (const QLabel* l : sheet.findChildren<QLabel*>()) shown << l->text();
  for (const char* keys : {"R", "A", "P", "[", "]", "Backspace", "G", "H", "Ctrl+G"})
    EXPECT_TRUE(shown.contains(QString::fromLatin1(keys))) << keys;
  const struct {
    const char* Button;
    const char* Key;
  } buttons[] = {{"BtReplay", "(R)"}, {"BtLoop", "(A)"}, {"BtAutoPause", "(P)"}};
  for (const auto& b : buttons)
    EXPECT_TRUE(W->Part<TFMXBtn>(b.Button)->toolTip().endsWith(QString::fromLatin1(b.Key))) << b.Button;
  EXPECT_TRUE(lbRehear->toolTip().contains(QStringLiteral("Ctrl+G")));
}

TEST_F(Rehear, TheOffsetMovesThePanelAndTheJumps) {
  // "fox" is said in line 4 only.
  const uint64_t plain = JumpTo(QStringLiteral("fox"));
  EXPECT_GE(plain, Loaded[4].Time0);
  EXPECT_EQ(W->lbSrt->Entry(), 4);
  // 0.3 s later: three steps later, one earlier, one later.
  W->Image->setFocus();
  for (int key : {Qt::Key_H, Qt::Key_H, Qt::Key_H, Qt::Key_G, Qt::Key_H}) Key(key);
  EXPECT_EQ(lbRehear->text(), QStringLiteral("Subtitles +0.3 s"));
  W->Image->setFocus();
  Key(Qt::Key_BracketLeft);
  EXPECT_EQ(lbRehear->text(), QStringLiteral("0.9\u00D7  Subtitles +0.3 s"));
  Key(Qt::Key_Backspace);
  const uint64_t later = JumpTo(QStringLiteral("fox"));
  EXPECT_GE(later, Loaded[4].Time0 + 300);
  // A paused seek may stop a little past its target on a busy machine.
  EXPECT_LT(later, Loaded[4].Time0 + 300 + (SlowFactor > 1 ? 5000 : PausedSeekOvershootMs));
  EXPECT_EQ(W->lbSrt->Entry(), 4);

  // Another file brings its own timing; the file on disk was never changed.
  EXPECT_TRUE(DropFile(W->lbSrt, Dir.Path("demo.srt")));
  EXPECT_TRUE(lbRehear->isHidden());
  TSrtLists again;
  LoadSrtFile(again, Dir.Path("demo.srt"));
  ASSERT_EQ(again.size(), Loaded.size());
  for (size_t i = 0; i < Loaded.size(); ++i) EXPECT_EQ(again[i].Time0, Loaded[i].Time0);
}

TEST_F(Rehear, AligningPutsTheLastStartedLineAtThePosition) {
  const uint64_t at = JumpTo(QStringLiteral("lighthouse stands")) ;
  ASSERT_GE(at, Loaded[3].Time0);
  // Move on a little, paused, inside line 3.
  ClickBarAt(*W, (Loaded[3].Time0 + 700) / 1000.0);
  ASSERT_TRUE(WaitForPosition(*W, (Loaded[3].Time0 + 700) / 1000.0, 200));
  ASSERT_TRUE(WaitUntil([&] { return !W->isPlaying; }));
  QTest::qWait(150);
  const uint64_t now = W->Time / HnsPerMs;
  W->Image->setFocus();
  Key(Qt::Key_G, Qt::ControlModifier);
  const int64_t offset = int64_t(now) - int64_t(Loaded[3].Time0);
  EXPECT_EQ(lbRehear->text(), QStringLiteral("Subtitles +") + QString::number(offset / 1000.0, 'f', offset % 100 ? 3 : 1) +
                                  QStringLiteral(" s"));
}

TEST_F(Rehear, ReplayButtonPlaysTheLineFromItsStart) {
  ClickBarAt(*W, (Loaded[1].Time0 + 1200) / 1000.0);
  ASSERT_TRUE(WaitForPosition(*W, (Loaded[1].Time0 + 1200) / 1000.0, 200));
  QTest::mouseClick(W->Part<TFMXBtn>("BtReplay"), Qt::LeftButton);
  // Playing again from the line's start: back before where it stood.
  ASSERT_TRUE(WaitUntil([&] {
    return W->isPlaying && W->Time >= MsToHns(Loaded[1].Time0) && W->Time < MsToHns(Loaded[1].Time0 + 1000);
  }));
}
