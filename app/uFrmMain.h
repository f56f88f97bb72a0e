#pragma once
// The main window: the video image with its overlays, the subtitle panel, the
// control bar with the transport row and the search row. The implementation
// is split by concern: uFrmMain.cpp (frame and life cycle), uFrmMainOpen.cpp,
// uFrmMainStatus.cpp, uFrmMainWheel.cpp, uFrmMainSearch.cpp, uFrmMainToolbar.cpp.
//
// Its parts carry object names (Image, lbSrt, EdSrt, TimeBar, BtPlayPause, ...)
// by which anyone outside may find them.

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/uSubtitleReader.h"
#include "audio/uHeardSearch.h"
#include "export/uDeckExport.h"
#include "export/uClip.h"
#include "library/uLibraryFiles.h"
#include "settings/uVideoMemory.h"
#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSubtitleCandidates.h"

class QFileDialog;
class QGraphicsDropShadowEffect;
class QLabel;
class QMenu;
class QProgressDialog;
class TTranscriptWorker;
class THeardWorker;
class QPropertyAnimation;
class QSequentialAnimationGroup;
class QSplitter;
class QTimer;
class TFMXBtn;
class TFMXPlayPauseBtn;
class TFMXPlayFwdBtn;
class TFMXPlayRwdBtn;
class TFMXPosBar;
class TFMXVolBar;
class TImageView;
class TIdleHider;
class TVideoMemory;
class TLineLoop;
class TMfPlayer;
class TOverlayLabel;
class TOverlayPath;
class TSrtEdit;
class TSrtPanel;
class TLinesPanel;
class TMprisService;
class TLibraryIndexThread;
class TLibraryQueryThread;
class TSpeechFitJob;
struct TLibraryHit;
enum class TKeyAction;

class TFrmMain : public QWidget {
  Q_OBJECT

 public:
  // AArgs: the command-line arguments without the program itself; exactly
  // one of them is opened as a video at the first show.
  explicit TFrmMain(const QStringList& AArgs = {}, QWidget* parent = nullptr);
  ~TFrmMain() override;

  // Opens the video named on the command line, once: before the first show
  // when the program calls it behind its splash, else right after that show.
  void OpenStartFile();
  // Subtitles are being read for the open video; they arrive later.
  bool isSubtitleReading() const;

 public:
  // The export's progress or result changed (called from its worker's wake-up).
  Q_INVOKABLE void DeckExportChanged();
  Q_INVOKABLE void ClipExportChanged();
  // The line being spoken (or the selected rows) as clips in ADir, and every
  // match in order as one supercut: what the keys do once a folder or a file
  // is chosen.
  void SaveClipsTo(const QString& ADir);
  void SaveSupercutAs(const QString& AFile);
  // An export (cards, clips or a supercut) runs: the next waits for its end.
  bool isExporting() const;

