// Searching the subtitles and stepping through the matches, with the real
// player showing the frame of each match.
#include "app/uFrmMain.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBtn.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isRegEx = false;
    const QString video = FDir.AddClip(QStringLiteral("a.mp4"));
    FDir.AddFile(QStringLiteral("a.srt"), ClipSrt);
    W = std::make_unique<TWindow>();
    W->Form().show();
    ASSERT_TRUE(OpenAndWait(*W, video));
  }
  void TearDown() override {
    W.reset();
    isRegEx = false;
  }

  // Waits until the player stands at ASeconds and shows its frame and line.
  void ExpectAt(int ASeconds) {
    EXPECT_TRUE(WaitForPosition(*W, ASeconds)) << "want " << ASeconds << " s, at " << W->Time;
    EXPECT_TRUE(WaitForSecondOnScreen(*W, ASeconds))
        << "want " << ASeconds << " s, shows " << SecondOnScreen(*W);
  }

  void Type(const QString& AText) {
    W->EdSrt->setFocus();
    W->EdSrt->clear();
    QTest::keyClicks(W->EdSrt, AText);
    QTest::keyClick(W->EdSrt, Qt::Key_Return);
  }

  TClipDir FDir;
  std::unique_ptr<TWindow> W;
};

}  // namespace

TEST_F(SearchTest, EnterJumpsToTheFirstMatchAndNextBackWrap) {
  Type(QStringLiteral("apple"));
  ASSERT_EQ(SrtMatches, (std::vector<int32_t>{0, 2, 3}));
  ExpectAt(1);
  // The panel shows the entry, unless the seek played on past its end before pausing.
  if (W->Time < 19000000) {
    EXPECT_TRUE(WaitUntil([&] { return W->lbSrt->text() == QStringLiteral("Hello apple\r\n"); }));
  }
  EXPECT_TRUE(WaitUntil([&] { return !W->isPlaying; }));  // a seek while paused stays paused

  const int order[] = {5, 7, 1};
  for (int second : order) {
    QTest::mouseClick(W->BtSrtNext, Qt::LeftButton);
    ExpectAt(second);
  }
  QTest::mouseClick(W->BtSrtBack, Qt::LeftButton);  // back from the first: the last
  ExpectAt(7);
  EXPECT_EQ(SrtMatchIndex, 2);
  if (W->Time < 79000000) {
    EXPECT_TRUE(WaitUntil([&] { return W->lbSrt->text() == QStringLiteral("Cherry APPLE pie\r\n"); }));
  }
}

TEST_F(SearchTest, OneMatchMakesBackAndNextDoNothing) {
  Type(QStringLiteral("KIWI"));
  ASSERT_EQ(SrtMatches.size(), 1u);
  ExpectAt(8);
  QTest::mouseClick(W->BtSrtNext, Qt::LeftButton);
  QTest::mouseClick(W->BtSrtBack, Qt::LeftButton);
  Pump(300);
  EXPECT_EQ(SrtMatchIndex, 0);
  ExpectAt(8);
}

TEST_F(SearchTest, NoMatchOrEmptyTextDoesNotSeek) {
  Type(QStringLiteral("banana"));
  ExpectAt(3);
  for (const QString& text : {QStringLiteral("durian"), QString()}) {
    W->EdSrt->setText(text);
    QTest::mouseClick(W->BtSearch, Qt::LeftButton);
    EXPECT_TRUE(SrtMatches.empty());
    Pump(300);
    ExpectAt(3);
  }
}

TEST_F(SearchTest, RegExToggleChangesHowTheTextIsRead) {
  W->EdSrt->setText(QStringLiteral("ap+le|kiwi"));
  QTest::mouseClick(W->BtSearch, Qt::LeftButton);
  EXPECT_TRUE(SrtMatches.empty());  // plain: no such text
  QTest::mouseClick(W->BtSrtRegEx, Qt::LeftButton);
  QTest::mouseClick(W->BtSearch, Qt::LeftButton);
  EXPECT_EQ(SrtMatches, (std::vector<int32_t>{0, 2, 3, 4}));
  ExpectAt(1);
}

TEST_F(SearchTest, InvalidPatternShowsItsMessageAndDoesNotSeek) {
  Type(QStringLiteral("banana"));
  ExpectAt(3);
  QTest::mouseClick(W->BtSrtRegEx, Qt::LeftButton);
  TBoxCatcher boxes;
  Type(QStringLiteral("(apple"));
  ASSERT_EQ(boxes.Texts().size(), 1);
  EXPECT_TRUE(boxes.Texts().front().contains(QStringLiteral("missing closing parenthesis")))
      << boxes.Texts().front().toStdString();
  EXPECT_TRUE(SrtMatches.empty());
  Pump(300);
  ExpectAt(3);
}

