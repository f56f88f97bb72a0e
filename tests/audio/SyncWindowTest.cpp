// The window's fit to the speech: Ctrl+Shift+G on a video whose subtitles
// come 3.2 s late, the lines, the jumps and the status after it, Escape,
// the reset to the times as read, music, and "Save subtitles as...".
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "app/uFrmMain.h"
#include "subtitles/uQuennelUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"

namespace {

class SyncWindow : public ::testing::Test {
 protected:
  // Opens the fixture AVideo with the fixture subtitles ASrt beside it.
  void Open(const char* AVideo, const char* ASrt) {
    QFile srt(FixturePath(ASrt));
    ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
    Dir.AddFile("clip.srt", srt.readAll());
    Dir.AddClip("clip.mp4", AVideo);
    Start(true);
  }
  // A window (a first start forgets the videos opened before) with clip.mp4 open.
  void Start(bool AisFirstStart) {
    W = std::make_unique<TWindow>(QStringList{}, AisFirstStart);
    W->Form().show();
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    ASSERT_TRUE(OpenAndWait(*W, Dir.Path("clip.mp4")));
    ASSERT_TRUE(WaitUntil([&] { return HasSubtitles(*W); }));
    W->Image->setFocus();
    Status = W->Part<QLabel>("lbLibrary");
    Rehear = W->Part<QLabel>("lbRehear");
  }
  void TearDown() override { W.reset(); }

  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &W->Form();
    QTest::keyClick(target, static_cast<Qt::Key>(AKey), AModifiers);
  }
  void Fit() { Key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier); }
  bool StatusSays(const QString& AText, int ATimeoutMs = 60000) {
    return WaitUntil([&] { return Status->isVisible() && Status->toolTip().contains(AText); }, ATimeoutMs);
  }
  // Where a search for AWord jumps to, in seconds.
  bool JumpsTo(const QString& AWord, double ASeconds) {
    Search(*W, AWord);
    const bool isThere = WaitForPosition(*W, ASeconds, 200);
    W->EdSrt->clear();
    W->Image->setFocus();
    return isThere;
  }
  // Picks the subtitle menu's item AName.
  void PickFromSubtitleMenu(const char* AName) {
    QTimer::singleShot(50, [AName] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      QAction* action = menu->findChild<QAction*>(QString::fromLatin1(AName));
      ASSERT_NE(action, nullptr) << AName;
      ASSERT_TRUE(action->isEnabled()) << AName;
      menu->close();
      action->trigger();
    });
    // The button's menu is its context menu (a right-click).
    emit W->BtSrtOpen->customContextMenuRequested(QPoint(1, 1));
  }

  TClipDir Dir;
  std::unique_ptr<TWindow> W;
  QLabel* Status = nullptr;
  QLabel* Rehear = nullptr;
};

}  // namespace

// speech.mp4 says "Good morning, and welcome to the harbour." at 9.0 s and
// "The library opens late on Thursdays." at 56.1 s; the late copy shows them 3.2 s later.
TEST_F(SyncWindow, FitsTheLinesToTheSpeechRemembersItAndTheResetUndoesIt) {
  Open("speech.mp4", "speech-late.srt");
  ASSERT_TRUE(JumpsTo(QStringLiteral("harbour"), 12.2));
  Fit();
  ASSERT_TRUE(StatusSays(QStringLiteral("Subtitles moved \u22123.")));
  EXPECT_TRUE(Rehear->text().contains(QStringLiteral("Subtitles fitted"))) << Rehear->text().toStdString();
  EXPECT_TRUE(JumpsTo(QStringLiteral("harbour"), 9.0));
  EXPECT_TRUE(JumpsTo(QStringLiteral("Thursdays"), 56.1));
  // The offset keys move the fitted times.
  Key(Qt::Key_H);
  EXPECT_TRUE(JumpsTo(QStringLiteral("harbour"), 9.1));
  // The next start finds the video fitted, the offset on top.
  W.reset();
  Start(false);
  EXPECT_TRUE(WaitUntil([&] { return Rehear->text().contains(QStringLiteral("Subtitles fitted")); }))
      << Rehear->text().toStdString();
  EXPECT_TRUE(JumpsTo(QStringLiteral("harbour"), 9.1));
  EXPECT_TRUE(JumpsTo(QStringLiteral("Thursdays"), 56.2));
  Key(Qt::Key_Backspace, Qt::ShiftModifier);
  EXPECT_FALSE(Rehear->isVisible() && Rehear->text().contains(QStringLiteral("Subtitles"))) << Rehear->text().toStdString();
  EXPECT_TRUE(JumpsTo(QStringLiteral("harbour"), 12.2));
}

TEST_F(SyncWindow, EscapeOrASecondPressStopsTheFit) {
  Open("speech.mp4", "speech-late.srt");
  for (const bool isEscape : {true, false}) {
    Fit();
    ASSERT_TRUE(StatusSays(QStringLiteral("Fitting the subtitles"), 5000));
    if (isEscape)
      Key(Qt::Key_Escape);
    else
      Fit();
    EXPECT_TRUE(StatusSays(QStringLiteral("cancelled"), 5000)) << isEscape;
    // Nothing comes of it later.
    QTest::qWait(300);
    EXPECT_FALSE(Rehear->isVisible() && Rehear->text().contains(QStringLiteral("fitted")));
    EXPECT_TRUE(JumpsTo(QStringLiteral("harbour"), 12.2));
  }
}

TEST_F(SyncWindow, MusicLeavesTheLinesAsTheyWere) {
  Open("music.mp4", "speech.srt");
  Fit();
  ASSERT_TRUE(StatusSays(QStringLiteral("no speech found")));
  EXPECT_TRUE(Status->toolTip().contains(QStringLiteral("the lines are unchanged")));
  EXPECT_TRUE(JumpsTo(QStringLiteral("harbour"), 9.0));
}

TEST_F(SyncWindow, SavesTheFittedSubtitlesWhereTheUserSays) {
  Open("speech.mp4", "speech-late.srt");
  PickFromSubtitleMenu("FitSubtitlesAction");
  ASSERT_TRUE(StatusSays(QStringLiteral("Subtitles moved")));
  const QString target = Dir.Path("fitted.srt");
  // The dialog offers a name beside the video; the user types another.
  QString offered;
  QTimer::singleShot(100, [&] {
    auto* dialog = W->Form().findChild<QFileDialog*>(QStringLiteral("SaveSrtDialog"));
    ASSERT_NE(dialog, nullptr);
    offered = dialog->selectedFiles().value(0);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(target);  // typed over the name offered
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  PickFromSubtitleMenu("SaveSubtitlesAction");
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(target); }));
  EXPECT_EQ(offered, Dir.Path("clip.fitted.srt"));
  TSrtLists saved, truth;
  LoadSrtFile(saved, target);
  LoadSrtFile(truth, FixturePath("speech.srt"));
  ASSERT_EQ(saved.size(), truth.size());
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_NEAR(double(saved[i].Time0), double(truth[i].Time0), 150) << i;
  // The file it came from is as it was.
  TSrtLists original, late;
  LoadSrtFile(original, Dir.Path("clip.srt"));
  LoadSrtFile(late, FixturePath("speech-late.srt"));
  ASSERT_EQ(original.size(), late.size());
  EXPECT_EQ(original.front().Time0, late.front().Time0);
}
