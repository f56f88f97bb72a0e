// The keyboard: one action per entry of the key table, the tooltips that
// name the keys, and full screen.
#include "app/uFrmMain.h"

#include "app/uIdleHider.h"
#include "app/uImageView.h"
#include "app/uLinesPanel.h"
#include "player/uFMXMfPlayerClass.h"
#include "app/uKeySheet.h"
#include "app/uKeyTable.h"
#include "app/uSrtEdit.h"
#include "controls/uFMXBars.h"
#include "controls/uFMXBtn.h"
#include "controls/uFMXBtnMedia.h"
#include "settings/uFMXUtils.h"

#include <QAction>
#include <QEvent>
#include <QLabel>

// Needs the widgets to exist already: it wires keys, Escape, full screen, the picture's menu and
// focus, and the tooltips.
void TFrmMain::BuildKeys() {
  for (const TKeyEntry& entry : KeyTable()) {
    // Entries without keys get no action and stay reachable through buttons and menus.
    if (entry.Keys.isEmpty()) continue;
    auto* action = new QAction(entry.Text, this);
    action->setShortcuts(entry.Keys);
    // Window-wide, so each key fires whichever child has focus; the check below gives the search
    // box its own keys back.
    action->setShortcutContext(Qt::WindowShortcut);
    // The lambda holds a reference to the table entry, so KeyTable() must return storage that
    // outlives the window.
    connect(action, &QAction::triggered, this, [this, &entry] {
      // The search box keeps the keys it needs; it takes the others' part
      // only for the few that are meant for it too.
      if (EdSrt->hasFocus() && !entry.isInSearchBox) return;
      RunKey(entry.Action);
    });
    addAction(action);
  }
  // Escape is handled here in a fixed order: stop a fit or the listening, then leave full screen,
  // then stop a transcription, then move focus to the picture, and only then clear the filter.
  // With text typed and focus in the box, the first press moves focus and the second clears.
  auto* escape = new QAction(this);
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WindowShortcut);
  connect(escape, &QAction::triggered, this, [this] {
    // CancelHeard is true only when it stopped a busy worker; with the short-circuit, one press
    // stops at most one of the two.
    if (CancelSpeechFit() || CancelHeard()) {
      // Escape stops a fit or the listening first.
    } else if (isFullScreen()) {
      ToggleFullScreen();
    } else if (!EdSrt->hasFocus() && CancelTranscript()) {
      // Out of the search box, it stops a transcription under way.
    } else if (EdSrt->hasFocus() || EdSrt->text().isEmpty()) {
      Image->setFocus();
    } else {
      // A second Escape, out of the box: the filter goes, every line is back.
      EdSrt->clear();
      // clear() does not emit textEdited, which fires only on user edits; emitting it by hand lets
      // the search react as if the user had emptied the box.
      emit EdSrt->textEdited(QString());
    }
  });
  addAction(escape);
  connect(Image, &TImageView::DoubleClicked, this, &TFrmMain::ToggleFullScreen);
  // In full screen the picture takes it all until the mouse moves.
  FullScreenHider = new TIdleHider(this, std::vector<QWidget*>{Rectangle, LinesPanel}, 2000);
  Image->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Image, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& AAt) { ShowVideoMenu(Image->mapToGlobal(AAt)); });

  // The picture holds the keys until the user goes elsewhere.
  Image->setFocusPolicy(Qt::ClickFocus);
  // The picture starts with focus, so the keys act on playback from the first press.
  Image->setFocus();

  BtPlayPause->setToolTip(KeyTip(TKeyAction::PlayPause));
  BtPlayRwd->setToolTip(KeyTip(TKeyAction::SkipBack));
  BtPlayFwd->setToolTip(KeyTip(TKeyAction::SkipForward));
  BtOpen->setToolTip(KeyTip(TKeyAction::OpenVideo));
  BtSrtOpen->setToolTip(KeyTip(TKeyAction::OpenSubtitles));
  BtSrtBack->setToolTip(KeyTip(TKeyAction::PrevMatch));
  BtSrtNext->setToolTip(KeyTip(TKeyAction::NextMatch));
  BtLines->setToolTip(KeyTip(TKeyAction::ToggleLines));
  BtSearch->setToolTip(KeyTip(TKeyAction::Search));
  BtReplay->setToolTip(KeyTip(TKeyAction::Replay));
  BtLoop->setToolTip(KeyTip(TKeyAction::LoopLine));
  BtAutoPause->setToolTip(KeyTip(TKeyAction::AutoPause));
  // Built from six entries' key texts, so the tooltip follows the table if keys change.
  lbRehear->setToolTip(QStringLiteral("Speed (%1, %2, %3); subtitle timing (%4, %5, %6)")
                           .arg(KeyEntry(TKeyAction::Slower).KeysText, KeyEntry(TKeyAction::Faster).KeysText,
                                KeyEntry(TKeyAction::NormalSpeed).KeysText, KeyEntry(TKeyAction::SrtEarlier).KeysText,
                                KeyEntry(TKeyAction::SrtLater).KeysText, KeyEntry(TKeyAction::AlignLine).KeysText));
  BtSrtRegEx->setToolTip(QStringLiteral("Regular expression on / off"));
  BtScope->setToolTip(QStringLiteral("Search the library instead of this video (%1; %2 for this video).\n"
                                     "Right-click: library folders (%3)")
                          .arg(KeyEntry(TKeyAction::SearchLibrary).KeysText, KeyEntry(TKeyAction::FindText).KeysText,
                               KeyEntry(TKeyAction::LibraryFolders).KeysText));
  BtGear->setToolTip(QStringLiteral("Settings"));
  BtInfo->setToolTip(QStringLiteral("About Quennel"));
  EdSrt->setToolTip(KeyTip(TKeyAction::FindText));
  ShowSearchPlaceholder();
  VolumeBar->setToolTip(QStringLiteral("Volume (Up / Down; M mutes)"));
}

