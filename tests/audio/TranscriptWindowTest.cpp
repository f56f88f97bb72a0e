// Transcripts in the real window: a video without subtitles opens, its
// speech becomes the panel's lines, searched like subtitles and marked as
// automatic; the subtitle menu offers the transcript, or the package that
// makes it possible.
#include "app/uFrmMain.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "audio/uTranscriptCache.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/audio/TranscriptTestUtil.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

class TranscriptWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { isLinesPanel = true; }
  void TearDown() override {
    W.reset();
    isLinesPanel = false;
    qunsetenv("QUENNEL_SPEECH_MODEL");
  }

  void Open(const QString& AVideo) {
    W = std::make_unique<TWindow>();
    W->Form().show();
    ASSERT_TRUE(OpenAndWait(*W, AVideo));
    Lines = W->Part<TLinesPanel>("LinesPanel");
  }

  // The texts of the subtitle button's menu, which is closed again.
  QStringList MenuTexts() {
    QStringList texts;
    QTimer::singleShot(0, [&] {
      WaitUntil([] { return QApplication::activePopupWidget() != nullptr; });
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions())
          if (!action->isSeparator()) texts << action->text() + (action->isEnabled() ? "" : " (off)");
        menu->close();
      }
    });
    emit W->BtSrtOpen->customContextMenuRequested(QPoint(1, 1));
    return texts;
  }

  TPrivateCache FCache;
  TClipDir FDir;
  std::unique_ptr<TWindow> W;
  TLinesPanel* Lines = nullptr;
};

TEST_F(TranscriptWindowTest, TheSpeechBecomesLinesThatAreSearchedAndMarked) {
  REQUIRE_SPEECH_MODEL();
  const QString video = FDir.AddClip(QStringLiteral("read.mkv"), QStringLiteral("read-speech.mkv"));
  Open(video);
  // Transcribed in the background; the panel says so meanwhile.
  ASSERT_TRUE(WaitUntil([&] { return Lines->Model()->rowCount() > 0; }, 300000));
  EXPECT_GE(Lines->Model()->rowCount(), 5);
  auto* mark = W->Part<QLabel>("TranscriptMark");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->isVisible());
  EXPECT_EQ(mark->text(), QString::fromLatin1(TranscriptLabel));
  EXPECT_TRUE(QFileInfo(TranscriptCachePath(video)).isFile());

  // Searched as subtitles are: the list narrows and the count says how many.
  W->EdSrt->setFocus();
  QTest::keyClicks(W->EdSrt, QStringLiteral("amiable"));
  EXPECT_EQ(Lines->Model()->rowCount(), 2);
  EXPECT_EQ(W->Part<QLabel>("lbMatches")->text(), QStringLiteral("0 / 2"));

  const QStringList menu = MenuTexts();
  EXPECT_TRUE(menu.contains(QString::fromLatin1(TranscriptLabel))) << menu.join(u'|').toStdString();

  // Opened again, the video's transcript comes from the cache at once.
  W.reset();
  Open(video);
  ASSERT_TRUE(WaitUntil([&] { return Lines->Model()->rowCount() > 0; }, 30000));
}

TEST_F(TranscriptWindowTest, EscapeStopsTheTranscriptionAndLeavesNoCache) {
  REQUIRE_SPEECH_MODEL();
  const QString video = FDir.AddClip(QStringLiteral("read.mkv"), QStringLiteral("read-speech.mkv"));
  Open(video);
  ASSERT_TRUE(WaitUntil([&] { return Lines->EmptyText().startsWith(QStringLiteral("Transcribing")); }))
      << Lines->EmptyText().toStdString();
  EXPECT_EQ(MenuTexts().filter(QStringLiteral("Cancel the transcription")).size(), 1);
  W->Form().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
  W->Image->setFocus();
  QTest::keyClick(W->Image, Qt::Key_Escape);
  EXPECT_FALSE(Lines->EmptyText().startsWith(QStringLiteral("Transcribing"))) << Lines->EmptyText().toStdString();
  Pump(1000);
  EXPECT_EQ(Lines->Model()->rowCount(), 0);
  EXPECT_FALSE(QFileInfo(TranscriptCachePath(video)).exists());
}

TEST_F(TranscriptWindowTest, WithoutTheModelTheMenuNamesThePackage) {
  qputenv("QUENNEL_SPEECH_MODEL", "/nonexistent");
  const QString video = FDir.AddClip(QStringLiteral("read.mkv"), QStringLiteral("read-speech.mkv"));
  Open(video);
  Pump(500);
  EXPECT_EQ(Lines->Model()->rowCount(), 0);
  EXPECT_TRUE(Lines->EmptyText().startsWith(QStringLiteral("This video has no subtitles"))) << Lines->EmptyText().toStdString();
  const QStringList menu = MenuTexts();
  EXPECT_TRUE(menu.contains(QStringLiteral("Install pocketsphinx-en-us to transcribe (off)"))) << menu.join(u'|').toStdString();
  EXPECT_FALSE(QDir(FCache.Path() + QStringLiteral("/quennel/transcripts")).exists());
}

}  // namespace
