// The request logic on a scripted framework: the cases real media cannot
// produce on demand.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

#include "tests/player/FakeFramework.h"
#include "tests/player/PlayerTestUtil.h"

namespace {

// The script is copied in before the recording player is built in the constructor body; Framework
// is declared first, so it is built first and outlives Player.
struct TFakePlayer {
  explicit TFakePlayer(TFakeScript AScript = {}) : Framework(std::make_shared<TFakeFramework>()) {
    Framework->Script = std::move(AScript);
    Player = std::make_unique<TRecordingPlayer>(Framework);
  }
  // An open counts only once the session's queued events are all delivered, so the state checked
  // next is the settled one.
  bool Open() { return Player->OpenAndWait("any.mp4", 3000) && Settle(); }
  // Lets every event the session has queued reach the player.
  bool Settle() { return Framework->Session->Drain() && WaitUntil([&] { return (*Player)->CanMfPosThread.load(); }, 10000); }
  TFakeSession& Session() { return *Framework->Session; }
  TMfPlayer& operator*() { return **Player; }
  TMfPlayer* operator->() { return Player->get(); }

  std::shared_ptr<TFakeFramework> Framework;
  std::unique_ptr<TRecordingPlayer> Player;
};

TFakeScript Quiet() {  // no events after commands: the request logic alone
  TFakeScript script;
  script.isEventPerCommand = false;
  return script;
}

}  // namespace

TEST(PlayerRequests, FrameworkThatCannotStartAbortsSilently) {
  auto framework = std::make_shared<TFakeFramework>();
  // A failing startup surfaces as ESilentAbort from the constructor itself.
  framework->StartupResult = E_FAIL;
  EXPECT_THROW(TMfPlayer(framework, nullptr, nullptr, nullptr), ESilentAbort);
}

TEST(PlayerRequests, StartSequenceShowsAFramePausesAndDeliversTheDuration) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  // The duration comes from the script, 10 s in hundred-nanosecond units; the top-left pixel is
  // the fake frame's colour.
  EXPECT_EQ(p.Player->LastDuration, SecToHns(10));
  EXPECT_EQ(p.Player->LastFrame.pixel(0, 0), 0xff336699);
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  // After the opening pause a command still awaits the session's answer.
  EXPECT_TRUE(p->IsPending());
  const auto calls = p.Session().Calls();
  // at answers the index of the first call of that name, or the count of calls when there is none,
  // so a missing call sorts last.
  const auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
  EXPECT_LT(at("SetTopology"), at("Start"));
  EXPECT_LT(at("Start"), at("Pause"));
}

TEST(PlayerRequests, PauseAndStopWhilePendingWaitOrDispatch) {
  // Quiet: no event ever answers the opening pause, so the player stays pending for the whole
  // test.
  TFakePlayer p(Quiet());
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(p->IsPending());
  const int pauses = p.Session().Count("Pause");

  // Pause leaves its request waiting.
  EXPECT_EQ(p->Pause(), E_FAIL);
  // While pending, Pause answers E_FAIL yet records reqPause and the Pausing state without calling
  // the session.
  EXPECT_EQ(p->State(), TPlayerState::Pausing);
  EXPECT_EQ(p->mfpControl.Request, TRequest::reqPause);
  EXPECT_EQ(p.Session().Count("Pause"), pauses);

  // Stop dispatches the waiting pause but does not stop the session.
  EXPECT_EQ(p->Stop(), S_OK);
  // Stop sends the waiting pause to the session and takes its place as the waiting request.
  EXPECT_EQ(p.Session().Count("Pause"), pauses + 1);
  EXPECT_EQ(p.Session().Count("Stop"), 0);
  EXPECT_EQ(p->State(), TPlayerState::Stopping);
  EXPECT_EQ(p->mfpControl.Request, TRequest::reqStop);

  // A waiting seek answers its own target as the position.
  p.Session().Position = 1234;
  // The session's position is 1234, so GetPosition answering the target shows it reads the waiting
  // seek, not the session.
  EXPECT_EQ(p->SetPosition(Hns(4)), S_OK);
  EXPECT_EQ(p->mfpControl.Request, TRequest::reqSeek);
  uint64_t pos = 0;
  EXPECT_EQ(p->GetPosition(pos), S_OK);
  EXPECT_EQ(pos, Hns(4));
  // And no Start at the target has gone out yet.
  EXPECT_EQ(p.Session().Count("Start@" + std::to_string(Hns(4))), 0);
}

