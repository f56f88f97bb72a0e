// Heard search: with its switch on, a search also listens for its words in
// the video's sound, on a thread of its own. What is heard joins the
// matches: in the count, in the lines panel and in the steps, in time order.
#include "app/uFrmMain.h"

#include "app/uKeyTable.h"
#include "app/uLinesPanel.h"
#include "app/uSrtEdit.h"
#include "audio/uHeardWorker.h"
#include "audio/uPocketDecoder.h"
#include "controls/uFMXBtn.h"
#include "player/uFMXMfPlayerClass.h"
#include "settings/uFMXUtils.h"

#include <QBoxLayout>
#include <QLabel>

#include <algorithm>

namespace {

// A sound wave: bars of speech around a middle line.
constexpr char IconHeard[] =
    "M0.04,0.42 L0.14,0.42 L0.14,0.58 L0.04,0.58 Z M0.2,0.24 L0.3,0.24 L0.3,0.76 L0.2,0.76 Z "
    "M0.36,0.08 L0.46,0.08 L0.46,0.92 L0.36,0.92 Z M0.52,0.3 L0.62,0.3 L0.62,0.7 L0.52,0.7 Z "
    "M0.68,0.16 L0.78,0.16 L0.78,0.84 L0.68,0.84 Z M0.84,0.38 L0.94,0.38 L0.94,0.62 L0.84,0.62 Z";

// A jump lands a little before the word, so that its start is heard.
constexpr int64_t HeardLeadMs = 250;
// Subtitle times and the spotter's are each a little off.
constexpr int64_t HeardSlackMs = 500;

// The written line already shows the hit: it is spoken then and its text
// holds the same words.
bool isWrittenToo(const THeardHit& AHit, const TSrtList& ALine) {
  return AHit.StartMs < int64_t(ALine.Time1) + HeardSlackMs && AHit.EndMs > int64_t(ALine.Time0) - HeardSlackMs &&
         (u' ' + HeardPhrase(ALine.SubStr) + u' ').contains(u' ' + AHit.Phrase + u' ');
}

// A match to step to: a written one (its index in SrtMatches) or a heard one.
struct TStop {
  int64_t Ms;
  int32_t Written;
  int32_t Heard;
};

std::vector<TStop> Stops(const TSrtLists& ALines, const std::vector<THeardHit>& AHeard) {
  std::vector<TStop> stops;
  for (size_t i = 0; i < SrtMatches.size(); ++i)
    if (SrtMatches[i] >= 0 && size_t(SrtMatches[i]) < ALines.size())
      stops.push_back({int64_t(ALines[size_t(SrtMatches[i])].Time0), int32_t(i), -1});
  for (size_t k = 0; k < AHeard.size(); ++k) stops.push_back({AHeard[k].StartMs, -1, int32_t(k)});
  // A line and a hit at the same moment: the line first, as the panel lists them.
  std::stable_sort(stops.begin(), stops.end(), [](const TStop& a, const TStop& b) { return a.Ms < b.Ms; });
  return stops;
}

int CurrentStop(const std::vector<TStop>& AStops, int32_t AHeardIndex) {
  for (size_t i = 0; i < AStops.size(); ++i)
    if (AHeardIndex >= 0 ? AStops[i].Heard == AHeardIndex : AStops[i].Written >= 0 && AStops[i].Written == SrtMatchIndex)
      return int(i);
  return -1;
}

}  // namespace

void TFrmMain::BuildHeard() {
  BtHeard = new TFMXBtn(LayoutB);
  BtHeard->setObjectName(QStringLiteral("BtHeard"));
  BtHeard->SetSize(25, 25);
  BtHeard->SetSvgData(QString::fromLatin1(IconHeard));
  BtHeard->SetAccent(isSearchHeard);
  BtHeard->setToolTip(KeyTip(TKeyAction::HeardSearch) +
                      QStringLiteral("\nEnter also listens for the words in the video's sound"));
  connect(BtHeard, &TFMXBtn::Execute, this, &TFrmMain::BtHeardExecute);
  // Beside the regular-expression switch: both say how the box is read.
  if (auto* row = qobject_cast<QBoxLayout*>(LayoutB->layout())) {
    row->insertWidget(row->indexOf(LayoutBL) + 1, BtHeard);
    row->insertSpacing(row->indexOf(LayoutBL) + 1, 5);
  }
  connect(LinesPanel, &TLinesPanel::HeardPlayed, this, [this](int32_t AIndex) { JumpToHeard(AIndex, true); });
}

