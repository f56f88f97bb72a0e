// Second subtitles in the real window: chosen in the subtitle button's menu,
// shown under the first line by time, searched, remembered per video; and
// the line copied with its source.
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "settings/uFMXUtils.h"
#include "tests/app/AppTestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

// Against ClipSrt's lines at 1, 3, 5, 7 and 8 s: the first overlaps two of
// these (the longer wins), the third none, and one long line spans the
// fourth and fifth; the last overlaps no first line.
const QByteArray SecondSrt =
    "1\r\n00:00:00,900 --> 00:00:01,300\r\nshort one\r\n\r\n"
    "2\r\n00:00:01,300 --> 00:00:02,000\r\n\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\r\n\r\n"
    "3\r\n00:00:03,000 --> 00:00:03,900\r\nbanana zeit\r\n\r\n"
    "4\r\n00:00:06,500 --> 00:00:08,500\r\nlange kiwi\r\nzweite\r\n\r\n"
    "5\r\n00:00:09,200 --> 00:00:09,800\r\nnur hier\r\n\r\n";
const QString Hello = QString::fromUtf8("\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF");

class SecondSubtitlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isRegEx = false;
    isLinesPanel = true;
    Video = FDir.AddClip(QStringLiteral("a.mp4"));
    FDir.AddFile(QStringLiteral("a.srt"), ClipSrt);
    FDir.AddFile(QStringLiteral("a.de.srt"), SecondSrt);
    W = std::make_unique<TWindow>();
    W->Form().show();
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    ASSERT_TRUE(OpenAndWait(*W, Video));
    Lines = W->Part<TLinesPanel>("LinesPanel");
    ASSERT_TRUE(WaitUntil([&] { return Lines->Model()->rowCount() == 5; }));
  }
  void TearDown() override {
    W.reset();
    isLinesPanel = false;
  }

  void ChooseSecond(const QString& AChoice) {
    ASSERT_TRUE(ChooseSecondSubtitles(*W, AChoice)) << AChoice.toStdString();
  }

  QString SecondOfRow(int ARow) const {
    return EntryText(Lines->Model()->index(ARow).data(TLinesModel::SecondTextRole).toString());
  }
  static QString EntryText(QString AText) { return AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed(); }

  // Expected second line of each first line, in order.
  const QStringList Expected{Hello, QStringLiteral("banana zeit"), QString(), QStringLiteral("lange kiwi\nzweite"),
                             QStringLiteral("lange kiwi\nzweite")};

  TClipDir FDir;
  QString Video;
  std::unique_ptr<TWindow> W;
  TLinesPanel* Lines = nullptr;
};

TEST_F(SecondSubtitlesTest, TheSecondLineFollowsTheFirstAcrossOverlapsAndGaps) {
  EXPECT_FALSE(Lines->Model()->hasSecond());
  ChooseSecond(QStringLiteral("a.de.srt"));
  ASSERT_TRUE(Lines->Model()->hasSecond());
  for (int row = 0; row < 5; ++row) EXPECT_EQ(SecondOfRow(row), Expected[row]) << row;

  // In the strip and on the picture, at each line and between them.
  const struct {
    double At;
    int Entry;
  } stops[] = {{1.5, 0}, {3.5, 1}, {4.5, -1}, {5.5, 2}, {7.5, 3}, {8.5, 4}, {9.5, -1}};
  for (const auto& stop : stops) {
    ClickBarAt(*W, stop.At);
    ASSERT_TRUE(WaitForPosition(*W, stop.At));
    ASSERT_TRUE(WaitUntil([&] { return int(int16_t(W->lbSrt->Entry())) == stop.Entry; })) << stop.At;
    const QString second = stop.Entry < 0 ? QString() : Expected[stop.Entry];
    EXPECT_EQ(W->lbSrt->SecondText(), second) << stop.At;
    EXPECT_EQ(W->Image->SecondCaption(), second) << stop.At;
    if (!second.isEmpty()) {
      EXPECT_TRUE(W->lbSrt->text().contains(second.section(u'\n', 0, 0))) << stop.At;
    }
  }

  // The timing keys move both: the same pairs, at the new times.
  W->Image->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return W->Image->hasFocus(); }));
  for (int i = 0; i < 5; ++i) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &W->Form();
    QTest::keyClick(target, Qt::Key_H);
  }
  ASSERT_EQ(W->Part<QLabel>("lbRehear")->text(), QStringLiteral("Subtitles +0.5 s"));
  for (int row = 0; row < 5; ++row) EXPECT_EQ(SecondOfRow(row), Expected[row]) << row;
  ClickBarAt(*W, 2.2);
  ASSERT_TRUE(WaitForPosition(*W, 2.2));
  ASSERT_TRUE(WaitUntil([&] { return W->lbSrt->Entry() == 0; }));
  EXPECT_EQ(W->lbSrt->SecondText(), Hello);

  // None: the rows and the strip are the first's alone again.
  ChooseSecond(QStringLiteral("None"));
  EXPECT_FALSE(Lines->Model()->hasSecond());
  EXPECT_TRUE(W->lbSrt->SecondText().isEmpty());
  EXPECT_TRUE(W->Image->SecondCaption().isEmpty());
}