TEST(PlayerRequests, EndOfPresentationRestartsTheClockWithoutASessionCall) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  const int starts = p.Session().Count("Start");
  // The session stands at the end, 10 s, when the event arrives.
  p.Session().Position = Hns(10);
  p.Session().Push({MEEndOfPresentation, S_OK, {}, {}});
  ASSERT_TRUE(p.Settle());
  // The end event leaves the state Started with the ended flag set, and sends no Start to the
  // session.
  EXPECT_EQ(p->State(), TPlayerState::Started);
  EXPECT_TRUE(p->IsPresentationEnded());
  EXPECT_EQ(p.Session().Count("Start"), starts);
  const size_t seen = p.Player->Reports.size();
  // The next report after the end says not playing.
  ASSERT_TRUE(WaitUntil([&] { return p.Player->Reports.size() > seen; }, 10000));
  EXPECT_FALSE(p.Player->Reports.back().isPlaying);

  // Play from the end starts over, and the player keeps playing.
  p->StartPause();
  // Play from the end sends a Start at zero and clears the ended flag.
  ASSERT_TRUE(p.Settle());
  EXPECT_GE(p.Session().Count("Start@0"), 1);
  EXPECT_FALSE(p->IsPresentationEnded());
  EXPECT_EQ(p->State(), TPlayerState::Started);
}

TEST(PlayerRequests, ResumeSeeksToThePositionShownAndKeepsPlaying) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  // Move the session to 3 s and wait for a report, so the player has read that position before the
  // play.
  p.Session().Position = Hns(3);
  const size_t seen = p.Player->Reports.size();
  ASSERT_TRUE(WaitUntil([&] { return p.Player->Reports.size() > seen; }, 10000));
  const int pauses = p.Session().Count("Pause");
  p->StartPause();
  ASSERT_TRUE(p.Settle());
  EXPECT_EQ(p->State(), TPlayerState::Started);
  EXPECT_EQ(p.Session().Count("Pause"), pauses);  // the worker did not pause again
  EXPECT_GE(p.Session().Count("Start@" + std::to_string(Hns(3))), 1);
  EXPECT_EQ(p.Session().Count("Start@0"), 0);  // no detour to an old target
  // A second StartPause pauses again.
  p->StartPause();
  ASSERT_TRUE(p.Settle());
  EXPECT_EQ(p->State(), TPlayerState::Paused);
}

TEST(PlayerRequests, FailedSeekGivesUpAndTheNextRequestIsCarriedOut) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  // Every seek now fails at the session.
  p.Session().SeekResult = E_FAIL;
  QElapsedTimer clock;
  clock.start();
  p->SetNewPosition(Hns(3));
  // Wait up to 6 s for CanMfPosThread; the check below needs that within 4.5 s.
  ASSERT_TRUE(WaitUntil([&] { return p->CanMfPosThread.load(); }, 6000));
  // Known at once, not after the 5 s a seek may take to settle.
  EXPECT_LT(clock.elapsed(), 4500);
  // A failed seek leaves the player paused and pending.
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  EXPECT_TRUE(p->IsPending());

  p.Session().SeekResult = S_OK;
  const int frames = p.Player->FrameCount;
  // With seeks working again the next target is sent exactly once and brings a new frame.
  p->SetNewPosition(Hns(4));
  ASSERT_TRUE(p.Settle());
  EXPECT_EQ(p.Session().Count("Start@" + std::to_string(Hns(4))), 1);
  EXPECT_GT(p.Player->FrameCount, frames);
  EXPECT_EQ(p->State(), TPlayerState::Paused);
}

TEST(PlayerRequests, SeekInAStateThatCannotSeekDoesNothingAndFreesSeeking) {
  TFakePlayer p(Quiet());
  ASSERT_TRUE(p.Open());
  // A stop requested directly reaches Stopped at once.
  p->SendPlayerRequest(TRequest::reqStop);
  ASSERT_EQ(p->State(), TPlayerState::Stopped);
  p->SetNewPosition(Hns(2));
  // Settle must see CanMfPosThread after a seek that did nothing, and no Start at 2 s goes out.
  ASSERT_TRUE(p.Settle());
  EXPECT_EQ(p.Session().Count("Start@" + std::to_string(Hns(2))), 0);
  EXPECT_EQ(p->State(), TPlayerState::Stopped);
}

TEST(PlayerRequests, PausedEventOnAPausedPlayerIsNotAnsweredWithAnotherPause) {
  TFakePlayer p;  // this session answers every pause with a paused event
  ASSERT_TRUE(p.Open());
  const int pauses = p.Session().Count("Pause");
  // The opening sends at most two pauses; 200 ms later none more came, so an answer did not
  // trigger another.
  EXPECT_LE(pauses, 2);
  Pump(200);
  EXPECT_EQ(p.Session().Count("Pause"), pauses);
  // A paused event pushed by hand on a paused player causes no further Pause call.
  p.Session().Push({MESessionPaused, S_OK, {}, {}});
  ASSERT_TRUE(p.Settle());
  EXPECT_EQ(p.Session().Count("Pause"), pauses);
  EXPECT_EQ(p->State(), TPlayerState::Paused);
}

