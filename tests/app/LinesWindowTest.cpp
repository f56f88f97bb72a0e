// The lines panel, the match count and the keys in the real window, with the
// real player on the colour clip.
#include "app/uFrmMain.h"
#include "app/uKeySheet.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "app/uSrtPanel.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtn.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

namespace {

// Each test gets a fresh window on the clip with its subtitles beside it, plain-text search and
// the lines panel on; both settings are globals, so they are set before the window is made and put
// back after it is gone.
class LinesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isRegEx = false;
    isLinesPanel = true;
    const QString video = FDir.AddClip(QStringLiteral("a.mp4"));
    FDir.AddFile(QStringLiteral("a.srt"), ClipSrt);
    W = std::make_unique<TWindow>();
    W->Form().show();
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    // The panel and the match count are found by object name once the video and its a.srt are
    // open.
    ASSERT_TRUE(OpenAndWait(*W, video));
    Lines = W->Part<TLinesPanel>("LinesPanel");
    Count = W->Part<QLabel>("lbMatches");
  }
  void TearDown() override {
    W.reset();
    isRegEx = false;
    isLinesPanel = false;
  }

  // A key as the user presses it on whatever holds the focus.
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    // With no widget focused, the form itself takes the key.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &W->Form();
    QTest::keyClick(target, Qt::Key(AKey), AModifiers);
  }
  bool WaitAt(double ASeconds) { return WaitForPosition(*W, ASeconds); }

  TClipDir FDir;
  std::unique_ptr<TWindow> W;
  TLinesPanel* Lines = nullptr;
  QLabel* Count = nullptr;
};

TEST_F(LinesWindowTest, TypingNarrowsTheListAndCountsWithoutSeeking) {
  ASSERT_TRUE(Lines->isVisible());
  EXPECT_EQ(Lines->Model()->rowCount(), 5);
  W->EdSrt->setFocus();
  // Letters typed anywhere else are the window's keys (A loops, P pauses).
  ASSERT_TRUE(WaitUntil([&] { return W->EdSrt->hasFocus(); }));
  // Where the open left the player: the start, or later on a loaded machine,
  // since opening plays until the first frame is there.
  const uint64_t opened = W->Time;
  // With the focus in the box, "APP" matches three of the five lines; "0 / 3" means none has been
  // visited yet.
  QTest::keyClicks(W->EdSrt, QStringLiteral("APP"));
  EXPECT_EQ(Lines->Model()->rowCount(), 3);
  EXPECT_EQ(Count->text(), "0 / 3");
  // Gives any seek the typing might have started time to move the position before it is compared.
  Pump(400);
  EXPECT_EQ(W->Time, opened) << "typing must not seek";

  // F3 in the box visits the first match, then the next; Shift+F3 wraps back.
  Key(Qt::Key_F3);
  EXPECT_TRUE(WaitAt(1));
  EXPECT_EQ(Count->text(), "1 / 3");
  EXPECT_EQ(Lines->View()->currentIndex().data(TLinesModel::EntryRole).toInt(), 0);
  Key(Qt::Key_F3);
  EXPECT_TRUE(WaitAt(5));
  EXPECT_EQ(Count->text(), "2 / 3");
  // Back from the second match: first to the first, then around to the third, at 7 s.
  Key(Qt::Key_F3, Qt::ShiftModifier);
  Key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_TRUE(WaitAt(7));
  EXPECT_EQ(Count->text(), "3 / 3");

  QTest::keyClicks(W->EdSrt, QStringLiteral("x"));
  EXPECT_EQ(Lines->Model()->rowCount(), 0);
  EXPECT_EQ(Count->text(), "0 / 0");
  // clear() does not emit textEdited, which comes only from user edits, so it is emitted here to
  // take the same path as typing.
  W->EdSrt->clear();
  emit W->EdSrt->textEdited(QString());
  EXPECT_EQ(Lines->Model()->rowCount(), 5);
  EXPECT_TRUE(Count->text().isEmpty());
}

TEST_F(LinesWindowTest, ABadPatternIsShownInPlaceWhileTyping) {
  TBoxCatcher boxes;
  // The button flips the global isRegEx.
  QTest::mouseClick(W->BtSrtRegEx, Qt::LeftButton, {}, W->BtSrtRegEx->rect().center());
  ASSERT_TRUE(isRegEx);
  W->EdSrt->setFocus();
  // "(app" is an unbalanced pattern: the count label shows the error, and TBoxCatcher shows that
  // no message box opened.
  QTest::keyClicks(W->EdSrt, QStringLiteral("(app"));
  EXPECT_TRUE(Count->text().contains(QStringLiteral("offset"))) << Count->text().toStdString();
  EXPECT_TRUE(boxes.Texts().isEmpty());
  // Completed to "(app)le a", the pattern is valid again and matches one line.
  QTest::keyClicks(W->EdSrt, QStringLiteral(")le a"));
  EXPECT_EQ(Count->text(), "0 / 1");
  EXPECT_EQ(Lines->Model()->rowCount(), 1);
}

TEST_F(LinesWindowTest, AClickOnALineJumpsToItsStart) {
  QListView* view = Lines->View();
  const QModelIndex third = Lines->Model()->index(2);
  // The third row's line starts at 5 s.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
  EXPECT_TRUE(WaitAt(5));
  // The line being spoken is the one highlighted.
  EXPECT_TRUE(WaitUntil([&] { return Lines->Model()->CurrentEntry() == 2; }));
}