// One call per key action; the actions also run from buttons and menus through the same methods.
void TFrmMain::RunKey(TKeyAction AAction) {
  using A = TKeyAction;
  switch (AAction) {
    case A::PlayPause: ImageClick(); break;
    case A::SkipBack: PlayerSkip(false, DefaultSkipCount); break;
    case A::SkipForward: PlayerSkip(true, DefaultSkipCount); break;
    case A::PrevLine: StepLine(false); break;
    case A::NextLine: StepLine(true); break;
    case A::Replay: BtReplayExecute(); break;
    case A::LoopLine: BtLoopExecute(); break;
    case A::AutoPause: BtAutoPauseExecute(); break;
    case A::Slower: SpeedSlower(); break;
    case A::Faster: SpeedFaster(); break;
    case A::NormalSpeed: SpeedNormal(); break;
    case A::SrtEarlier: SrtEarlier(); break;
    case A::SrtLater: SrtLater(); break;
    case A::AlignLine: AlignSrtLine(); break;
    case A::FitSubtitles: FitSrtToSpeech(); break;
    case A::ResetSrtTiming: RestoreSrtTiming(); break;
    case A::SaveSubtitles: SaveSrtAs(); break;
    // Volume moves in steps of 0.05 per press.
    case A::VolumeUp: SetPlayerVolume(FVolume + 0.05); break;
    case A::VolumeDown: SetPlayerVolume(FVolume - 0.05); break;
    case A::NextMatch: NextMatch(); break;
    case A::PrevMatch: PrevMatch(); break;
    // Both put focus in the box and select its text; only the search scope differs.
    case A::FindText:
    case A::SearchLibrary:
      SetLibraryScope(AAction == A::SearchLibrary);
      EdSrt->setFocus(Qt::ShortcutFocusReason);
      EdSrt->selectAll();
      break;
    case A::LibraryFolders: ShowLibraryFolders(); break;
    case A::HeardSearch: BtHeardExecute(); break;
    // As the window's own close button: what it keeps is kept.
    case A::Quit: close(); break;
    case A::ToggleLines: SetLinesShown(!isLinesPanel); break;
    // Remembers the volume before muting; unmuting restores it, or 1.0 if none was kept: 0.4 → 0 →
    // 0.4.
    case A::Mute:
      if (FVolume > 0) {
        FMutedVolume = FVolume;
        SetPlayerVolume(0);
      } else {
        SetPlayerVolume(FMutedVolume > 0 ? FMutedVolume : 1.0);
      }
      break;
    case A::FullScreen: ToggleFullScreen(); break;
    case A::OpenVideo: BtOpenExecute(); break;
    case A::OpenSubtitles: BtSrtOpenExecute(); break;
    case A::CopyLine: lbSrtClick(); break;
    case A::CopyLineSource: CopyLineWithSource(); break;
    case A::KeySheet: {
      // A modal sheet on the stack: exec returns when it closes.
      TKeySheet sheet(this);
      sheet.exec();
      break;
    }
    case A::FrameForward: StepFrames(1); break;
    case A::FrameBack: StepFrames(-1); break;
    case A::AbLoop: StepAbLoop(); break;
    case A::SaveFrame: SaveFrame(); break;
    case A::NextFile: OpenSiblingVideo(1); break;
    case A::PrevFile: OpenSiblingVideo(-1); break;
    // Menus opened by key have no pointer position, so they open at the picture's centre.
    case A::Menu: ShowVideoMenu(Image->mapToGlobal(Image->rect().center())); break;
    case A::Recent: ShowRecentMenu(Image->mapToGlobal(Image->rect().center())); break;
    case A::ToStart:
      if (MfPlayer) {
        CancelWheelSeek();
        MfPlayer->SetNewPosition(0);
      }
      break;
    case A::ExportLine: ExportCurrentLines(); break;
    // Unlike the menu, the key lets the job choose between the add-on and the file.
    case A::ExportMatches: ExportAllMatches(TDeckExportOptions::TTarget::AddOnOrFile); break;
    case A::SaveClips: AskSaveClips(); break;
    case A::SaveSupercut: AskSaveSupercut(); break;
    case A::LeaveSearch:
    case A::Search:
      break;  // the search box's own keys
  }
}

// The base handler runs first; the hider then follows every window-state change, including ones
// made outside ToggleFullScreen.
void TFrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && FullScreenHider) FullScreenHider->SetOn(isFullScreen());
}

// Bound to the full-screen key, to a double-click on the picture, and to Escape while in full
// screen.
void TFrmMain::ToggleFullScreen() {
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
}
