// The library in the real window: the scope switch, hits grouped by video
// as the user types, every video with its count and more of its hits on
// request, opening another video at a hit, the folders dialog, and a
// database that is damaged or cannot be written.
#include "app/uDlgLibrary.h"
#include "app/uFrmMain.h"
#include "app/uLibraryResults.h"
#include "app/uLinesModel.h"
#include "app/uLinesPanel.h"
#include "controls/uFMXBtn.h"
#include "library/uLibraryQueryThread.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uQuennelUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/common/Fixtures.h"
#include "units/uNativePath.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// b.mp4's lines: "apple" at 3 s and 6 s.
const QByteArray OtherSrt =
    "1\r\n00:00:01,000 --> 00:00:01,900\r\nNothing here\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:03,900\r\nA green Apple\r\n\r\n"
    "3\r\n00:00:06,000 --> 00:00:06,900\r\nunder the apple tree\r\n\r\n"
    "4\r\n00:00:08,000 --> 00:00:08,900\r\nThe end\r\n\r\n";

class LibraryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isRegEx = false;
    isLinesPanel = false;  // the library scope shows the panel itself
    // The window's database lies in the cache folder: one of the test's own.
    qputenv("XDG_CACHE_HOME", FCache.path().toUtf8());
    FDir.AddClip(QStringLiteral("a.mp4"));
    FDir.AddFile(QStringLiteral("a.srt"), ClipSrt);
    FDir.AddClip(QStringLiteral("b.mp4"));
    FDir.AddFile(QStringLiteral("b.srt"), OtherSrt);
    LibraryFolders = {QFileInfo(FDir.Path(QStringLiteral("a.mp4"))).absolutePath()};
  }
  void TearDown() override {
    W.reset();
    // The window kept the folders in the settings file; the next test must not find them.
    RemoveSettingsFile();
    LibraryFolders.clear();
    isRegEx = false;
    isLinesPanel = false;
    qunsetenv("XDG_CACHE_HOME");
  }

  // The window, shown, with a.mp4 open; the library indexed at its start.
  void Start(bool AisIndexed = true) {
    W = std::make_unique<TWindow>();
    W->Form().show();
    W->Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    Lines = W->Part<TLinesPanel>("LinesPanel");
    Status = W->Part<QLabel>("lbLibrary");
    Count = W->Part<QLabel>("lbMatches");
    Scope = W->Part<TFMXBtn>("BtScope");
    if (AisIndexed) {
      ASSERT_TRUE(WaitUntil([&] { return Status->text() == QStringLiteral("Library up to date"); }))
          << Status->text().toStdString();
    }
    ASSERT_TRUE(OpenAndWait(*W, FDir.Path(QStringLiteral("a.mp4"))));
  }
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &W->Form();
    QTest::keyClick(target, Qt::Key(AKey), AModifiers);
  }
  TLibraryResults* Results() { return Lines->Library(); }
  QString RowText(int ARow) { return Results()->index(ARow).data().toString(); }
  QString RowInfo(int ARow) { return Results()->index(ARow).data(TLinesModel::StartTextRole).toString(); }

  QTemporaryDir FCache;
  TClipDir FDir;
  std::unique_ptr<TWindow> W;
  TLinesPanel* Lines = nullptr;
  QLabel* Status = nullptr;
  QLabel* Count = nullptr;
  TFMXBtn* Scope = nullptr;
};