void TFrmMain::BtHeardExecute() {
  isSearchHeard = !isSearchHeard;
  BtHeard->SetAccent(isSearchHeard);
  isHeardRegExSaid = false;
  if (!isSearchHeard) StopHeard();
  SayBriefly(!isSearchHeard ? QStringLiteral("Searches read the subtitles only")
             : isRegEx      ? QStringLiteral("A regular expression cannot be heard: turn it off to search the speech")
                            : QStringLiteral("Enter also searches the speech"));
  if (!EdSrt->text().isEmpty()) {
    HeardMatchesChanged(EdSrt->text());
    ShowMatchCount();
  }
}

void TFrmMain::StartHeardSearch(const QString& AText) {
  if (!isSearchHeard || isLibraryScope || FVideoFile.isEmpty()) return;
  if (isRegEx) {
    // The switch stays; the subtitles are searched all the same.
    if (!std::exchange(isHeardRegExSaid, true))
      SayLibrary(QStringLiteral("A regular expression cannot be heard: only the subtitles were searched"), false, 8000);
    return;
  }
  const QString phrase = HeardPhrase(AText);
  if (phrase.isEmpty()) return;
  if (!FindPocketModel()) {
    SayLibrary(QStringLiteral("Install %1 to search the speech").arg(QLatin1String(PocketModelPackage)), true, 10000);
    return;
  }
  if (!HeardWorker) {
    HeardWorker = new THeardWorker(this);
    connect(HeardWorker, &THeardWorker::Done, this, &TFrmMain::HeardDone);
    connect(HeardWorker, &THeardWorker::Progress, this, &TFrmMain::ShowMatchCount);
  }
  if (HeardWorker->Known(FVideoFile, phrase)) return;  // already among the matches
  FHeardPhrase = phrase;
  if (!HeardWorker->isBusy() || HeardWorker->Video() != FVideoFile || HeardWorker->Phrase() != phrase)
    HeardWorker->Start(FVideoFile, phrase);
  ShowMatchCount();
}

void TFrmMain::HeardDone(const QString& AError) {
  if (HeardWorker->Video() != FVideoFile || HeardWorker->Phrase() != FHeardPhrase) return;
  if (!AError.isEmpty()) {
    FHeardPhrase.clear();
    SayLibrary(QStringLiteral("Speech not searched: %1").arg(AError), true, 10000);
    ShowMatchCount();
    return;
  }
  HeardMatchesChanged(EdSrt->text());
  ShowMatchCount();
  // Enter had nothing written to go to: the first thing heard is where it goes.
  if (SrtMatches.empty()) JumpToFirstHeard();
}

void TFrmMain::HeardMatchesChanged(const QString& AText) {
  const QString phrase = isSearchHeard && !isRegEx && !isLibraryScope ? HeardPhrase(AText) : QString();
  if (phrase != FHeardPhrase) {
    // Other words now: what is being listened for is of no use. Words
    // heard before come back at once.
    if (HeardWorker && HeardWorker->isBusy()) HeardWorker->Cancel();
    FHeardPhrase = HeardWorker && HeardWorker->Known(FVideoFile, phrase) ? phrase : QString();
  }
  FHeardShown.clear();
  FHeardIndex = -1;
  if (const std::vector<THeardHit>* known = HeardWorker ? HeardWorker->Known(FVideoFile, FHeardPhrase) : nullptr) {
    for (const THeardHit& hit : *known) {
      const bool isWritten = std::any_of(SrtMatches.begin(), SrtMatches.end(), [&](int32_t AEntry) {
        return AEntry >= 0 && size_t(AEntry) < SrtLists.size() && isWrittenToo(hit, SrtLists[size_t(AEntry)]);
      });
      if (!isWritten) FHeardShown.push_back(hit);
    }
  }
  LinesPanel->SetHeard(FHeardShown);
}