// Enter searches when it goes down in the box, once however long it is held;
// its release alone (after a press that closed a dialog) starts nothing.
TEST_F(SearchTest, EnterSearchesOnItsPressOnly) {
  W->EdSrt->setFocus();
  W->EdSrt->setText(QStringLiteral("banana"));
  QTest::keyRelease(W->EdSrt, Qt::Key_Return);
  QTest::keyRelease(W->EdSrt, Qt::Key_Enter);
  EXPECT_TRUE(SrtMatches.empty());

  QTest::keyPress(W->EdSrt, Qt::Key_Enter);  // the keypad's Enter
  EXPECT_EQ(SrtMatches.size(), 1u);
  ExpectAt(3);
  SrtMatches.clear();
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(W->EdSrt, &repeat);
  EXPECT_TRUE(SrtMatches.empty());
  QTest::keyRelease(W->EdSrt, Qt::Key_Enter);
  EXPECT_TRUE(SrtMatches.empty());
}

// Enter on the error box of a bad pattern closes it on its press; the release
// then reaches the search box and must not open the box again.
TEST_F(SearchTest, EnterThatClosesTheErrorBoxDoesNotSearchAgain) {
  QTest::mouseClick(W->BtSrtRegEx, Qt::LeftButton);
  W->EdSrt->setFocus();
  W->EdSrt->setText(QStringLiteral("(apple"));
  int boxes = 0;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    ++boxes;
    QTest::keyPress(box, Qt::Key_Return);  // the press closes it ...
    if (box->isVisible()) box->reject();   // (never left open, whatever happens)
  });
  closer.start();
  QTest::keyPress(W->EdSrt, Qt::Key_Return);
  EXPECT_EQ(boxes, 1);
  QTest::keyRelease(W->EdSrt, Qt::Key_Return);  // ... the release lands here
  Pump(200);
  EXPECT_EQ(boxes, 1);
}

TEST_F(SearchTest, MatchFramesAreMadeAheadAndShownTheMomentNextIsPressed) {
  Type(QStringLiteral("apple"));
  ExpectAt(1);
  // Once the frames of the matches are made (in the background, soon after
  // the search), a press on next shows the match's frame before its seek runs.
  const int order[] = {5, 7, 1};
  bool isInstant = false;
  QDeadlineTimer deadline(20000 * SlowFactor);
  for (int i = 0; !isInstant && !deadline.hasExpired(); ++i) {
    const int second = order[i % 3];
    QTest::mouseClick(W->BtSrtNext, Qt::LeftButton);
    isInstant = SecondOnScreen(*W) == second;
    ExpectAt(second);
  }
  EXPECT_TRUE(isInstant);
}

// The count says the match playback stands in, F3 goes on from it, and a
// second Escape out of the box clears the filter.
TEST_F(SearchTest, TheCountFollowsPlaybackAndEscapeTwiceClears) {
  auto* count = W->Part<QLabel>("lbMatches");
  W->Form().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
  ClickBarAt(*W, 5.5);  // in "An apple a day", the second match
  ASSERT_TRUE(WaitUntil([&] { return W->lbSrt->text().startsWith(QStringLiteral("An apple")); }));
  W->EdSrt->setFocus();
  QTest::keyClicks(W->EdSrt, QStringLiteral("apple"));
  EXPECT_EQ(count->text(), QStringLiteral("2 / 3"));
  QTest::keyClick(W->EdSrt, Qt::Key_F3);
  ExpectAt(7);
  EXPECT_EQ(count->text(), QStringLiteral("3 / 3"));

  QTest::keyClick(W->EdSrt, Qt::Key_Escape);
  EXPECT_FALSE(W->EdSrt->hasFocus());
  EXPECT_EQ(W->EdSrt->text(), QStringLiteral("apple"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(W->EdSrt->text(), QString());
  EXPECT_TRUE(SrtMatches.empty());
  EXPECT_EQ(count->text(), QString());
}

// A pattern error fits the count's place: its start, and all of it in the tooltip.
TEST_F(SearchTest, APatternErrorIsShortenedNotCut) {
  isRegEx = true;
  auto* count = W->Part<QLabel>("lbMatches");
  W->EdSrt->setFocus();
  QTest::keyClicks(W->EdSrt, QStringLiteral("(apple[a-"));
  ASSERT_FALSE(count->toolTip().isEmpty());
  EXPECT_LE(count->fontMetrics().horizontalAdvance(count->text()), count->maximumWidth());
  EXPECT_TRUE(count->toolTip().startsWith(count->text().chopped(1))) << count->text().toStdString();
  EXPECT_EQ(count->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}