TEST_F(LibraryWindowTest, TypedQueryListsHitsByVideoAndEnterOpensTheOtherVideoAtTheHit) {
  Start();
  Key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(W->EdSrt->hasFocus());
  EXPECT_TRUE(Scope->GetAccent());
  EXPECT_TRUE(Lines->isVisible());
  EXPECT_TRUE(Lines->isLibraryShown());
  QTest::keyClicks(W->EdSrt, QStringLiteral("apple"));
  ASSERT_TRUE(WaitUntil([&] { return Count->text() == QStringLiteral("5 in 2 videos"); })) << Count->text().toStdString();

  // a.mp4: a heading and its three hits, then b.mp4 and its two.
  ASSERT_EQ(Results()->rowCount(), 7);
  const struct {
    int Row;
    QString Text, Info;
  } rows[] = {{0, "a.mp4", "3 hits"},         {1, "Hello apple", "0:01"},     {2, "An apple a day", "0:05"},
              {3, "Cherry APPLE pie", "0:07"}, {4, "b.mp4", "2 hits"},         {5, "A green Apple", "0:03"},
              {6, "under the apple tree", "0:06"}};
  for (const auto& r : rows) {
    EXPECT_EQ(RowText(r.Row), r.Text) << r.Row;
    EXPECT_EQ(RowInfo(r.Row), r.Info) << r.Row;
  }
  // The match is marked where it lies, whatever its case.
  const QPoint match = Results()->index(5).data(TLinesModel::MatchRole).toPoint();
  EXPECT_EQ(RowText(5).mid(match.x(), match.y() - match.x()), QStringLiteral("Apple"));

  // Down walks the hits, over the headings; Enter opens b.mp4 at its first.
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Down);
  EXPECT_EQ(Lines->LibraryRow(), 5);
  Key(Qt::Key_Return);
  EXPECT_TRUE(W->Form().windowTitle().endsWith(QStringLiteral("b.mp4")));
  EXPECT_TRUE(WaitForPosition(*W, 3)) << W->Time;
  EXPECT_EQ(W->EdSrt->text(), QStringLiteral("apple"));
  EXPECT_TRUE(W->EdSrt->hasFocus());
  EXPECT_TRUE(Count->text().startsWith(QStringLiteral("1 / 2"))) << Count->text().toStdString();

  // F3 walks b.mp4's matches from there; the hit follows in the list.
  Key(Qt::Key_F3);
  EXPECT_TRUE(WaitForPosition(*W, 6)) << W->Time;
  EXPECT_EQ(Lines->LibraryRow(), 6);

  // A click on a hit of a.mp4 goes back there.
  QListView* view = Lines->View();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(Results()->index(2)).center());
  EXPECT_TRUE(W->Form().windowTitle().endsWith(QStringLiteral("a.mp4")));
  EXPECT_TRUE(WaitForPosition(*W, 5)) << W->Time;

  // Ctrl+F is this video again: its lines, its matches.
  Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(Scope->GetAccent());
  EXPECT_FALSE(Lines->isLibraryShown());
  EXPECT_EQ(Lines->Model()->rowCount(), 3);
}

TEST_F(LibraryWindowTest, NewerKeystrokesReplaceEarlierResultsAndClosingMidQueryIsClean) {
  Start();
  QTest::mouseClick(Scope, Qt::LeftButton);
  EXPECT_TRUE(Lines->isLibraryShown());
  W->EdSrt->setFocus();
  QTest::keyClicks(W->EdSrt, QStringLiteral("tree"));
  ASSERT_TRUE(WaitUntil([&] { return Count->text() == QStringLiteral("1 in 1 video"); })) << Count->text().toStdString();

  EXPECT_EQ(RowText(0), QStringLiteral("b.mp4"));
  // One letter is a query too.
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Backspace);
  ASSERT_TRUE(WaitUntil([&] { return Count->text() == QStringLiteral("4 in 2 videos"); })) << Count->text().toStdString();
  EXPECT_EQ(RowText(0), QStringLiteral("a.mp4"));
  Key(Qt::Key_Backspace);  // an empty box lists nothing
  EXPECT_EQ(Results()->rowCount(), 0);
  // Queries still running when the window goes.
  for (const char* text : {"a", "e", "the"}) {
    W->EdSrt->setText(QString());
    QTest::keyClicks(W->EdSrt, QString::fromLatin1(text));
  }
  W.reset();
}

// SRT bytes of count entries a second apart, the first few saying one text
// and the rest another.
QByteArray ManyEntries(int ACount, int AFirst, const char* AFirstText, const char* ARestText) {
  QByteArray srt;
  for (int n = 0; n < ACount; ++n) {
    const QByteArray time = QTime(0, 0).addSecs(n).toString(QStringLiteral("HH:mm:ss")).toLatin1();
    srt += QByteArray::number(n + 1) + "\r\n" + time + ",000 --> " + time + ",500\r\n" +
           (n < AFirst ? AFirstText : ARestText) + "\r\n\r\n";
  }
  return srt;
}

