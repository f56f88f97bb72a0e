/*
 * Holds the program's one table of key bindings and the lookups on it. KeyTable builds the table
 * once, as a function-local static on its first call, and hands out a reference that lasts as long
 * as the program. KeyEntry finds an action's entry and KeyTip formats that entry for a tooltip.
 * Each entry pairs an action with its key sequences, the text the sheet shows for them, a
 * description, and whether the key also works while the search box holds the focus.
 */
#include "app/uKeyTable.h"

#include <algorithm>

namespace {

// Makes each combination a one-key sequence and keeps the given order, so FindText lists Ctrl+F
// before /.
QList<QKeySequence> Keys(std::initializer_list<QKeyCombination> AKeys) {
  QList<QKeySequence> keys;
  for (const QKeyCombination k : AKeys) keys << QKeySequence(k);
  return keys;
}

}  // namespace

const std::vector<TKeyEntry>& KeyTable() {
  using A = TKeyAction;
  // Initialised once, on the first call, and thread-safe as the language guarantees. The entries
  // follow the order the sheet lists them, not the enum's order: HeardSearch comes after
  // SearchLibrary here. KeysText is written by hand and never derived from Keys, so a change to a
  // key must also change its text. The FullScreen text names double-click, which has no key here.
  // Escape and Enter have empty key lists, so the table binds nothing for them; the sheet still
  // lists them.
  static const std::vector<TKeyEntry> table{
      {A::PlayPause, Keys({Qt::Key_Space}), "Space", "Play / pause"},
      {A::SkipBack, Keys({Qt::Key_Left}), "Left", "Skip back"},
      {A::SkipForward, Keys({Qt::Key_Right}), "Right", "Skip forward"},
      {A::PrevLine, Keys({Qt::CTRL | Qt::Key_Left}), "Ctrl+Left", "Previous line"},
      {A::NextLine, Keys({Qt::CTRL | Qt::Key_Right}), "Ctrl+Right", "Next line"},
      {A::Replay, Keys({Qt::Key_R}), "R", "Hear the line again"},
      {A::LoopLine, Keys({Qt::Key_A}), "A", "Loop the line on / off"},
      {A::AutoPause, Keys({Qt::Key_P}), "P", "Pause after every line on / off"},
      {A::Slower, Keys({Qt::Key_BracketLeft}), "[", "Slower"},
      {A::Faster, Keys({Qt::Key_BracketRight}), "]", "Faster"},
      {A::NormalSpeed, Keys({Qt::Key_Backspace}), "Backspace", "Normal speed"},
      {A::SrtEarlier, Keys({Qt::Key_G}), "G", "Subtitles 0.1 s earlier"},
      {A::SrtLater, Keys({Qt::Key_H}), "H", "Subtitles 0.1 s later"},
      {A::AlignLine, Keys({Qt::CTRL | Qt::Key_G}), "Ctrl+G", "Start the last line here (subtitle timing)"},
      {A::FitSubtitles, Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_G}), "Ctrl+Shift+G",
       "Fit the subtitles to the speech (again: stop)"},
      {A::ResetSrtTiming, Keys({Qt::SHIFT | Qt::Key_Backspace}), "Shift+Backspace",
       "Subtitle times as read (undoes offsets and the fit)"},
      {A::SaveSubtitles, Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_S}), "Ctrl+Shift+S", "Save the subtitles as timed now (SRT)",
       true},
      {A::VolumeUp, Keys({Qt::Key_Up}), "Up", "Volume up"},
      {A::VolumeDown, Keys({Qt::Key_Down}), "Down", "Volume down"},
      {A::NextMatch, Keys({Qt::Key_F3}), "F3", "Next match", true},
      {A::PrevMatch, Keys({Qt::SHIFT | Qt::Key_F3}), "Shift+F3", "Previous match", true},
      {A::FindText, Keys({Qt::CTRL | Qt::Key_F, Qt::Key_Slash}), "Ctrl+F or /", "Search this video's subtitles", true},
      {A::SearchLibrary, Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_F}), "Ctrl+Shift+F", "Search the library", true},
      {A::HeardSearch, Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_H}), "Ctrl+Shift+H", "Also search the speech on / off", true},
      {A::LeaveSearch, {}, "Escape", "Stop a fit, listening or a transcription; leave the search box or full screen"},
      {A::Search, {}, "Enter", "Search, jump to the first match (in the search box)"},
      {A::ToggleLines, Keys({Qt::Key_L}), "L", "Show / hide the lines panel"},
      {A::Mute, Keys({Qt::Key_M}), "M", "Mute / unmute"},
      {A::FullScreen, Keys({Qt::Key_F}), "F or double-click", "Full screen on / off"},
      {A::OpenVideo, Keys({Qt::CTRL | Qt::Key_O}), "Ctrl+O", "Open a video", true},
      {A::OpenSubtitles, Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_O}), "Ctrl+Shift+O", "Open a subtitle file", true},
      {A::CopyLine, Keys({Qt::CTRL | Qt::Key_C}), "Ctrl+C", "Copy the current line"},
      {A::CopyLineSource, Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_C}), "Ctrl+Shift+C", "Copy the line with its video and time"},
      {A::LibraryFolders, Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_L}), "Ctrl+Shift+L", "Library folders", true},
      {A::FrameForward, Keys({Qt::Key_Period}), ".", "Next frame (pauses first)"},
      {A::FrameBack, Keys({Qt::Key_Comma}), ",", "Previous frame (pauses first)"},
      {A::AbLoop, Keys({Qt::Key_B}), "B", "Loop from A to B: set A, set B, clear"},
      {A::SaveFrame, Keys({Qt::CTRL | Qt::Key_S}), "Ctrl+S", "Save the frame as a picture", true},
      {A::NextFile, Keys({Qt::Key_PageDown}), "Page Down", "Next video in the folder"},
      {A::PrevFile, Keys({Qt::Key_PageUp}), "Page Up", "Previous video in the folder"},
      {A::Menu, Keys({Qt::Key_Menu, Qt::SHIFT | Qt::Key_F10}), "Menu or Shift+F10",
       "Menu: sound track, subtitles, saved frame (also a right-click on the picture)"},
      {A::Recent, Keys({Qt::CTRL | Qt::Key_R}), "Ctrl+R", "Recent videos", true},
      {A::ToStart, Keys({Qt::Key_Home}), "Home", "Back to the start"},
      {A::ExportLine, Keys({Qt::Key_E}), "E", "Export the line (or the selected lines) to the deck"},
      {A::ExportMatches, Keys({Qt::SHIFT | Qt::Key_E}), "Shift+E", "Export all matches to the deck"},
      {A::SaveClips, Keys({Qt::CTRL | Qt::Key_E}), "Ctrl+E", "Save the line (or the selected lines) as video clips"},
      {A::SaveSupercut, Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_E}), "Ctrl+Shift+E", "Save all matches as one supercut video"},
      {A::KeySheet, Keys({Qt::Key_F1, Qt::Key_Question}), "F1 or ?", "Show all keys", true},
      {A::Quit, Keys({Qt::CTRL | Qt::Key_Q}), "Ctrl+Q", "Quit", true},
  };
  return table;
}

// Finds the first entry with that action. The result is dereferenced without a check for the end,
// so every action passed in needs an entry; each of the 49 enum values has exactly one.
const TKeyEntry& KeyEntry(TKeyAction AAction) {
  const auto& table = KeyTable();
  return *std::find_if(table.begin(), table.end(), [&](const TKeyEntry& e) { return e.Action == AAction; });
}

// The description, then the keys as the sheet shows them: FindText gives "Search this video's
// subtitles (Ctrl+F or /)".
QString KeyTip(TKeyAction AAction) {
  const TKeyEntry& e = KeyEntry(AAction);
  return QStringLiteral("%1 (%2)").arg(e.Text, e.KeysText);
}