TEST(PlayerRequests, LatePausedEventDoesNotUndoAPlayThatFollowedThePause) {
  TFakePlayer p(Quiet());
  ASSERT_TRUE(p.Open());
  ASSERT_EQ(p->State(), TPlayerState::Paused);
  p->StartPause();
  ASSERT_TRUE(p.Settle());
  ASSERT_EQ(p->State(), TPlayerState::Started);
  const int pauses = p.Session().Count("Pause");
  // The session's answer to the pause before the play comes only now.
  p.Session().Push({MESessionPaused, S_OK, {}, {}});
  ASSERT_TRUE(p.Settle());
  // The late paused event neither sends a pause nor turns the state back to Paused.
  EXPECT_EQ(p.Session().Count("Pause"), pauses);
  EXPECT_EQ(p->State(), TPlayerState::Started);
}

TEST(PlayerRequests, EventsWithAFailedStatusAreIgnoredAndEventsGoOn) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  p->StartPause();
  ASSERT_TRUE(p.Settle());
  ASSERT_EQ(p->State(), TPlayerState::Started);
  // A paused event with a failed status leaves the state as it was; the next good one is still
  // handled.
  p.Session().Push({MESessionPaused, E_FAIL, {}, {}});
  ASSERT_TRUE(p.Settle());
  EXPECT_EQ(p->State(), TPlayerState::Started);
  p.Session().Push({MESessionPaused, S_OK, {}, {}});
  ASSERT_TRUE(p.Settle());
  EXPECT_EQ(p->State(), TPlayerState::Paused);
  // A null event is refused with E_POINTER.
  EXPECT_EQ(p->HandleEvent(nullptr), E_POINTER);
}

TEST(PlayerRequests, NewPresentationSetsAFreshTopology) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  const int topologies = p.Session().Topologies();
  p.Session().Push({MENewPresentation, S_OK, {}, {}});  // carries no descriptor: ignored
  ASSERT_TRUE(p.Settle());
  EXPECT_EQ(p.Session().Topologies(), topologies);
  EXPECT_EQ(p->State(), TPlayerState::Paused);

  // A descriptor with one selected 20 s video stream makes the event a real new presentation.
  auto pd = std::make_shared<TPresentationDescriptor>();
  pd->Duration = Hns(20);
  pd->Streams = {{TMajorType::Video, true}};
  TMediaEvent event{MENewPresentation, S_OK, {}, pd};
  // Handled directly on this thread: one more topology is set and the state goes back to
  // OpenPending.
  EXPECT_EQ(p->HandleEvent(&event), S_OK);
  EXPECT_EQ(p.Session().Topologies(), topologies + 1);
  EXPECT_EQ(p->State(), TPlayerState::OpenPending);
}

TEST(PlayerRequests, CloseThatIsNeverConfirmedEndsAfterTheWait) {
  TFakeScript script;
  // The script never confirms the close, so MediaShutDown must end by its own wait.
  script.isCloseConfirmed = false;
  TFakePlayer p(script);
  ASSERT_TRUE(p.Open());
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(p->MediaShutDown());
  EXPECT_GE(clock.elapsed(), 1900);  // the 2 s wait for the confirmation ran out
  EXPECT_EQ(p->State(), TPlayerState::Closed);
  // Shutdown still reaches the session exactly once.
  EXPECT_EQ(p.Session().Count("Shutdown"), 1);
}