TEST_F(LibraryWindowTest, EveryVideoIsListedWithItsExactCountAndMoreOfItsHitsOnRequest) {
  // c.mp4: "zzz" 6000 times, then "zz"; d.mp4: "zz" only. Together more
  // "zz" than a query counts at once.
  constexpr int Listed = TLibraryQueryThread::PerVideo;
  static_assert(60000 + 50000 > TLibraryQueryThread::MaxCount && 60000 < TLibraryQueryThread::MaxCount);
  FDir.AddFile(QStringLiteral("c.mp4"), "not played here");
  FDir.AddFile(QStringLiteral("c.srt"), ManyEntries(60000, 6000, "zzz", "zz"));
  FDir.AddFile(QStringLiteral("d.mp4"), "not played here");
  FDir.AddFile(QStringLiteral("d.srt"), ManyEntries(50000, 0, "", "zz"));
  Start();
  Key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClicks(W->EdSrt, QStringLiteral("zzz"));
  ASSERT_TRUE(WaitUntil([&] { return Count->text() == QStringLiteral("6000 in 1 video"); })) << Count->text().toStdString();
  // The first hits, then a row that lists more.
  ASSERT_EQ(Results()->rowCount(), 1 + Listed + 1);
  EXPECT_EQ(RowInfo(0), QStringLiteral("6000 hits"));
  EXPECT_EQ(RowText(Listed + 1), QStringLiteral("%1 more in this video: Enter lists them").arg(6000 - Listed));
  Lines->SetLibraryRow(Listed + 1);
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Results()->HitCount() == 2 * Listed; })) << Results()->HitCount();
  EXPECT_EQ(Results()->rowCount(), 1 + 2 * Listed + 1);
  EXPECT_EQ(Lines->LibraryRow(), Listed + 1) << "the first of the hits listed now";
  EXPECT_EQ(RowInfo(Listed + 1), QStringLiteral("0:50"));

  // "zz": both videos; the count stops short, and says so, until the video
  // it did not finish is shown and counted on its own.
  W->EdSrt->selectAll();
  QTest::keyClicks(W->EdSrt, QStringLiteral("zz"));
  const QString atLeast = QStringLiteral("at least %1 in 2 videos").arg(TLibraryQueryThread::MaxCount);
  ASSERT_TRUE(WaitUntil([&] { return Count->text() == atLeast; })) << Count->text().toStdString();
  ASSERT_EQ(Results()->VideoCount(), 2);
  EXPECT_EQ(RowInfo(0), QStringLiteral("60000 hits"));
  const int d = 1 + Listed + 1;
  EXPECT_EQ(RowText(d), QStringLiteral("d.mp4"));
  Lines->View()->scrollTo(Results()->index(d));
  ASSERT_TRUE(WaitUntil([&] { return Count->text() == QStringLiteral("110000 in 2 videos"); }))
      << Count->text().toStdString();
  EXPECT_EQ(RowInfo(d), QStringLiteral("50000 hits"));
}

TEST_F(LibraryWindowTest, FoldersDialogSavesTheListAndIndexesIt) {
  LibraryFolders.clear();
  Start(false);
  QTest::mouseClick(Scope, Qt::LeftButton);
  EXPECT_TRUE(Count->text().startsWith(QStringLiteral("no library folders"))) << Count->text().toStdString();
  const QString folder = QFileInfo(FDir.Path(QStringLiteral("a.mp4"))).absolutePath();
  bool isShown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TDlgLibrary*>(QApplication::activeModalWidget());
    if (!dialog) return;
    isShown = true;
    dialog->ChooseFolder = [&] { return folder; };
    dialog->btAdd->click();
    dialog->btAdd->click();  // twice: listed once
    EXPECT_EQ(dialog->lbFolders->count(), 1);
    dialog->btOK->click();
  });
  Key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(isShown);
  EXPECT_EQ(LibraryFolders, QStringList{folder});
  QFile settings(SettingsFileName());
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("Folder1=" + folder.toUtf8()));
  ASSERT_TRUE(WaitUntil([&] { return Status->text() == QStringLiteral("Library up to date"); }))
      << Status->text().toStdString();
  W->EdSrt->setFocus();
  QTest::keyClicks(W->EdSrt, QStringLiteral("kiwi"));
  EXPECT_TRUE(WaitUntil([&] { return Count->text() == QStringLiteral("1 in 1 video"); })) << Count->text().toStdString();
}

