// Lines to the deck from the real window: the key on the line on screen,
// the selected rows, every match; the deck read back.
#include "app/uFrmMain.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "app/uSrtPanel.h"
#include "player/uMediaDuration.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"
#include "tests/export/DeckRead.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QTest>

namespace {

class DeckWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isLinesPanel = true;
    DeckPath = FDir.Path(QStringLiteral("Cards.apkg"));
    DeckPaddingMs = 100;
    Video = FDir.AddClip(QStringLiteral("a.mp4"));
    FDir.AddFile(QStringLiteral("a.srt"), ClipSrt);
    W = std::make_unique<TWindow>();
    W->Form().show();
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    ASSERT_TRUE(OpenAndWait(*W, Video));
    ASSERT_TRUE(WaitUntil([&] { return HasSubtitles(*W); }));
    Lines = W->Part<TLinesPanel>("LinesPanel");
  }
  void TearDown() override {
    W.reset();
    isLinesPanel = false;
    DeckPath.clear();
    DeckPaddingMs = DefaultDeckPaddingMs;
  }
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    W->Image->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(AKey), AModifiers);
  }
  // The deck once it holds ACount notes (read each time it changes).
  TReadDeck DeckWith(size_t ACount) {
    TReadDeck deck;
    QDateTime seen;
    WaitUntil([&] {
      const QFileInfo info(DeckPath);
      if (!info.exists() || info.lastModified() == seen) return false;
      seen = info.lastModified();
      deck = ReadDeck(DeckPath);
      return deck.Notes.size() == ACount;
    }, 60000);
    return deck;
  }
  QStringList Sentences(const TReadDeck& ADeck) {
    QStringList texts;
    for (const TReadNote& note : ADeck.Notes) texts << note.Fields.value(0);
    texts.sort();
    return texts;
  }

  TClipDir FDir;
  QString Video;
  std::unique_ptr<TWindow> W;
  TLinesPanel* Lines = nullptr;
};

TEST_F(DeckWindowTest, TheKeyExportsTheLineOnScreenOnce) {
  // Into the second line, while the picture shows its second.
  ClickBarAt(*W, 3.4);
  ASSERT_TRUE(WaitForPosition(*W, 3.4));
  ASSERT_TRUE(WaitUntil([&] { return W->lbSrt->Entry() == 1 && SecondOnScreen(*W) == 3; }));
  Key(Qt::Key_E);
  TReadDeck deck = DeckWith(1);
  ASSERT_EQ(deck.Notes.size(), 1u);
  const TReadNote note = deck.Notes[0];
  EXPECT_EQ(note.Fields.value(0), QStringLiteral("Banana time<br>second line"));
  EXPECT_EQ(note.Fields.value(4), QStringLiteral("a.mp4 00:00:03"));
  // The picture is the frame that was on screen.
  const QString picture = note.Fields.value(3).section(u'"', 1, 1);
  QImage image;
  ASSERT_TRUE(image.loadFromData(deck.Files.value(picture), "JPG"));
  EXPECT_TRUE(CenterIsColor(image, FixtureColorAt(3)));
  EXPECT_LE(image.width(), 640);
  // Again: the same note, no second one.
  Key(Qt::Key_E);
  deck = DeckWith(1);
  QTest::qWait(500);
  deck = ReadDeck(DeckPath);
  ASSERT_EQ(deck.Notes.size(), 1u);
  EXPECT_EQ(deck.Notes[0].Id, note.Id);
}