TEST_F(SecondSubtitlesTest, SearchFindsALineByEitherLanguage) {
  ChooseSecond(QStringLiteral("a.de.srt"));
  auto* count = W->Part<QLabel>("lbMatches");
  W->EdSrt->setFocus();
  const struct {
    const char* Text;
    std::vector<int32_t> Entries;
  } cases[] = {
      {"kiwi", {3, 4}},     // the second's long line is under two rows; "unique kiwi" is the first's too
      {"zeit", {1}},        // only in the second
      {"apple", {0, 2, 3}}, // only in the first
      {"nur hier", {}},     // a second line under no first line
  };
  for (const auto& c : cases) {
    W->EdSrt->clear();
    QTest::keyClicks(W->EdSrt, QString::fromUtf8(c.Text));
    std::vector<int32_t> shown;
    for (int row = 0; row < Lines->Model()->rowCount(); ++row) shown.push_back(Lines->Model()->EntryAt(row));
    EXPECT_EQ(shown, c.Entries) << c.Text;
    EXPECT_EQ(count->text(), QStringLiteral("0 / %1").arg(c.Entries.size())) << c.Text;
  }
  // Enter on a word only the second has jumps to its first line.
  W->EdSrt->clear();
  QTest::keyClicks(W->EdSrt, QStringLiteral("zeit"));
  QTest::keyClick(W->EdSrt, Qt::Key_Return);
  EXPECT_TRUE(WaitForPosition(*W, 3));
  EXPECT_EQ(count->text(), QStringLiteral("1 / 1"));
}

TEST_F(SecondSubtitlesTest, RememberedPerVideo) {
  ChooseSecond(QStringLiteral("a.de.srt"));
  const QString other = FDir.AddClip(QStringLiteral("b.mp4"));
  ASSERT_TRUE(OpenAndWait(*W, other));
  EXPECT_FALSE(Lines->Model()->hasSecond()) << "another video has other subtitles";
  ASSERT_TRUE(OpenAndWait(*W, Video));
  ASSERT_TRUE(WaitUntil([&] { return Lines->Model()->hasSecond() && !W->Form().isSubtitleReading(); }));
  EXPECT_EQ(SecondOfRow(1), QStringLiteral("banana zeit"));
}

TEST_F(SecondSubtitlesTest, CopyPutsTheLineWithItsSourceOnTheClipboard) {
  ClickBarAt(*W, 3.5);
  ASSERT_TRUE(WaitForPosition(*W, 3.5));
  ASSERT_TRUE(WaitUntil([&] { return W->lbSrt->Entry() == 1; }));
  W->Image->setFocus();
  QTest::keyClick(W->Image, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Banana time second line \xE2\x80\x94 a.mp4 00:00:03"));
  // Between lines there is nothing to copy: the clipboard keeps what it had.
  ClickBarAt(*W, 4.5);
  ASSERT_TRUE(WaitForPosition(*W, 4.5));
  ASSERT_TRUE(WaitUntil([&] { return W->lbSrt->Entry() == NoSrtEntry; }));
  QTest::keyClick(W->Image, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Banana time second line \xE2\x80\x94 a.mp4 00:00:03"));
}

}  // namespace