TEST(PlayerRequests, EventsWhileClosingAreNotHandledButStillRequested) {
  TFakeScript script;
  script.isCloseConfirmed = false;
  TFakePlayer p(script);
  ASSERT_TRUE(p.Open());
  auto& session = p.Session();
  // Acts as the framework: once Close is called it sends two events the player must not act on,
  // then the closed event.
  std::thread framework([&session] {
    while (session.Count("Close") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    session.Push({MEEndOfPresentation, S_OK, {}, {}});
    session.Push({MESessionCapabilitiesChanged, S_OK, 99u, {}});
    session.Drain();
    session.Push({MESessionClosed, S_OK, {}, {}});
  });
  QElapsedTimer clock;
  clock.start();
  // Event requests so far; the close adds two, one after each of the two unhandled events.
  const int requests = session.Count("BeginGetEvent");
  EXPECT_TRUE(p->MediaShutDown());
  framework.join();
  EXPECT_LT(clock.elapsed(), 1500);  // the closed event ended the wait
  // The end event came during the close and was not handled, so the ended flag stays clear.
  EXPECT_FALSE(p->IsPresentationEnded());
  EXPECT_EQ(session.Count("BeginGetEvent"), requests + 2);  // none after the closed event
}

// A failing step is reported to the owner, and the session is ended all the
// same so that it stops calling back.
TEST(PlayerRequests, FailingStopOrCloseIsReportedAndStillEndsTheSession) {
  // Once with Stop failing and once with Close failing, each with MF_E_INVALIDREQUEST.
  for (bool isStopFailing : {true, false}) {
    SCOPED_TRACE(isStopFailing ? "stop fails" : "close fails");
    TFakeScript script;
    (isStopFailing ? script.StopResult : script.CloseResult) = MF_E_INVALIDREQUEST;
    TFakePlayer p(script);
    ASSERT_TRUE(p.Open());
    // After a command the next one waits for the session's answer; a close
    // request clears that, so the stop goes to the session itself.
    p->SendPlayerRequest(TRequest::reqClose);
    ASSERT_FALSE(p->IsPending());
    // ShutDown answers the failing step's error, yet Stop, Close and Shutdown each reach the
    // session once and the state ends Closed.
    EXPECT_EQ(p->ShutDown(), MF_E_INVALIDREQUEST);
    EXPECT_EQ(p.Session().Count("Stop"), 1);
    EXPECT_EQ(p.Session().Count("Close"), 1);
    EXPECT_EQ(p.Session().Count("Shutdown"), 1);
    EXPECT_EQ(p->State(), TPlayerState::Closed);
  }
}

TEST(PlayerRequests, MediumWithNeitherVideoNorAudioDoesNotOpen) {
  TFakeScript script;
  // The only stream is neither video nor audio.
  script.Streams = {{TMajorType::Other, true}};
  TFakePlayer p(script);
  // The open is refused with MF_E_NOT_AUDIO_OR_VIDEO and leaves no timers running; shutting down
  // after it still answers true.
  EXPECT_EQ(p->OpenURL("hints.mp4"), MF_E_NOT_AUDIO_OR_VIDEO);
  EXPECT_EQ(p->State(), TPlayerState::Closed);
  EXPECT_FALSE(p->HasTimers());
  EXPECT_TRUE(p->MediaShutDown());
}

TEST(PlayerRequests, UnselectedExtraStreamsDoNotStopTheOpen) {
  TFakeScript script;
  // The third stream is of another type but not selected, so it does not block the open.
  script.Streams = {{TMajorType::Video, true}, {TMajorType::Audio, true}, {TMajorType::Other, false}};
  TFakePlayer p(script);
  ASSERT_TRUE(p.Open());
  EXPECT_TRUE(p->HasVideo());
}

TEST(PlayerRequests, FailedOpenResetsTheControllerButKeepsThePosition) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  // Set a volume and a 3 s position, and wait for a report so the player holds that position.
  p->SetVolume(0.3f);
  p.Session().Position = Hns(3);
  const size_t seen = p.Player->Reports.size();
  ASSERT_TRUE(WaitUntil([&] { return p.Player->Reports.size() > seen; }, 10000));
  // The next open fails at resolving the file.
  p.Framework->Script.ResolveResult = E_FILE_NOT_FOUND;
  EXPECT_EQ(p->OpenURL("gone.mp4"), E_FILE_NOT_FOUND);
  EXPECT_EQ(p->State(), TPlayerState::Closed);
  // The failed open clears the request, sets volume back to 1.0 and duration to 0, and stops the
  // timers; only the position, 3 s, is kept.
  EXPECT_EQ(p->mfpControl.Request, TRequest::reqNone);
  EXPECT_EQ(p->Volume(), 1.0f);
  EXPECT_EQ(p->Duration(), 0u);
  EXPECT_EQ(p->Position(), Hns(3));
  EXPECT_FALSE(p->HasTimers());
}

TEST(PlayerRequests, VolumeReadsTheLoudestChannelAndSetsThemAll) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  // Volume reads the loudest of the three channels, 0.7.
  p.Session().SetChannels({0.2f, 0.7f, 0.5f});
  EXPECT_FLOAT_EQ(p->GetVolume(), 0.7f);
  // Setting clamps to 0..1 and writes one value to every channel: 1.5 gives 1.0 on all three, -0.2
  // gives 0.0.
  p->SetVolume(1.5f);
  EXPECT_EQ(p.Session().Channels(), (std::vector<float>{1.0f, 1.0f, 1.0f}));
  p->SetVolume(-0.2f);
  EXPECT_EQ(p.Session().Channels(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(p->Volume(), 0.0f);
}

TEST(PlayerRequests, StatusTimerInterval) {
  TFakePlayer p;
  ASSERT_TRUE(p.Open());
  // 0 and 2,000,000,000 both read back as 1, while 250 and 100 are kept as set.
  for (auto [set, expected] : {std::pair{0u, 1u}, {2000000000u, 1u}, {250u, 250u}, {100u, 100u}}) {
    p->SetStatusTimerInterval(set);
    EXPECT_EQ(p->StatusTimerInterval(), expected);
  }
}
