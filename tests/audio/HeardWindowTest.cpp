// Heard search in the real window: with the switch on, Enter also listens
// for the words in the video's sound, and what is heard joins the written
// matches in the count, the lines panel and the steps.
#include "app/uFrmMain.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uSubtitleFile.h"
#include "tests/app/AppTestUtil.h"
#include "tests/audio/TranscriptTestUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace {

// speech.mp4's subtitles with the word "kitchen" moved: the line that says
// it lacks it, and a line said later holds it instead.
constexpr int KitchenLine = 4, BarnLine = 9, RiverLine = 8;

class HeardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isLinesPanel = true;
    isSearchHeard = false;
    Truth = ReadSubtitleFile(FixturePath(QStringLiteral("speech.srt"))).Entries;
  }
  void TearDown() override {
    W.reset();
    isLinesPanel = false;
    isSearchHeard = false;
    isRegEx = false;
    RemoveSettingsFile();
    qunsetenv("QUENNEL_SPEECH_MODEL");
  }

  void Open() {
    QByteArray srt;
    for (size_t i = 0; i < Truth.size(); ++i) {
      QString text = EntryText(Truth[i].SubStr);
      if (int(i) == KitchenLine) text = QStringLiteral("Could you carry this, please?");
      if (int(i) == BarnLine) text = QStringLiteral("My brother keeps bees behind the kitchen.");
      srt += QStringLiteral("%1\r\n%2 --> %3\r\n%4\r\n\r\n").arg(i + 1).arg(SrtTime(Truth[i].Time0), SrtTime(Truth[i].Time1), text).toUtf8();
    }
    Dir.AddFile(QStringLiteral("clip.srt"), srt);
    W = std::make_unique<TWindow>();
    W->Form().show();
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    ASSERT_TRUE(OpenAndWait(*W, Dir.AddClip(QStringLiteral("clip.mp4"), QStringLiteral("speech.mp4"))));
    ASSERT_TRUE(WaitUntil([&] { return HasSubtitles(*W); }));
    Lines = W->Part<TLinesPanel>("LinesPanel");
    Count = W->Part<QLabel>("lbMatches");
    Status = W->Part<QLabel>("lbLibrary");
    Switch = W->Part<TFMXBtn>("BtHeard");
  }

  static QString SrtTime(uint64_t AMs) {
    return QStringLiteral("%1:%2:%3,%4")
        .arg(AMs / 3600000, 2, 10, QLatin1Char('0'))
        .arg(AMs / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(AMs / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(AMs % 1000, 3, 10, QLatin1Char('0'));
  }

  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &W->Form();
    QTest::keyClick(target, static_cast<Qt::Key>(AKey), AModifiers);
  }
  bool isListening() const { return Count->text().contains(QStringLiteral("listening")); }
  bool WaitHeard() {
    return WaitUntil([&] { return !isListening() && Count->text().contains(QStringLiteral("heard")); }, 120000);
  }
  // The panel's heard rows: their marks, and their hits.
  QStringList HeardMarks() const {
    QStringList marks;
    for (int row = 0; row < Lines->Model()->rowCount(); ++row)
      if (Lines->Model()->HeardAt(row) >= 0)
        marks << Lines->Model()->index(row).data(TLinesModel::HeardRole).toString();
    return marks;
  }
  const std::vector<THeardHit>& Hits() const { return Lines->Model()->Heard(); }
  double Seconds(int ALine) const { return double(Truth[size_t(ALine)].Time0) / 1000; }
  bool isWithin(const THeardHit& AHit, int ALine) const {
    return AHit.StartMs >= int64_t(Truth[size_t(ALine)].Time0) - 500 && AHit.StartMs <= int64_t(Truth[size_t(ALine)].Time1) + 500;
  }

  TSrtLists Truth;
  TPrivateCache FCache;
  TClipDir Dir;
  std::unique_ptr<TWindow> W;
  TLinesPanel* Lines = nullptr;
  QLabel* Count = nullptr;
  QLabel* Status = nullptr;
  TFMXBtn* Switch = nullptr;
};

