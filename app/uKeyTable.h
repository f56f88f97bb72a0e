#pragma once
// The program's keys, in one table: the window binds them, the key sheet
// lists them and the buttons' tooltips name them.

#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

enum class TKeyAction {
  PlayPause,
  SkipBack,
  SkipForward,
  PrevLine,
  NextLine,
  Replay,
  LoopLine,
  AutoPause,
  Slower,
  Faster,
  NormalSpeed,
  SrtEarlier,
  SrtLater,
  AlignLine,
  FitSubtitles,
  ResetSrtTiming,
  SaveSubtitles,
  VolumeUp,
  VolumeDown,
  NextMatch,
  PrevMatch,
  FindText,
  SearchLibrary,
  LeaveSearch,
  Search,
  ToggleLines,
  Mute,
  FullScreen,
  OpenVideo,
  OpenSubtitles,
  CopyLine,
  CopyLineSource,
  KeySheet,
  LibraryFolders,
  FrameForward,
  FrameBack,
  AbLoop,
  SaveFrame,
  NextFile,
  PrevFile,
  Menu,
  Recent,
  ToStart,
  ExportLine,
  ExportMatches,
  SaveClips,
  SaveSupercut,
  HeardSearch,
  Quit,
};

struct TKeyEntry {
  TKeyAction Action;
  QList<QKeySequence> Keys;  // empty: handled by a widget of its own
  QString KeysText;         // as the sheet shows the keys
  QString Text;              // what the key does
  // Also while the search box holds the focus (keys it does not need).
  bool isInSearchBox = false;
};

const std::vector<TKeyEntry>& KeyTable();
const TKeyEntry& KeyEntry(TKeyAction AAction);
// "Play / pause (Space)": a button's tooltip.
QString KeyTip(TKeyAction AAction);