void TFrmMain::HeardVideoOpened() {
  StopHeard();
  LinesPanel->SetHeard({});
}

void TFrmMain::StopHeard() {
  if (HeardWorker) HeardWorker->Cancel();
  FHeardPhrase.clear();
  FHeardShown.clear();
  FHeardIndex = -1;
}

bool TFrmMain::CancelHeard() {
  if (!HeardWorker || !HeardWorker->isBusy()) return false;
  HeardWorker->Cancel();
  FHeardPhrase.clear();
  SayBriefly(QStringLiteral("Stopped listening to the speech"));
  ShowMatchCount();
  return true;
}

void TFrmMain::CloseHeard() {
  // Waits for the thread: nothing of it outlives the window's close.
  StopHeard();
  delete HeardWorker;
  HeardWorker = nullptr;
}

bool TFrmMain::StepHeard(int ADirection) {
  if (FHeardShown.empty()) return false;
  const std::vector<TStop> stops = Stops(SrtLists, FHeardShown);
  const int count = int(stops.size());
  int at = CurrentStop(stops, FHeardIndex);
  // None visited yet: the first step goes to the first or the last.
  if (at < 0) at = ADirection > 0 ? -1 : count;
  const TStop& next = stops[size_t(((at + ADirection) % count + count) % count)];
  if (next.Heard >= 0) {
    JumpToHeard(next.Heard, false);
    return true;
  }
  FHeardIndex = -1;
  SrtMatchIndex = next.Written;
  JumpToEntry(SrtMatches[size_t(next.Written)]);
  ShowMatchCount();
  return true;
}

bool TFrmMain::JumpToFirstHeard() {
  if (FHeardShown.empty()) return false;
  FHeardIndex = -1;
  SrtMatchIndex = -1;
  return StepHeard(1);
}

void TFrmMain::JumpToHeard(int32_t AIndex, bool AisPlay) {
  if (AIndex < 0 || size_t(AIndex) >= FHeardShown.size()) return;
  FHeardIndex = AIndex;
  SrtMatchIndex = -1;
  if (MfPlayer) {
    CancelWheelSeek();
    const uint64_t at = MsToHns(uint64_t(std::max<int64_t>(0, FHeardShown[size_t(AIndex)].StartMs - HeardLeadMs)));
    if (AisPlay)
      MfPlayer->PlayFrom(at);
    else
      MfPlayer->SetNewPosition(at);
  }
  ShowMatchCount();
}

QString TFrmMain::HeardCountText(const QString& AWritten) const {
  if (isLibraryScope || FHeardPhrase.isEmpty() || !HeardWorker) return AWritten;
  if (HeardWorker->isBusy()) {
    const int percent = HeardWorker->Percent();
    return AWritten + QStringLiteral("  \u00B7  listening\u2026") + (percent >= 0 ? QStringLiteral(" %1 %").arg(percent) : QString());
  }
  if (!HeardWorker->Known(FVideoFile, FHeardPhrase)) return AWritten;
  const std::vector<TStop> stops = Stops(SrtLists, FHeardShown);
  return QStringLiteral("%1 / %2  \u00B7  %3 heard")
      .arg(CurrentStop(stops, FHeardIndex) + 1)
      .arg(stops.size())
      .arg(FHeardShown.size());
}

bool TFrmMain::HeardYieldsTo(int32_t AEntry) {
  if (FHeardIndex < 0 || size_t(FHeardIndex) >= FHeardShown.size()) return true;
  // The hit stays current while playback is in its own line or one before it.
  if (AEntry < 0 || size_t(AEntry) >= SrtLists.size() ||
      int64_t(SrtLists[size_t(AEntry)].Time0) <= FHeardShown[size_t(FHeardIndex)].StartMs)
    return false;
  FHeardIndex = -1;
  return true;
}
