/*
 * Exercises the MPRIS player service over the session bus the way another program would: calls go
 * out on a second, separately named connection and are waited for with a running event loop, so
 * that the service on this same thread can answer. Get, Set and Call wrap the standard property
 * and method calls, and TSignalLog collects PropertiesChanged and Seeked on that client
 * connection. TSignalLog uses a Ping round trip to know that the bus has delivered earlier
 * traffic. The tests cover the properties and the status derived from them, how commands become
 * request signals with clamping or dropping, which changes are announced, how OpenUri vets file
 * URIs, a command-line client, a second instance and running without a bus.
 */
#include "desktop/uMprisService.h"
#include "subtitles/uSubtitleFile.h"
#include "tests/common/Fixtures.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString PlayerIface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString RootIface = QStringLiteral("org.mpris.MediaPlayer2");
// Player times are in 100 ns units, while bus times are microseconds: 12.5 s reported here reads
// back as 12500000, so one bus unit is ten player units.
constexpr uint64_t Sec = 10000000;  // 100-ns units

// What another program on the bus sees: its own connection, calls that wait
// for their answer while this thread keeps serving the service.
QDBusConnection Client() {
  // The function-local static makes the named connection once and reuses it; because it is not the
  // service's own connection, calls reach the service as if from another program.
  static const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
  return bus;
}

// Waiting on the watcher's finished signal through QSignalSpy::wait spins the event loop, which is
// what lets the service in this thread send its reply; a call that has already finished skips the
// wait, and the 10 s limit bounds both the call and the wait.
QDBusMessage Send(const QDBusMessage& AMessage) {
  QDBusPendingCall call = Client().asyncCall(AMessage, 10000);
  QDBusPendingCallWatcher watcher(call);
  QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
  if (!call.isFinished()) done.wait(10000);
  return call.reply();
}

// Addresses the service's fixed name and object path on whichever interface is given, with the
// arguments in the order listed.
QDBusMessage Call(const QString& AIface, const QString& AMethod, const QVariantList& AArgs = {}) {
  QDBusMessage m = QDBusMessage::createMethodCall(TMprisService::ServiceName, TMprisService::ObjectPath,
                                                  AIface, AMethod);
  m.setArguments(AArgs);
  return Send(m);
}

// An error reply is recorded as a non-fatal failure and yields an invalid QVariant, so the
// caller's own expectation fails as well instead of the test stopping.
QVariant Get(const QString& AIface, const QString& AName) {
  const QDBusMessage reply = Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                  {AIface, AName});
  if (reply.type() != QDBusMessage::ReplyMessage) {
    ADD_FAILURE() << "Get " << qPrintable(AName) << ": " << qPrintable(reply.errorMessage());
    return {};
  }
  // The property value comes back wrapped in a QDBusVariant and is unwrapped here.
  return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Properties.Set takes its value as a variant, hence the QDBusVariant wrapper; the reply is
// returned so callers can check whether the set was accepted.
QDBusMessage Set(const QString& AName, const QVariant& AValue) {
  return Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
              {PlayerIface, AName, QVariant::fromValue(QDBusVariant(AValue))});
}

// The signals a client receives from the service's object.
class TSignalLog : public QObject {
  Q_OBJECT
 public:
  // Both subscriptions go on the client connection, so the log sees exactly what an outside
  // listener would.
  TSignalLog() {
    Client().connect(TMprisService::ServiceName, TMprisService::ObjectPath,
                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                     this, SLOT(Changed(QDBusMessage)));
    Client().connect(TMprisService::ServiceName, TMprisService::ObjectPath, PlayerIface,
                     QStringLiteral("Seeked"), this, SLOT(Seeked(QDBusMessage)));
    // The bus routes signals to us only once it has our match rules, which
    // went out before this round trip on the same connection.
    Settle();
  }
  // The client connection is static and outlives every log, so the log's subscriptions are removed
  // when the log is destroyed.
  ~TSignalLog() override { Client().disconnect(QString(), QString(), QString(), QString(), this, nullptr); }