TEST_F(DeckWindowTest, TheTranslationIsTheSecondSubtitlesLine) {
  // Times of their own: each pairs with the first line it overlaps most.
  FDir.AddFile(QStringLiteral("a.de.srt"), "1\n00:00:00,500 --> 00:00:02,900\nHallo\n\n"
                                           "2\n00:00:03,100 --> 00:00:04,500\nBananenzeit\n\n");
  // Opened again, so that the new file is among its subtitles.
  ASSERT_TRUE(OpenAndWait(*W, Video));
  ASSERT_TRUE(WaitUntil([&] { return HasSubtitles(*W) && !W->Form().isSubtitleReading(); }));
  ASSERT_TRUE(ChooseSecondSubtitles(*W, QStringLiteral("a.de.srt")));
  ClickBarAt(*W, 3.4);
  ASSERT_TRUE(WaitUntil([&] { return W->lbSrt->Entry() == 1; }));
  Key(Qt::Key_E);
  const TReadDeck deck = DeckWith(1);
  ASSERT_EQ(deck.Notes.size(), 1u);
  EXPECT_EQ(deck.Notes[0].Fields.value(0), QStringLiteral("Banana time<br>second line"));
  EXPECT_EQ(deck.Notes[0].Fields.value(1), QStringLiteral("Bananenzeit"));
}

TEST_F(DeckWindowTest, SelectedRowsAndAllMatches) {
  // Two rows picked in the panel: E exports those.
  QItemSelectionModel* selection = Lines->View()->selectionModel();
  selection->select(Lines->Model()->index(2), QItemSelectionModel::Select);
  selection->select(Lines->Model()->index(4), QItemSelectionModel::Select);
  Key(Qt::Key_E);
  TReadDeck deck = DeckWith(2);
  EXPECT_EQ(Sentences(deck), (QStringList{"An apple a day", "unique kiwi"}));
  // The deck is written before the export has ended: the next one waits for that.
  ASSERT_TRUE(WaitUntil([&] { return !W->Form().isExporting(); }, 60000));

  // Every match of a search: Shift+E.
  Search(*W, QStringLiteral("apple"));
  ASSERT_TRUE(WaitUntil([&] { return Lines->Model()->rowCount() == 3; }));
  Key(Qt::Key_E, Qt::ShiftModifier);
  deck = DeckWith(4);
  EXPECT_EQ(Sentences(deck), (QStringList{"An apple a day", "Cherry APPLE pie", "Hello apple", "unique kiwi"}));
  EXPECT_EQ(deck.Media.size(), 8);
}

}  // namespace

TEST_F(DeckWindowTest, ClipsOfTheSelectedRowsAndASupercutOfTheMatches) {
  QItemSelectionModel* selection = Lines->View()->selectionModel();
  selection->select(Lines->Model()->index(2), QItemSelectionModel::Select);
  selection->select(Lines->Model()->index(4), QItemSelectionModel::Select);
  const QDir dir(FDir.Path(QStringLiteral("clips")));
  ASSERT_TRUE(QDir().mkpath(dir.path()));
  W->Form().SaveClipsTo(dir.path());
  const QStringList mp4{QStringLiteral("*.mp4")};
  ASSERT_TRUE(WaitUntil([&] { return dir.entryList(mp4).size() == 2; }, 60000)) << dir.entryList().join(u' ').toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !W->Form().isExporting(); }, 60000));
  // Each as long as its line (0.9 s) and the padding on both sides.
  for (const QString& clip : dir.entryList(mp4)) {
    const std::optional<uint64_t> hns = MediaDuration(dir.filePath(clip));
    ASSERT_TRUE(hns.has_value()) << clip.toStdString();
    EXPECT_NEAR(double(*hns) / 1e4, 900 + 2 * 100, 80) << clip.toStdString();
  }

  // The three lines holding "apple", one after another.
  Search(*W, QStringLiteral("apple"));
  const QString supercut = FDir.Path(QStringLiteral("apples.mp4"));
  W->Form().SaveSupercutAs(supercut);
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(supercut); }, 60000));
  const std::optional<uint64_t> hns = MediaDuration(supercut);
  ASSERT_TRUE(hns.has_value());
  EXPECT_NEAR(double(*hns) / 1e4, 3 * (900 + 2 * 100), 3 * 80);
}