TEST_F(LibraryWindowTest, NamesThatAreNotTextAreIndexedListedOpenedAndKept) {
  // "caf\xE9/cl\xE9.mp4" and its subtitles, made by bytes: Qt cannot name them.
  const QByteArray folder = QFile::encodeName(QFileInfo(FDir.Path(QStringLiteral("a.mp4"))).absolutePath()) + "/caf\xE9";
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  // Qt cannot remove what it cannot name: left to the temporary folder, it would stay.
  const auto removed = qScopeGuard([&] { RemoveTree(folder); });
  ASSERT_EQ(::symlink(QFile::encodeName(FDir.Path(QStringLiteral("a.mp4"))).constData(), (folder + "/cl\xE9.mp4").constData()), 0);
  FILE* srt = std::fopen((folder + "/cl\xE9.srt").constData(), "wb");
  ASSERT_TRUE(srt);
  std::fwrite(OtherSrt.constData(), 1, size_t(OtherSrt.size()), srt);
  std::fclose(srt);
  LibraryFolders = {NativePathName(folder)};
  Start();

  Key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClicks(W->EdSrt, QStringLiteral("green"));
  ASSERT_TRUE(WaitUntil([&] { return Count->text() == QStringLiteral("1 in 1 video"); })) << Count->text().toStdString();
  EXPECT_EQ(RowText(0), QStringLiteral("cl\uFFFD.mp4"));
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  EXPECT_TRUE(W->Form().windowTitle().endsWith(QStringLiteral("cl\uFFFD.mp4"))) << W->Form().windowTitle().toStdString();
  EXPECT_TRUE(WaitForPosition(*W, 3)) << W->Time;
  // Its subtitles came along: the hit is one of this video's matches.
  EXPECT_TRUE(WaitUntil([&] { return Count->text().startsWith(QStringLiteral("1 / 1")); })) << Count->text().toStdString();

  // The folder dialog shows it with a replacement character; the same
  // folder chosen there (as the file dialog names it) is the one listed.
  bool isShown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TDlgLibrary*>(QApplication::activeModalWidget());
    if (!dialog) return;
    isShown = true;
    EXPECT_EQ(dialog->lbFolders->item(0)->text(), QDir::toNativeSeparators(QFile::decodeName(folder)));
    dialog->ChooseFolder = [&] { return QFile::decodeName(folder); };
    dialog->btAdd->click();
    EXPECT_EQ(dialog->lbFolders->count(), 1);
    dialog->btOK->click();
  });
  Key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(isShown);
  EXPECT_EQ(LibraryFolders, QStringList{NativePathName(folder)});

  // The settings file keeps the folder's bytes.
  W.reset();
  QFile settings(SettingsFileName());
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("Folder1=" + folder + "\n"));
}

TEST_F(LibraryWindowTest, AForeignFileIsLeftAloneAndAnUnwritableCacheLeavesSingleFilesWorking) {
  // Not ours (another program's file where the index would be): said, and
  // left exactly as it is.
  QDir().mkpath(FCache.path() + QStringLiteral("/quennel"));
  QFile bad(FCache.path() + QStringLiteral("/quennel/library.sqlite"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(QByteArray(8192, 'x'));
  bad.close();
  W = std::make_unique<TWindow>();
  W->Form().show();
  Status = W->Part<QLabel>("lbLibrary");
  EXPECT_TRUE(WaitUntil([&] { return Status->text() == QStringLiteral("Library unavailable"); }))
      << Status->text().toStdString();
  EXPECT_TRUE(Status->toolTip().contains(QStringLiteral("library.sqlite"))) << Status->toolTip().toStdString();
  W.reset();
  ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
  EXPECT_EQ(bad.readAll(), QByteArray(8192, 'x'));
  bad.close();

  // No cache folder can be made (a file stands where it would be): said
  // once, and a single video still opens and searches.
  QFile::remove(FCache.path() + QStringLiteral("/quennel/library.sqlite"));
  QDir(FCache.path() + QStringLiteral("/quennel")).removeRecursively();
  QFile blocker(FCache.path() + QStringLiteral("/quennel"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Start(false);
  EXPECT_TRUE(WaitUntil([&] { return Status->text() == QStringLiteral("Library unavailable"); }))
      << Status->text().toStdString();
  Key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClicks(W->EdSrt, QStringLiteral("kiwi"));
  EXPECT_EQ(Count->text(), QStringLiteral("library unavailable"));
  Key(Qt::Key_F, Qt::ControlModifier);
  Key(Qt::Key_Return);
  EXPECT_TRUE(WaitForPosition(*W, 8)) << W->Time;
}

}  // namespace