TEST_F(LinesWindowTest, KeysDriveThePlayer) {
  W->Image->setFocus();
  Key(Qt::Key_Space);
  EXPECT_TRUE(WaitUntil([&] { return W->isPlaying; }));
  Key(Qt::Key_Space);
  EXPECT_TRUE(WaitUntil([&] { return !W->isPlaying; }));

  // Ctrl+Right and Ctrl+Left go to exact line starts.
  const uint64_t from = W->Time;
  Key(Qt::Key_Right, Qt::ControlModifier);
  // Times are in 100 ns units, so 10000000 is 1 s; lines start at 1, 3, 5 and 7 s. Opened at, say,
  // 0.4 s, the next start is 1 s and the one after it 3 s.
  const double next = from < 10000000 ? 1 : from < 30000000 ? 3 : 5;
  EXPECT_TRUE(WaitAt(next));
  Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(WaitAt(next == 1 ? 3 : next + 2));
  Key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_TRUE(WaitAt(next));
  // Plain Right steps 3 s forward, not to a line.
  Key(Qt::Key_Right);
  EXPECT_TRUE(WaitAt(next + 3));

  const float volume = W->Volume;
  // Down lowers the volume by 0.05; the first M mutes, the second brings back that lowered level.
  Key(Qt::Key_Down);
  EXPECT_TRUE(WaitUntil([&] { return std::abs(W->Volume - (volume - 0.05f)) < 0.01f; }));
  Key(Qt::Key_M);
  EXPECT_TRUE(WaitUntil([&] { return W->Volume == 0; }));
  Key(Qt::Key_M);
  EXPECT_TRUE(WaitUntil([&] { return std::abs(W->Volume - (volume - 0.05f)) < 0.01f; }));

  // L hides the panel and clears its global setting too.
  Key(Qt::Key_L);
  EXPECT_FALSE(Lines->isVisible());
  EXPECT_FALSE(isLinesPanel);
  Key(Qt::Key_L);
  EXPECT_TRUE(Lines->isVisible());

  // Ctrl+C copies the subtitle strip's text.
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), W->lbSrt->text());
}

TEST_F(LinesWindowTest, TheSearchBoxKeepsItsKeysAndEscapeLeavesIt) {
  W->EdSrt->setText(QStringLiteral("apple"));
  W->Image->setFocus();
  // Ctrl+F moves the focus into the box with its whole text selected, so the next keys type over
  // it.
  Key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(W->EdSrt->hasFocus());
  EXPECT_EQ(W->EdSrt->selectedText(), "apple");
  // Space, L and Up are the box's here: " l" replaces the selection, and the panel and playback
  // stay as they were.
  Key(Qt::Key_Space);
  Key(Qt::Key_L);
  Key(Qt::Key_Up);
  EXPECT_EQ(W->EdSrt->text(), " l");  // typed over the selection
  EXPECT_TRUE(Lines->isVisible());
  Pump(300);
  EXPECT_FALSE(W->isPlaying);
  // Escape leaves the box; slash goes back into it.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(W->EdSrt->hasFocus());
  Key(Qt::Key_Slash);
  EXPECT_TRUE(W->EdSrt->hasFocus());
}

TEST_F(LinesWindowTest, FullScreenAndTheKeySheet) {
  W->Image->setFocus();
  Key(Qt::Key_F);
  EXPECT_TRUE(WaitUntil([&] { return W->Form().isFullScreen(); }));
  Key(Qt::Key_Escape);
  EXPECT_TRUE(WaitUntil([&] { return !W->Form().isFullScreen(); }));
  QTest::mouseDClick(W->Image, Qt::LeftButton, {}, W->Image->rect().center());
  EXPECT_TRUE(WaitUntil([&] { return W->Form().isFullScreen(); }));
  Key(Qt::Key_F);
  EXPECT_TRUE(WaitUntil([&] { return !W->Form().isFullScreen(); }));

  bool shown = false;
  // The key sheet is modal, so Key(F1) below does not return until the sheet is closed; this timer
  // runs inside its loop, checks the sheet and presses F1 on it.
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<TKeySheet*>(QApplication::activeModalWidget());
    shown = sheet != nullptr;
    if (sheet) QTest::keyClick(sheet, Qt::Key_F1);  // its own key closes it
  });
  Key(Qt::Key_F1);
  EXPECT_TRUE(shown);
}

TEST_F(LinesWindowTest, ButtonsNameTheirKeysAndTheEmptyWindowSaysWhatToDo) {
  // Each of these names its key in parentheses.
  for (const char* name : {"BtOpen", "BtSrtOpen", "BtSrtBack", "BtSrtNext", "BtSearch", "BtLines"})
    EXPECT_TRUE(W->Part<QWidget>(name)->toolTip().contains('(')) << name;
  for (QWidget* bt : W->Form().findChildren<TFMXBtn*>()) EXPECT_FALSE(bt->toolTip().isEmpty()) << qPrintable(bt->objectName());
  EXPECT_FALSE(W->Part<QLabel>("lbHint")->isVisible());
  // The tooltip shows the duration: the clip lasts ten to nineteen seconds.
  EXPECT_TRUE(W->lbTime->toolTip().startsWith("Duration 00:00:1")) << W->lbTime->toolTip().toStdString();
  // A second window with nothing opened shows the hint.
  TWindow empty;
  empty.Form().show();
  EXPECT_TRUE(empty.Part<QLabel>("lbHint")->isVisible());
}

}  // namespace