  // Signals travel through the bus daemon: a round trip after them makes
  // sure everything sent before has arrived.
  void Settle() { Call(QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")); }

  // One changed-properties map per PropertiesChanged signal, in arrival order; Seeks holds each
  // Seeked position in microseconds.
  QList<QVariantMap> Changes;
  QList<qlonglong> Seeks;

 public slots:
  // Argument 0 names the interface whose properties changed and argument 1 is the map of new
  // values; only the Player interface is expected here.
  void Changed(const QDBusMessage& AMessage) {
    EXPECT_EQ(AMessage.arguments().value(0).toString(), PlayerIface);
    Changes << qdbus_cast<QVariantMap>(AMessage.arguments().value(1));
  }
  void Seeked(const QDBusMessage& AMessage) { Seeks << AMessage.arguments().value(0).toLongLong(); }
};

class MprisTest : public ::testing::Test {
 protected:
  // Registration must succeed before any call, since every call is addressed to the service's bus
  // name.
  void SetUp() override { ASSERT_TRUE(Service.Register()); }
  TMprisService Service;
};

TEST_F(MprisTest, ShowsThePlayerStateToOtherPrograms) {
  EXPECT_EQ(Service.BusName(), TMprisService::ServiceName);
  EXPECT_EQ(Get(RootIface, "Identity").toString(), "Quennel");
  EXPECT_TRUE(Get(RootIface, "CanQuit").toBool());
  EXPECT_TRUE(Get(RootIface, "CanRaise").toBool());
  EXPECT_FALSE(Get(RootIface, "HasTrackList").toBool());
  EXPECT_EQ(Get(RootIface, "SupportedUriSchemes").toStringList(), QStringList{"file"});
  // A type for every kind of video the program opens.
  const QStringList types = Get(RootIface, "SupportedMimeTypes").toStringList();
  // The list must be as long as VideoFileExts and must contain the common types checked below.
  EXPECT_EQ(types.size(), VideoFileExts().size()) << qPrintable(types.join(' '));
  for (const char* type : {"video/mp4", "video/x-matroska", "video/webm", "video/quicktime", "video/x-msvideo"})
    EXPECT_TRUE(types.contains(type)) << type;
  EXPECT_DOUBLE_EQ(Get(PlayerIface, "MinimumRate").toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(Get(PlayerIface, "MaximumRate").toDouble(), 2.0);

  // Nothing open yet.
  EXPECT_EQ(Get(PlayerIface, "PlaybackStatus").toString(), "Stopped");
  EXPECT_FALSE(Get(PlayerIface, "CanPlay").toBool());
  EXPECT_FALSE(Get(PlayerIface, "CanSeek").toBool());
  EXPECT_TRUE(Get(PlayerIface, "CanControl").toBool());

  // The second argument is the length; 0 leaves it unknown until SetDuration supplies 95 s.
  Service.SetTrack("/videos/Talk demo.mp4", 0);
  Service.SetDuration(95 * Sec);
  Service.ReportPosition(12 * Sec + 5000000, true);
  Service.SetVolume(0.25);
  Service.SetRate(1.25);
  EXPECT_EQ(Get(PlayerIface, "PlaybackStatus").toString(), "Playing");
  EXPECT_DOUBLE_EQ(Get(PlayerIface, "Rate").toDouble(), 1.25);
  EXPECT_EQ(Get(PlayerIface, "Position").toLongLong(), 12500000);
  EXPECT_DOUBLE_EQ(Get(PlayerIface, "Volume").toDouble(), 0.25);
  for (const char* can : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"})
    EXPECT_TRUE(Get(PlayerIface, can).toBool()) << can;
  const QVariantMap meta = qdbus_cast<QVariantMap>(Get(PlayerIface, "Metadata"));
  EXPECT_EQ(meta.value("mpris:length").toLongLong(), 95000000);
  EXPECT_EQ(meta.value("xesam:title").toString(), "Talk demo");
  // The title is the file name without its extension, and the URL percent-encodes the space.
  EXPECT_EQ(meta.value("xesam:url").toString(), "file:///videos/Talk%20demo.mp4");
  EXPECT_EQ(qdbus_cast<QDBusObjectPath>(meta.value("mpris:trackid")).path(), Service.TrackId());

  Service.ReportPosition(12 * Sec + 5000000, false);
  EXPECT_EQ(Get(PlayerIface, "PlaybackStatus").toString(), "Paused");
  // A stop is a pause at the start to the player: it stays a stop until
  // playback starts again.
  Service.SetStatus(TMprisStatus::Stopped);
  Service.ReportPosition(12 * Sec + 5000000, false);
  Service.ReportPosition(0, false);
  EXPECT_EQ(Get(PlayerIface, "PlaybackStatus").toString(), "Stopped");
  Service.ReportPosition(0, true);
  EXPECT_EQ(Get(PlayerIface, "PlaybackStatus").toString(), "Playing");
  Service.SetStatus(TMprisStatus::Stopped);
  // A new track turns a stop into a pause, and clearing the track returns the status to stopped
  // and withdraws pausing.
  Service.SetTrack("/videos/next.mp4", 0);
  EXPECT_EQ(Get(PlayerIface, "PlaybackStatus").toString(), "Paused");
  Service.ClearTrack();
  EXPECT_EQ(Get(PlayerIface, "PlaybackStatus").toString(), "Stopped");
  EXPECT_FALSE(Get(PlayerIface, "CanPause").toBool());
}

// With a 60 s track paused at 20 s, each method must get a normal reply and emit its request
// signal exactly once.
TEST_F(MprisTest, PassesCommandsOnAsRequests) {
  Service.SetTrack("/videos/a.mp4", 60 * Sec);
  Service.ReportPosition(20 * Sec, false);
  struct {
    QString Iface, Method;
    // A pointer to a no-argument signal lets QSignalSpy watch each command's signal in turn.
    void (TMprisService::*Signal)();
  } const commands[] = {
      {PlayerIface, "PlayPause", &TMprisService::PlayPauseRequested},
      {PlayerIface, "Play", &TMprisService::PlayRequested},
      {PlayerIface, "Pause", &TMprisService::PauseRequested},
      {PlayerIface, "Stop", &TMprisService::StopRequested},
      {PlayerIface, "Next", &TMprisService::NextRequested},
      {PlayerIface, "Previous", &TMprisService::PreviousRequested},
      {RootIface, "Raise", &TMprisService::RaiseRequested},
      {RootIface, "Quit", &TMprisService::QuitRequested},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(qPrintable(c.Method));
    QSignalSpy spy(&Service, c.Signal);
    const QDBusMessage reply = Call(c.Iface, c.Method);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_EQ(spy.count(), 1);
  }

  // Seeks and positions arrive as absolute times inside the track; requests
  // for another track or outside this one are dropped.
  const QString track = Service.TrackId();
  struct {
    const char* Name;
    QString Method;
    QVariantList Args;
    std::optional<uint64_t> Target;
  } const seeks[] = {
      {"forward", "Seek", {qlonglong(5000000)}, 25 * Sec},
      {"back past the start", "Seek", {qlonglong(-100000000)}, 0},
      {"past the end", "Seek", {qlonglong(100000000)}, 60 * Sec},
      {"to a position", "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(30000000)}, 30 * Sec},
      {"other track", "SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/quennel/track/999")), qlonglong(1)}, {}},
      {"after the end", "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(61000000)}, {}},
      {"negative", "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(-1)}, {}},
      // Times too far to count in player units saturate, never wrap round.
      {"2^62 forward", "Seek", {qlonglong(1) << 62}, 60 * Sec},
      {"longest forward", "Seek", {std::numeric_limits<qlonglong>::max()}, 60 * Sec},
      {"longest back", "Seek", {std::numeric_limits<qlonglong>::min()}, 0},
      {"2^62 back", "Seek", {-(qlonglong(1) << 62)}, 0},
      {"wraps to 0.4 us", "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(1844674407370955162)}, {}},
      {"longest position", "SetPosition",
       {QVariant::fromValue(QDBusObjectPath(track)), std::numeric_limits<qlonglong>::max()}, {}},
      {"the very end", "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(60000000)}, 60 * Sec},
  };
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.Name);
    QSignalSpy spy(&Service, &TMprisService::PositionRequested);
    Call(PlayerIface, s.Method, s.Args);
    // ASSERT stops the case before front() could be read on an empty spy.
    ASSERT_EQ(spy.count(), s.Target ? 1 : 0);
    if (s.Target) {
      // The first argument of the first emission, already in player units.
      EXPECT_EQ(spy.front().front().value<uint64_t>(), *s.Target);
    }
  }

  QSignalSpy volume(&Service, &TMprisService::VolumeRequested);
  // Volumes are clamped to 0..1 and still answered with a normal reply: 1.7 asks for 1.0 and -2.0
  // for 0.0.
  for (double v : {0.3, 1.7, -2.0}) {
    const QDBusMessage reply = Set("Volume", v);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
  }
  ASSERT_EQ(volume.count(), 3);
  EXPECT_DOUBLE_EQ(volume[0][0].toDouble(), 0.3);
  EXPECT_DOUBLE_EQ(volume[1][0].toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(volume[2][0].toDouble(), 0.0);

  // A rate goes on inside the range the player steps through; 0 is a pause,
  // a backward one cannot be played.
  const struct {
    double Rate;
    std::optional<double> Asked;  // nothing: no speed change
    int Pauses;
  } rates[] = {
      {1.5, 1.5, 0}, {0.5, 0.5, 0}, {3.0, 2.0, 0}, {0.1, 0.5, 0},
      {std::numeric_limits<double>::infinity(), 2.0, 0}, {0.0, {}, 1},
      {-1.0, {}, 0}, {std::numeric_limits<double>::quiet_NaN(), {}, 0},
  };
  // Rates are clamped to 0.5..2, infinity included; 0 becomes one pause request and no rate
  // request, while negative rates and NaN are ignored, yet every Set gets a normal reply.
  for (const auto& r : rates) {
    SCOPED_TRACE(r.Rate);
    QSignalSpy asked(&Service, &TMprisService::RateRequested);
    QSignalSpy paused(&Service, &TMprisService::PauseRequested);
    const QDBusMessage reply = Set("Rate", r.Rate);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    ASSERT_EQ(asked.count(), r.Asked ? 1 : 0);
    if (r.Asked) {
      EXPECT_DOUBLE_EQ(asked[0][0].toDouble(), *r.Asked);
    }
    EXPECT_EQ(paused.count(), r.Pauses);
  }
  // Nothing is reported until the player has changed speed.
  EXPECT_DOUBLE_EQ(Get(PlayerIface, "Rate").toDouble(), 1.0);

  // Before the length is known a far time stops at the furthest the player
  // can count in nanoseconds, never at a small one.
  Service.SetTrack("/videos/b.mp4", 0);
  // Length 0 leaves the end unknown; the paused report at 20 s is the base for the relative seeks
  // below.
  Service.ReportPosition(20 * Sec, false);
  const QDBusObjectPath unknown(Service.TrackId());
  // Kept until the end, as the table above: the bus's thread must not be the
  // one to free them (the thread checker cannot see Qt's hand-over).
  const struct {
    QString Method;
    QVariantList Args;
  } far[] = {
      {"Seek", {std::numeric_limits<qlonglong>::max()}},
      {"Seek", {qlonglong(1) << 62}},
      {"SetPosition", {QVariant::fromValue(unknown), std::numeric_limits<qlonglong>::max()}},
      {"SetPosition", {QVariant::fromValue(unknown), qlonglong(1) << 62}},
  };
  for (const auto& f : far) {
    SCOPED_TRACE(f.Args.back().toLongLong());
    QSignalSpy spy(&Service, &TMprisService::PositionRequested);
    Call(PlayerIface, f.Method, f.Args);
    ASSERT_EQ(spy.count(), 1);
    const uint64_t target = spy.front().front().value<uint64_t>();
    // Sec*3600*24*365*100 is a hundred years in player units; the upper bound is the largest
    // player time whose nanosecond count (times 100) still fits in int64.
    EXPECT_GT(target, Sec * 3600 * 24 * 365 * 100);  // a hundred years
    EXPECT_LE(target, uint64_t(std::numeric_limits<int64_t>::max()) / 100);
  }

  // With nothing open there is nothing to play, seek or step through.
  Service.ClearTrack();
  QSignalSpy any(&Service, &TMprisService::PlayPauseRequested);
  QSignalSpy seek(&Service, &TMprisService::PositionRequested);
  QSignalSpy next(&Service, &TMprisService::NextRequested);
  Call(PlayerIface, "PlayPause");
  Call(PlayerIface, "Seek", {qlonglong(1000000)});
  Call(PlayerIface, "Next");
  EXPECT_EQ(any.count() + seek.count() + next.count(), 0);
}

// Repeated values are not announced: two paused reports, two volumes and two rates each count
// once, so there are five changes in all. The first change carries the new track id and the paused
// status, and the second the 60 s length.
TEST_F(MprisTest, TellsOfChangesAndJumps) {
  TSignalLog log;
  Service.SetTrack("/videos/a.mp4", 0);
  Service.SetDuration(60 * Sec);
  Service.ReportPosition(10 * Sec, false);  // paused already: no news
  Service.ReportPosition(10 * Sec, false);
  Service.ReportPosition(10 * Sec, true);
  Service.SetVolume(0.5);
  Service.SetVolume(0.5);
  Service.SetRate(0.75);
  Service.SetRate(0.75);
  // The service's signals and the round trip travel on two connections: the
  // news is waited for, then counted once the bus is quiet.
  QTRY_VERIFY_WITH_TIMEOUT(log.Changes.size() >= 5, 10000);
  log.Settle();
  // After the Ping round trip nothing more can still be on its way, so the exact count shows that
  // no duplicate was sent.
  ASSERT_EQ(log.Changes.size(), 5);
  EXPECT_EQ(qdbus_cast<QDBusObjectPath>(qdbus_cast<QVariantMap>(log.Changes[0]["Metadata"]).value("mpris:trackid")).path(),
            Service.TrackId());
  EXPECT_EQ(log.Changes[0]["PlaybackStatus"].toString(), "Paused");
  EXPECT_EQ(qdbus_cast<QVariantMap>(log.Changes[1]["Metadata"]).value("mpris:length").toLongLong(), 60000000);
  EXPECT_EQ(log.Changes[2], (QVariantMap{{"PlaybackStatus", "Playing"}}));
  EXPECT_DOUBLE_EQ(log.Changes[3]["Volume"].toDouble(), 0.5);
  EXPECT_EQ(log.Changes[4], (QVariantMap{{"Rate", 0.75}}));
  // Status changes and the first reported position are not jumps, so no Seeked has gone out yet.
  EXPECT_TRUE(log.Seeks.isEmpty());

  // Paused, the position stands still unless something jumped.
  Service.ReportPosition(10 * Sec, false);
  Service.ReportPosition(10 * Sec, false);
  // Only a position that differs from the last report counts as a jump: 42 s while paused and 3 s
  // on resuming each give one Seeked in microseconds, and the repeats give none.
  Service.ReportPosition(42 * Sec, false);
  Service.ReportPosition(42 * Sec, false);
  Service.ReportPosition(3 * Sec, true);
  QTRY_VERIFY_WITH_TIMEOUT(log.Seeks.size() >= 2, 10000);
  log.Settle();
  EXPECT_EQ(log.Seeks, (QList<qlonglong>{42000000, 3000000}));

  // A stop is news once; the pause reports at the start after it are not.
  const qsizetype before = log.Changes.size();
  Service.SetStatus(TMprisStatus::Stopped);
  Service.ReportPosition(0, false);
  Service.ReportPosition(0, false);
  QTRY_VERIFY_WITH_TIMEOUT(log.Seeks.size() >= 3, 10000);
  log.Settle();
  ASSERT_EQ(log.Changes.size(), before + 1);
  EXPECT_EQ(log.Changes.back(), (QVariantMap{{"PlaybackStatus", "Stopped"}}));
  // The first report at 0 after the stop is a jump back from 3 s, so one Seeked of 0 goes out, and
  // the repeat adds none.
  EXPECT_EQ(log.Seeks.back(), 0);
}

// OpenUri hands on only a file the window can open; anything else is
// refused at once, with the true reason to the caller and one OpenFailed, and
// the window never hears of it as a file to open.
TEST_F(MprisTest, OpensOnlyReadableFilesAndSaysWhyNot) {
  // Each kind of path is made for real: a regular file whose content is never read, a named pipe,
  // a copy with only owner-write permission, and a file whose name holds a byte that is not valid
  // UTF-8.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString video = dir.filePath("a clip.mp4");
  {
    QFile f(video);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not looked at here");
  }
  const QString fifo = dir.filePath("pipe.mp4");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString locked = dir.filePath("locked.mp4");
  QFile::copy(video, locked);
  QFile::setPermissions(locked, QFileDevice::WriteOwner);
  // The name is built as raw bytes and created with POSIX open, so that byte reaches the file
  // system unchanged.
  const QByteArray latin1Name = QFile::encodeName(dir.path()) + "/caf\xE9.mp4";
  const int fd = ::open(latin1Name.constData(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // From this point on, the guard removes that file on any exit from the test, including a failed
  // ASSERT.
  const auto removed = qScopeGuard([&] { RemoveTree(latin1Name); });
  ::close(fd);
  const QString url = QUrl::fromLocalFile(video).toString(QUrl::FullyEncoded);

  struct {
    const char* Name;
    QString Uri;
    QString Error;      // empty: opened
    const char* Words;  // in the reason
  } const cases[] = {
      {"a readable file", url, {}, nullptr},
      {"the same on localhost", "file://localhost" + QUrl::fromLocalFile(video).path(QUrl::FullyEncoded), {}, nullptr},
      {"missing", QUrl::fromLocalFile(dir.filePath("gone.mp4")).toString(), "org.freedesktop.DBus.Error.FileNotFound",
       "no such file"},
      {"a named pipe", QUrl::fromLocalFile(fifo).toString(), "org.freedesktop.DBus.Error.InvalidArgs", "named pipe"},
      {"a folder", QUrl::fromLocalFile(dir.path()).toString(), "org.freedesktop.DBus.Error.InvalidArgs", "folder"},
      {"a device", "file:///dev/null", "org.freedesktop.DBus.Error.InvalidArgs", "device"},
      {"unreadable", QUrl::fromLocalFile(locked).toString(), "org.freedesktop.DBus.Error.AccessDenied", "cannot be read"},
      {"a name not in UTF-8", "file://" + QString::fromLatin1(latin1Name.toPercentEncoding("/")),
       "org.freedesktop.DBus.Error.InvalidArgs", "UTF-8"},
      {"a NUL in the name", url + "%00.txt", "org.freedesktop.DBus.Error.InvalidArgs", "names no file"},
      {"another computer", "file://elsewhere/videos/a.mp4", "org.freedesktop.DBus.Error.NotSupported", "this computer"},
      {"the web", "https://example.org/a.mp4", "org.freedesktop.DBus.Error.NotSupported", "this computer"},
      {"not a URI", "a.mp4", "org.freedesktop.DBus.Error.NotSupported", "this computer"},
  };
  // Accepted URIs, with an empty host or localhost, must get a normal reply and pass on the local
  // path. Every rejection must return its own error name and reason, emit one OpenFailed with that
  // same text, and emit no OpenRequested.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Root reads every file.
    if (QString(c.Name) == "unreadable" && ::geteuid() == 0) continue;
    QSignalSpy opened(&Service, &TMprisService::OpenRequested);
    QSignalSpy failed(&Service, &TMprisService::OpenFailed);
    const QDBusMessage reply = Call(PlayerIface, "OpenUri", {c.Uri});
    if (c.Error.isEmpty()) {
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
      ASSERT_EQ(opened.count(), 1);
      // Both accepted forms resolve to the same local path of the video file.
      EXPECT_EQ(opened[0][0].toString(), video);
      EXPECT_EQ(failed.count(), 0);
      continue;
    }
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), c.Error);
    EXPECT_TRUE(reply.errorMessage().contains(c.Words, Qt::CaseInsensitive)) << qPrintable(reply.errorMessage());
    EXPECT_EQ(opened.count(), 0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), reply.errorMessage());
  }
}

// A track is set first because PlayPause is dropped while nothing is open; QTRY keeps the event
// loop running, so the service can answer while dbus-send waits.
TEST_F(MprisTest, AnswersCommandLineClients) {
  Service.SetTrack("/videos/a.mp4", 60 * Sec);
  QSignalSpy toggled(&Service, &TMprisService::PlayPauseRequested);
  QProcess send;
  send.start("dbus-send", {"--session", "--print-reply", "--dest=" + TMprisService::ServiceName,
                           TMprisService::ObjectPath, PlayerIface + ".PlayPause"});
  // The reply comes from this thread: keep serving while the tool waits.
  QTRY_VERIFY_WITH_TIMEOUT(send.state() == QProcess::NotRunning, 10000);
  EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().constData();
  EXPECT_EQ(toggled.count(), 1);
}

// The first copy takes the well-known name on the default connection; the second, registered on
// another connection, must fall back to a name under the same prefix with an instance suffix.
TEST(Mpris, SecondCopyTakesANameOfItsOwn) {
  TMprisService first, second;
  ASSERT_TRUE(first.Register());
  const QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-copy");
  ASSERT_TRUE(second.Register(other));
  EXPECT_EQ(first.BusName(), TMprisService::ServiceName);
  EXPECT_TRUE(second.BusName().startsWith(TMprisService::ServiceName + ".instance"));
}

// Registering on a bus that cannot be reached fails, yet the setters keep updating the local
// state, so the status text still becomes Playing.
TEST(Mpris, WorksSilentlyWithoutABus) {
  TMprisService service;
  EXPECT_FALSE(service.Register(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus")));
  EXPECT_FALSE(service.isRegistered());
  service.SetTrack("/videos/a.mp4", 10 * Sec);
  service.ReportPosition(5 * Sec, true);
  service.SetVolume(0.1);
  EXPECT_EQ(service.PlaybackStatusText(), "Playing");
}

}  // namespace

#include "MprisTest.moc"