TEST_F(HeardWindowTest, AWordTheSubtitlesLackIsHeardAndSteppedToInTimeOrder) {
  REQUIRE_SPEECH_MODEL();
  Open();
  // Off (the default): only the line that writes it.
  Search(*W, QStringLiteral("kitchen"));
  ASSERT_TRUE(WaitForPosition(*W, Seconds(BarnLine), 200));
  EXPECT_EQ(Count->text(), QStringLiteral("1 / 1"));
  EXPECT_EQ(Lines->Model()->rowCount(), 1);
  EXPECT_TRUE(HeardMarks().isEmpty());

  // The key turns the switch on, from the search box too.
  W->EdSrt->setFocus();
  Key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(isSearchHeard);
  EXPECT_TRUE(Switch->GetAccent());
  QElapsedTimer listening;
  listening.start();
  Search(*W, QStringLiteral("kitchen"));
  ASSERT_TRUE(WaitHeard()) << Count->text().toStdString();
  RecordProperty("enter_to_heard_ms", int(listening.elapsed()));
  const std::vector<THeardHit> hits = Hits();
  const auto kitchen = std::find_if(hits.begin(), hits.end(), [&](const THeardHit& h) { return isWithin(h, KitchenLine); });
  ASSERT_NE(kitchen, hits.end());
  const int heard = int(hits.size());
  const auto kitchenIndex = int32_t(kitchen - hits.begin());
  // Enter went to the written line; the hits join the matches in time order around it.
  const auto before = std::count_if(hits.begin(), hits.end(), [&](const THeardHit& h) { return h.StartMs < int64_t(Truth[BarnLine].Time0); });
  EXPECT_EQ(Count->text(), QStringLiteral("%1 / %2  \u00B7  %3 heard").arg(before + 1).arg(heard + 1).arg(heard));
  ASSERT_EQ(HeardMarks().size(), heard);
  EXPECT_TRUE(HeardMarks().front().startsWith(QStringLiteral("\u266A heard \u00B7 "))) << HeardMarks().front().toStdString();
  EXPECT_TRUE(HeardMarks().front().endsWith(QStringLiteral(" %")));
  const int heardRow = Lines->Model()->RowOfHeard(kitchenIndex);
  EXPECT_LT(heardRow, Lines->Model()->RowOfEntry(BarnLine));
  EXPECT_TRUE(Lines->Model()->index(heardRow).data(Qt::DisplayRole).toString() == QStringLiteral("kitchen"));

  // The steps go through both kinds in time order: on from the written
  // line, round to the hit before it, and back.
  if (heard == 1) {
    Key(Qt::Key_F3);
    ASSERT_TRUE(WaitForPosition(*W, double(kitchen->StartMs - 250) / 1000, 300));
    EXPECT_EQ(Count->text(), QStringLiteral("1 / 2  \u00B7  1 heard"));
    EXPECT_EQ(Lines->View()->currentIndex().row(), heardRow);
    Key(Qt::Key_F3, Qt::ShiftModifier);
    ASSERT_TRUE(WaitForPosition(*W, Seconds(BarnLine), 200));
    EXPECT_EQ(Count->text(), QStringLiteral("2 / 2  \u00B7  1 heard"));
  }

  // A word said where the subtitles write it is listed once, as written.
  Search(*W, QStringLiteral("river"));
  ASSERT_TRUE(WaitHeard()) << Count->text().toStdString();
  for (const THeardHit& hit : Hits()) EXPECT_FALSE(isWithin(hit, RiverLine)) << hit.StartMs;
  EXPECT_GE(Lines->Model()->RowOfEntry(RiverLine), 0);

  // Asked again, the words are known: no listening, the hits at once, and
  // Enter goes to the first match in time.
  Search(*W, QStringLiteral("KITCHEN"));
  EXPECT_FALSE(isListening());
  EXPECT_EQ(int(Hits().size()), heard);
  if (heard == 1) {
    ASSERT_TRUE(WaitForPosition(*W, double(kitchen->StartMs - 250) / 1000, 300));
    EXPECT_EQ(Count->text(), QStringLiteral("1 / 2  \u00B7  1 heard"));
  }

  // A click on the heard row plays from the hit.
  emit Lines->View()->clicked(Lines->Model()->index(Lines->Model()->RowOfHeard(kitchenIndex)));
  ASSERT_TRUE(WaitUntil([&] { return W->isPlaying; }));

  // Off again: the heard rows go.
  Key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(isSearchHeard);
  EXPECT_TRUE(HeardMarks().isEmpty());
  EXPECT_EQ(Count->text().contains(QStringLiteral("heard")), false);
}

TEST_F(HeardWindowTest, WhatCannotBeHeardIsSaid) {
  REQUIRE_SPEECH_MODEL();
  isSearchHeard = true;
  Open();
  auto says = [&](const QString& AText) {
    return WaitUntil([&] { return Status->isVisible() && Status->toolTip().contains(AText); }, 60000);
  };
  // A pattern: said, the subtitles searched all the same, the switch stays.
  emit W->BtSrtRegEx->Execute();
  Search(*W, QStringLiteral("kitch.n"));
  EXPECT_TRUE(says(QStringLiteral("regular expression cannot be heard"))) << Status->toolTip().toStdString();
  EXPECT_EQ(Count->text(), QStringLiteral("1 / 1"));
  EXPECT_TRUE(Switch->GetAccent());
  emit W->BtSrtRegEx->Execute();

  // A word the model does not know is named.
  Search(*W, QStringLiteral("kitchen zzyzzx"));
  EXPECT_TRUE(says(QStringLiteral("zzyzzx"))) << Status->toolTip().toStdString();
  EXPECT_FALSE(isListening());

  // Without the model: the package to install.
  qputenv("QUENNEL_SPEECH_MODEL", "/nonexistent");
  Search(*W, QStringLiteral("garden"));
  EXPECT_TRUE(says(QStringLiteral("Install pocketsphinx-en-us"))) << Status->toolTip().toStdString();
}

TEST_F(HeardWindowTest, ANewSearchEscapeAndClosingStopTheListening) {
  REQUIRE_SPEECH_MODEL();
  isSearchHeard = true;
  Open();
  Search(*W, QStringLiteral("morning"));
  ASSERT_TRUE(isListening()) << Count->text().toStdString();
  // Escape stops it; the written matches stay.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(isListening());
  EXPECT_EQ(Count->text(), QStringLiteral("1 / 1"));
  // A new search drops the one under way; only the newest is listed.
  Search(*W, QStringLiteral("garden"));
  Search(*W, QStringLiteral("bakery"));
  ASSERT_TRUE(WaitHeard()) << Count->text().toStdString();
  for (const THeardHit& hit : Hits()) EXPECT_EQ(hit.Phrase, QStringLiteral("bakery"));
  // Closing while it listens waits for the thread.
  Search(*W, QStringLiteral("evening"));
  ASSERT_TRUE(isListening());
  W->Form().close();
  W.reset();
}

}  // namespace