 signals:
  // Every status report of the player, once the window shows it.
  void StatusShown(uint64_t ATime, float AVolume, bool AisPlaying);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Life cycle.
  void BuildLayout();
  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool& CanClose);
  void FormDestroy();
  void ShowError(const QString& AText);

  // Opening media and subtitle files.
  void OpenVideoFile(const QString& AFileName);
  void OpenSrtFile(const QString& AFileName);
  void ClearSrt();
  // Reads a subtitle candidate into the cleared list in the background (an
  // encoding name overrides the detected one); a message when it cannot.
  void OpenSubtitle(const TSubtitleCandidate& ACandidate, const QByteArray& AEncoding = {});
  // What the reader brought for the newest request; its parts are taken.
  void SubtitlesRead(TSubtitleReading& AReading);
  // The subtitle button's menu: the video's candidates and the encodings.
  void BtSrtOpenMenu();
  // Second subtitles, shown under the first and searched with them
  // (uFrmMainSubtitles.cpp).
  void OpenSecondSubtitle(const TSubtitleCandidate& ACandidate);
  void ClearSecondSrt();
  void SecondSubtitlesRead(TSubtitleReading& AReading);
  // Pairs the second's lines with the first's again, after either changed.
  void AlignSecondSrt();
  void AddSecondSubtitleChoices(QMenu* AMenu);
  // The current line with its video and time, to the clipboard.
  void CopyLineWithSource();

  // The speech as lines (uFrmMainTranscript.cpp): transcribed in the
  // background for a video without subtitles, or when the menu asks.
  void TranscriptSubtitlesRead(const TSubtitleReading& AReading);
  void StartTranscript(bool AisAsked);
  void TranscriptDone(const QString& AError);
  bool isTranscribing() const;
  // Stops a transcription under way; false when none ran.
  bool CancelTranscript();
  QString TranscriptHint() const;
  void ShowTranscriptMark();
  void AddTranscriptItems(QMenu* AMenu);
  bool CreatePlayer();
  void ReleasePlayer();
  // The open failed (AReason says why): said once, and the window is empty again.
  void PlayerOpenFailed(const QString& AReason);
  // Back to the window without a video: title, picture, lines, MPRIS.
  void CloseVideo();
  // Another program's request to open something that cannot be: said in one
  // box at a time.
  void ShowOpenUriFailure(const QString& AReason);
  // Tells the bars and the panel whether a medium, and one with video, is open.
  void ShowMedium();
  void BtOpenExecute();
  void BtSrtOpenExecute();
  void ImageDragDrop(const QString& AFileName);
  void lbSrtDragDrop(const QString& AFileName);

  // The player's reports and the subtitle panel.
  void PlayerBitmap(const QImage& ABitmap);
  void PlayerMax(uint64_t ATime);
  void PlayerPos(uint64_t ATime, float AVolume, bool AisPlaying);
  void ShowTimes(uint64_t ATime);
  void SetSrtPanelHeight(int AHeight);
  void lbSrtClick();
  void ImageResize();

  // Wheel seeking, skips and the click on the image.
  void ImageMouseWheel(int WheelDelta);
  void ImageTimerTimer();
  // Forgets a wheel seek that has not settled: a jump asked for later wins.
  void CancelWheelSeek();
  void ImageClick();
  // Seeks AAmount forward or back from the player's position, within the
  // medium; without a player nothing happens.
  void PlayerSkip(bool AisForward, uint64_t AAmount);

  // Search bar.
  void FindMatches(const QString& AText);
  void PrevMatch();
  void NextMatch();
  void JumpToEntry(int32_t AIndex);
  // Asks the player to make ahead the frames of the next jumps: the matches,
  // then the wheel's steps around ATime.
  void PrepareJumpFrames(uint64_t ATime);
  void EdSrtApplyStyleLookup();
  void BtSearchExecute();
  void BtSrtBackExecute();
  void BtSrtNextExecute();
  void BtSrtRegExExecute();

  // Heard search: the searched words also spotted in the video's sound, in
  // the background, their hits among the matches (uFrmMainHeard.cpp).
  void BuildHeard();
  void BtHeardExecute();
  // Enter searched AText: spots it unless its hits are known, or says why not.
  void StartHeardSearch(const QString& AText);
  void HeardDone(const QString& AError);
  // The matches changed for AText: the known hits of its words join them.
  void HeardMatchesChanged(const QString& AText);
  void HeardVideoOpened();
  // Stops the spotting under way; false when none ran.
  bool CancelHeard();
  // Forgets the hits shown and stops the spotting (another video, the switch off).
  void StopHeard();
  // The window closes: the spotting's thread is waited for.
  void CloseHeard();
  // Steps through written and heard matches in time order; false when there
  // are no heard hits and the written matches step alone.
  bool StepHeard(int ADirection);
  // Enter's jump when heard hits are shown: the first match in time.
  bool JumpToFirstHeard();
  void JumpToHeard(int32_t AIndex, bool AisPlay);
  // The count with the heard hits ("2 / 9 · 3 heard"), or the spotting's progress.
  QString HeardCountText(const QString& AWritten) const;
  // Playback reached AEntry, a written match: whether it becomes the current one.
  bool HeardYieldsTo(int32_t AEntry);

  // Hearing a line again, the speed and the subtitle timing
  // (uFrmMainRehear.cpp).
  void CreateRehearControls();
  void BtReplayExecute();
  void BtLoopExecute();
  void BtAutoPauseExecute();
  void SpeedSlower();
  void SpeedFaster();
  void SpeedNormal();
  void SetSpeed(float ASpeed);
  // The window's speed on the player; the next video plays at it too.
  void ApplySpeed();
  // Subtitles later by AMs (earlier when negative), on top of earlier shifts.
  void ShiftSrt(int64_t AMs);
  void SrtEarlier();
  void SrtLater();
  // The line whose start is nearest before the position starts there.
  void AlignSrtLine();
  void ResetSrtOffset();
  // After the times in SrtLists changed: the index, the frames, the panel.
  void SrtTimesChanged();
  void ShowRehearState();

  // Subtitles fitted to the speech, and saved (uFrmMainSync.cpp).
  // Starts a fit in the background, or stops the running one.
  void FitSrtToSpeech();
  // Stops a running fit; false when none ran.
  bool CancelSpeechFit();
  void SpeechFitNews();
  // The lines as read, fitted by AFit (made for as many entries).
  void ApplySrtFit(const TSubtitleFit& AFit);
  // Back to the times as read: no offset, no fit.
  void RestoreSrtTiming();
  void SaveSrtAs();
  void AddSpeechFitActions(QMenu* AMenu);

  // The lines' pictures, asked for the rows in view and shown as they
  // arrive; the theme's colours again on every widget when the desktop
  // switches between light and dark (uFrmMainLines.cpp, uFrmMainTheme.cpp).
  void WantLineThumbnails();
  Q_INVOKABLE void LineThumbnailsArrived();
  // The subtitles' times moved: rows find their pictures at the new times.
  void LinesTimesChanged();
  void ApplyThemeColors();
  class TThemeWatch* ThemeWatch = nullptr;

  // Toolbar, setup dialog and About window.
  void CreateToolbar();
  void BtGearExecute();
  void BtInfoExecute();

  // The lines panel, the match count, the empty window's hint and the
  // desktop's media controls (uFrmMainLines.cpp).
  void BuildLines();
  void ApplyLinesColors();
  void SetLinesShown(bool AisShown);
  // After the subtitles were loaded or cleared.
  void LinesSrtChanged();
  // Makes the match playback stands in the current one.
  void FollowMatch();
  // What the lines panel says when there are no lines to show.
  void ShowLinesHint();
  void LinesVideoOpened(const QString& AFileName);
  void LinesPlayerMax(uint64_t ATime);
  // Typing narrows the list and counts the matches without seeking.
  void LinesSearchEdited(const QString& AText);
  // Enter searched: the list and the count follow.
  void MatchesFound(const QString& AText);
  void ShowMatchCount();
  // To the start of the next or previous line, as the wheel.
  void StepLine(bool AisForward);
  void SetPlayerVolume(double AVolume);

  // Searching the library instead of this video, its folders and its
  // indexing in the background (uFrmMainLibrary.cpp).
  void BuildLibrary();
  // Ends the library's workers before anything they report to goes.
  void StopLibrary();
  void SetLibraryScope(bool AisLibrary);
  // Typing in library scope: the query runs on a worker, its hits fill the
  // lines panel as they come.
  void LibrarySearchEdited(const QString& AText);
  void LibraryHits(quint64 ANumber, const std::vector<TLibraryHit>& AHits);
  void LibraryDone(quint64 ANumber, qint64 ATotal, bool AisAtLeast);
  // Up / Down in the search box walk the hits; Enter opens the one picked.
  void LibraryStep(int ADirection);
  void SearchBoxEnter();
  // Opens the hit's video unless it is the open one and jumps to the hit.
  void OpenLibraryRow(int ARow);
  // Seeks to the hit once the player can (at once unless a video is opening).
  void LibraryJumpWhenReady();
  // Makes the opened hit's line the current match, once the matches hold it.
  void SelectLibraryMatch();
  void ShowLibraryFolders();
  // Brings the index up to date with the folders (none: stops).
  void StartIndexing();
  // The search box's grey text names what it searches and its key.
  void ShowSearchPlaceholder();
  // Subtitles on the picture or in the strip under it, as the setting says.
  void ApplySubtitleOverlay();
  // "x in y videos", or "" before a query is done.
  QString LibraryCountText() const;
  // The library cannot be used: said once, the window goes on with single files.
  void LibraryUnavailable(const QString& AReason);
  void SayLibrary(const QString& AText, bool AisProblem, int AShowMs);
  TLibraryQueryThread* LibraryQuery();

  // The habits of a desktop player (uFrmMainHabits.cpp).
  // Pauses, or steps a frame while paused.
  void StepFrames(int ASteps);
  void StepAbLoop();
  // Saves the frame on screen as a PNG in the user's pictures folder.
  void SaveFrame();
  // Opens the next (ADirection > 0) or previous video of the open one's folder.
  void OpenSiblingVideo(int ADirection);
  // The picture's menu: sound track, subtitles, the saved frame.
  void ShowVideoMenu(const QPoint& AGlobal);
  // The subtitle choices (candidates, "Subtitles off") added to AMenu.
  void AddSubtitleChoices(QMenu* AMenu);
  // Opened videos: the recent list, and where each was left (uFrmMainResume.cpp).
  // What the open video's state is now, kept for its next open.
  void RememberVideo();
  // Applies what was kept of AFileName as it opens; answers the subtitles to read.
  QString ResumeVideo(const QString& AFileName);
  void ShowRecentMenu(const QPoint& AGlobal);
  void AddRecentFiles(QMenu* AMenu);
  // A short word in the status line that goes by itself.
  void SayBriefly(const QString& AText);

  // Lines to a flash-card deck (uFrmMainExport.cpp).
  void BuildExport();
  // The line being spoken, or the lines panel's selected rows when more
  // than one is selected.
  void ExportCurrentLines();
  // Every match of the search in the lines panel: this video's, or the
  // library's hits listed.
  // ATarget: the add-on API, the file, or the add-on when it answers.
  void ExportAllMatches(TDeckExportOptions::TTarget ATarget);
  void ExportSelectedRows(TDeckExportOptions::TTarget ATarget);
  void ExportToDeck(std::vector<TExportLine> ALines, TDeckExportOptions::TTarget ATarget);
  TExportLine ExportLineOf(int32_t AEntry) const;
  // The lines the keys and the menu take: the line being spoken or the
  // selected rows; the selected rows; every match.
  std::vector<TExportLine> CurrentLines() const;
  std::vector<TExportLine> SelectedRowLines() const;
  std::vector<TExportLine> MatchLines() const;
  void ShowLinesMenu(const QPoint& AGlobal);
  // Clips and supercuts: the keys ask where, then the export runs.
  void AskSaveClips();
  void AskSaveSupercut();
  QString ClipFolder() const;
  bool isExportRunning();
  void ShowExportProgress(size_t ACount, const QString& AText);
  // Ends a running export (its notes made so far are written).
  void StopDeckExport();

  // The keyboard (uFrmMainKeys.cpp).
  void BuildKeys();
  void RunKey(TKeyAction AAction);
  void ToggleFullScreen();

  // No wheel seek pending; no accumulated offset ever reaches it.
  static constexpr int64_t WheelIdle = 0x0FFFFFFFFFFFFFFF;
  // The subtitle strip's largest share of the room it splits with the picture.
  static constexpr double MaxSrtPanelShare = 0.3;

  QStringList FArgs;
  bool isFirst = true;
  bool FisStartOpened = false;
  bool FisErrorsDeferred = false;
  QStringList FPendingErrors;  // said before the first show, shown after it
  QPointer<QMessageBox> FOpenUriBox;
  int64_t FTime = 0;
  uint64_t FPreparedNext = ~0ull;  // the wheel's next step the frames were asked for
  TMfPlayer* MfPlayer = nullptr;  // owned
  TSrtLists SrtLists;
  // Where SrtLists came from, the other choices for this video, and the
  // encoding the user chose (empty: detected).
  TSubtitleCandidate FSubCandidate;
  std::vector<TSubtitleCandidate> FSubCandidates;
  QByteArray FSubEncoding;
  TSrtIndex SrtIndex;
  TSubtitleReader* SubReader = nullptr;
  // The second subtitles: where they came from, their entries as read, and
  // one line of them per entry of SrtLists (empty: none chosen).
  TSubtitleReader* SubReader2 = nullptr;  // made when first chosen
  TSubtitleCandidate FSub2Candidate;
  TSrtLists FSrt2Loaded;
  TSrtLists FSrt2Aligned;
  QString FResumeSubtitle2;  // kept for the video opening, read once its candidates are known
  TIdleHider* FullScreenHider = nullptr;
  std::unique_ptr<TVideoMemory> VideoMemory;
  std::optional<int64_t> FResumeOffsetMs;  // the kept subtitle offset, once the lines arrive
  TSubtitleFit FResumeFit;  // the kept fit to the speech, likewise
  uint16_t FFollowedEntry = 0xFFFF;  // the line FollowMatch looked at last
  int64_t FWheelCount = WheelIdle;
  int64_t LWheelCount = 0;
  bool FisPlaying = false;
  TLineLoop* LineLoop = nullptr;
  float FSpeed = 1.0f;
  int64_t FSrtOffset = 0;  // ms added to every subtitle time
  TSrtLists FSrtLoaded;    // the entries as read while an offset or a fit applies
  TSrtLists FSrtFitted;    // FSrtLoaded fitted to the speech, what offsets move; empty: not fitted
  TSubtitleFit FSrtFit;  // how FSrtFitted was fitted, remembered with the video
  TSpeechFitJob* SpeechFit = nullptr;  // the running fit, a child

  // Components.
  QWidget* LayoutI = nullptr;
  QSplitter* Splitter1 = nullptr;
  TImageView* Image = nullptr;
  TOverlayLabel* lbImg = nullptr;
  QGraphicsDropShadowEffect* selbImg = nullptr;
  QPropertyAnimation* falbImg = nullptr;
  TOverlayPath* ptImg = nullptr;
  QSequentialAnimationGroup* faptImg = nullptr;
  TSrtPanel* lbSrt = nullptr;
  QWidget* Rectangle = nullptr;
  QWidget* LayoutB = nullptr;
  QWidget* LayoutBL = nullptr;
  QWidget* LayoutBR = nullptr;
  TSrtEdit* EdSrt = nullptr;
  QWidget* LayoutM = nullptr;
  QWidget* LayoutML = nullptr;
  QLabel* lbTime = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  QTimer* ImageTimer = nullptr;

  TFMXBtn* BtOpen = nullptr;
  TFMXBtn* BtSrtOpen = nullptr;
  TFMXBtn* BtSrtRegEx = nullptr;
  TFMXBtn* BtHeard = nullptr;
  TFMXBtn* BtSearch = nullptr;
  TFMXBtn* BtSrtBack = nullptr;
  TFMXBtn* BtSrtNext = nullptr;
  TFMXBtn* BtGear = nullptr;
  TFMXBtn* BtInfo = nullptr;
  TFMXPlayPauseBtn* BtPlayPause = nullptr;
  TFMXPlayFwdBtn* BtPlayFwd = nullptr;
  TFMXPlayRwdBtn* BtPlayRwd = nullptr;
  TFMXPosBar* TimeBar = nullptr;
  TFMXVolBar* VolumeBar = nullptr;

  QSplitter* SplitterL = nullptr;
  TLinesPanel* LinesPanel = nullptr;
  TFMXBtn* BtLines = nullptr;
  QLabel* lbMatches = nullptr;
  QLabel* lbHint = nullptr;
  TMprisService* Mpris = nullptr;
  float FVolume = 1;
  float FMutedVolume = -1;
  QString FVideoFile;  // the open video, as opened
  bool isLibraryScope = false;
  TFMXBtn* BtScope = nullptr;
  QLabel* lbLibrary = nullptr;  // indexing progress and what went wrong
  QTimer* LibrarySayTimer = nullptr;
  TLibraryQueryThread* FLibraryQuery = nullptr;  // made on first use
  TLibraryIndexThread* LibraryIndex = nullptr;
  quint64 FLibraryQueryNo = 0;  // the query whose hits are wanted
  bool isLibraryFresh = true;   // the panel holds hits of that query (or none is running)
  qint64 FLibraryTotal = -1;    // its count once done
  bool isLibraryTotalAtLeast = false;  // there are more than FLibraryTotal
  bool isLibraryUnavailable = false;
  std::optional<uint64_t> FLibraryJump;  // where a hit opened asks the player to go
  std::optional<int64_t> FLibraryMatchMs;  // the hit's line, found among the matches once they are there
  QString FLibraryNote;  // the database was rebuilt: said until the update ends
  TLibraryAlias FLibraryAlias;  // how a hit's video whose name is not text is opened
  TFMXBtn* BtReplay = nullptr;
  TFMXBtn* BtLoop = nullptr;
  TFMXBtn* BtAutoPause = nullptr;
  QLabel* lbRehear = nullptr;  // speed and subtitle timing, while not normal
  std::unique_ptr<TDeckExportJob> FDeckJob;  // the running (or last) export
  std::unique_ptr<TExportJob<TClipJobResult>> FClipJob;  // the running (or last) clips or supercut
  QString FClipWhere;  // the folder or file it writes
  bool isSupercutJob = false;
  QProgressDialog* FExportProgress = nullptr;  // either export's, when it has many lines
  bool isDeckAddOn = false;  // the flash-card program's add-on answered when last asked
  TTranscriptWorker* Transcriber = nullptr;  // made on first use
  QString FTranscriptVideo;     // the video being transcribed
  bool isTranscriptAsked = false;  // by the menu: what goes wrong is said
  QString FTranscriptNote;      // said in the panel for a video without lines
  QLabel* lbTranscript = nullptr;  // the panel's mark over a transcript
  THeardWorker* HeardWorker = nullptr;  // made on first use
  QString FHeardPhrase;                  // the words whose hits are shown or spotted
  std::vector<THeardHit> FHeardShown;    // among the matches, in time order
  int32_t FHeardIndex = -1;              // the current match when it is a heard hit
  bool isHeardRegExSaid = false;         // that a pattern cannot be heard
};

// Playback speeds the keys step through, slowest first.
constexpr int SpeedStepCount = 11;
extern const float SpeedSteps[SpeedStepCount];
// The next step slower (ADirection < 0) or faster (> 0) than ASpeed, or 1
// for 0; the ends stay.
float NextSpeed(float ASpeed, int ADirection);
// AList with AOffsetMs added to every time, none below 0.
TSrtLists ShiftedSrtLists(const TSrtLists& AList, int64_t AOffsetMs);
