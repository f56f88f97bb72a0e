// The search row: starting a search, stepping through its matches, the
// regular-expression toggle and the look of the search box.
#include "app/uFrmMain.h"

#include "app/uSrtEdit.h"
#include "controls/uFMXBtn.h"
#include "controls/uFMXBtnMedia.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"
#include "subtitles/uSrtLookup.h"

#include <QColor>
#include <QLineEdit>

#include <algorithm>
#include <vector>

void TFrmMain::BtSearchExecute() { FindMatches(EdSrt->text()); }

void TFrmMain::FindMatches(const QString& AText) {
  SearchSrtList(SrtLists, AText, FSrt2Aligned);
  MatchesFound(AText);
  StartHeardSearch(AText);
  if (!JumpToFirstHeard() && !SrtMatches.empty()) JumpToEntry(SrtMatches[static_cast<size_t>(SrtMatchIndex)]);
  PrepareJumpFrames(static_cast<uint64_t>(std::max<int64_t>(0, FTime)));
}

void TFrmMain::PrevMatch() {
  if (StepHeard(-1)) return;
  const auto count = static_cast<int32_t>(SrtMatches.size());
  // Typing found matches without visiting one: the first step visits one.
  if (count < 2 && !(count == 1 && SrtMatchIndex < 0)) return;
  if (--SrtMatchIndex < 0 || SrtMatchIndex >= count) SrtMatchIndex = count - 1;
  JumpToEntry(SrtMatches[static_cast<size_t>(SrtMatchIndex)]);
  ShowMatchCount();
}

void TFrmMain::NextMatch() {
  if (StepHeard(1)) return;
  const auto count = static_cast<int32_t>(SrtMatches.size());
  if (count < 2 && !(count == 1 && SrtMatchIndex < 0)) return;
  if (++SrtMatchIndex >= count || SrtMatchIndex < 0) SrtMatchIndex = 0;
  JumpToEntry(SrtMatches[static_cast<size_t>(SrtMatchIndex)]);
  ShowMatchCount();
}

void TFrmMain::BtSrtBackExecute() { PrevMatch(); }
void TFrmMain::BtSrtNextExecute() { NextMatch(); }

void TFrmMain::JumpToEntry(int32_t AIndex) {
  if (!MfPlayer || AIndex < 0 || static_cast<size_t>(AIndex) >= SrtLists.size()) return;
  CancelWheelSeek();
  MfPlayer->SetNewPosition(MsToHns(SrtLists[static_cast<size_t>(AIndex)].Time0));
}

void TFrmMain::PrepareJumpFrames(uint64_t ATime) {
  // Before the picture is up there is nothing to prepare; the next report asks again.
  if (!MfPlayer || !MfPlayer->HasVideo()) return;
  FPreparedNext = NextSrtTime(ATime, SrtIndex);
  constexpr size_t MaxMatches = 40, WheelSteps = 3;
  std::vector<uint64_t> times;
  // Matches in the order next and back reach them from the current one.
  const auto count = static_cast<int32_t>(SrtMatches.size());
  for (int32_t step = 0; step < count && times.size() < MaxMatches; ++step) {
    for (int32_t index : {SrtMatchIndex + step + 1, SrtMatchIndex - step - 1}) {
      const int32_t i = ((index % count) + count) % count;
      const int32_t entry = SrtMatches[static_cast<size_t>(i)];
      if (entry >= 0 && static_cast<size_t>(entry) < SrtLists.size())
        times.push_back(MsToHns(SrtLists[static_cast<size_t>(entry)].Time0));
    }
  }
  // Where the wheel goes from here, a few steps each way: the exact line
  // starts it seeks to, or no prepared frame would ever match.
  uint64_t next = ATime, prev = ATime;
  for (size_t i = 0; i < WheelSteps && !SrtIndex.empty(); ++i) {
    next = NextSrtStart(next, SrtLists);
    prev = PrevSrtStart(prev, SrtIndex, SrtLists);
    times.push_back(next);
    times.push_back(prev);
  }
  MfPlayer->PrepareFrames(times);
}

void TFrmMain::BtSrtRegExExecute() {
  BtSrtRegEx->SetAccent(!BtSrtRegEx->GetAccent());
  isRegEx = BtSrtRegEx->GetAccent();
  isHeardRegExSaid = false;
  // The list narrows by the new mode; Enter searches with it.
  if (!EdSrt->text().isEmpty()) {
    LinesSearchEdited(EdSrt->text());
    LibrarySearchEdited(EdSrt->text());
  }
}

void TFrmMain::EdSrtApplyStyleLookup() {
  // A flat box in the theme's colours instead of the platform's edit frame.
  const QColor back = QColor::fromRgba(BackColor1);
  const QColor line = QColor::fromRgba(ForeColor2);
  const QColor text = QColor::fromRgba(ForeColor0);
  EdSrt->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; color: %3;"
                                      " padding: 0 3px; selection-background-color: #7F0078D7; }")
                           .arg(back.name(QColor::HexArgb), line.name(QColor::HexArgb),
                                text.name(QColor::HexArgb)));
}
