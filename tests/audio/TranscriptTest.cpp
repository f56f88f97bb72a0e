// Transcripts: what the recogniser makes of real read speech, the cache,
// cancelling, and quennel --transcribe as a user runs it.
#include "audio/uTranscriber.h"
#include "audio/uTranscriptCache.h"
#include "subtitles/uSubtitleFile.h"
#include "tests/audio/TranscriptTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/time.h>

#include <algorithm>

namespace {

// Lower-case words; the recogniser's dictionary spells "mister" as "mr".
QStringList Words(const QString& AText) {
  // Everything that is not a lowercase ASCII letter or an apostrophe splits words, so "Don't stop,
  // Mr. Lee." gives don't, stop, mr, lee before the mapping below.
  QStringList words = AText.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
  for (QString& word : words)
    if (word == QLatin1String("mr")) word = QStringLiteral("mister");
  return words;
}

// Substitutions, insertions and deletions that turn AHeard into ATruth.
qsizetype WordErrors(const QStringList& ATruth, const QStringList& AHeard) {
  // Word-level edit distance kept in one rolling row. After truth word i, row[j] is the cost of
  // turning the first i truth words into the first j heard ones. Starting from 0, 1, 2, ... means
  // j heard words against no truth are j deletions.
  std::vector<qsizetype> row(size_t(AHeard.size()) + 1);
  for (size_t j = 0; j < row.size(); ++j) row[j] = qsizetype(j);
  for (qsizetype i = 1; i <= ATruth.size(); ++i) {
    // diagonal carries the previous row's value at j-1, which the inner loop overwrites one step
    // earlier. Example: truth "a b", heard "a c": the row goes 0,1,2 → 1,0,1 → 2,1,1, giving 1.
    qsizetype diagonal = row[0];
    row[0] = i;
    for (qsizetype j = 1; j <= AHeard.size(); ++j) {
      const qsizetype above = row[size_t(j)];
      row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (ATruth[i - 1] != AHeard[j - 1])});
      diagonal = above;
    }
  }
  // The last cell is the cost for all words on both sides; with no truth words it is simply the
  // number of words heard.
  return row.back();
}

// A copy of the read speech in ADir, so its cache entry is the test's own.
QString CopyOfReadSpeech(const QTemporaryDir& ADir) {
  // The copy's name has a space, and its cache entry depends on this file alone, not on the shared
  // fixture.
  const QString copy = ADir.filePath(QStringLiteral("read speech.mkv"));
  QFile::copy(FixturePath(QStringLiteral("read-speech.mkv")), copy);
  return copy;
}

QStringList CachedFiles(const QString& ACacheHome) {
  QStringList files;
  QDir dir(ACacheHome + QStringLiteral("/quennel/transcripts"));
  // Hidden files are listed too, so a dot-named file left in the transcripts folder also breaks
  // the empty-list checks.
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden)) files << info.fileName();
  return files;
}

}  // namespace

TEST(Transcript, WordErrorsInTheReadSpeechAreAtMostThirtyPercent) {
  REQUIRE_SPEECH_MODEL();
  const std::vector<TTruthLine> truth = ReadSpeechTruth();
  ASSERT_EQ(truth.size(), 5u);
  std::vector<TTranscriptLine> lines;
  ASSERT_EQ(TranscribeFile(FixturePath(QStringLiteral("read-speech.mkv")), lines), QString());
  ASSERT_FALSE(lines.empty());

  QStringList said, heard;
  for (const TTruthLine& line : truth) said += Words(line.Text);
  for (const TTranscriptLine& line : lines) heard += Words(line.Text);
  // The rate is edits per true word; the recorded property is that rate as a rounded percent, e.g.
  // 7 edits over 40 words gives 18.
  const double rate = double(WordErrors(said, heard)) / double(said.size());
  RecordProperty("word_error_rate_percent", int(rate * 100 + 0.5));
  EXPECT_LE(rate, 0.30) << heard.join(u' ').toStdString();

  // Lines in order, each within one read sentence: split at the pauses.
  for (size_t i = 0; i < lines.size(); ++i) {
    const TTranscriptLine& line = lines[i];
    EXPECT_LT(line.StartMs, line.EndMs) << i;
    if (i > 0) {
      // Each line must end no later than the next one starts, so lines never overlap.
      EXPECT_LE(lines[i - 1].EndMs, line.StartMs) << i;
    }
    EXPECT_TRUE(std::any_of(truth.begin(), truth.end(), [&](const TTruthLine& t) {
      // A line must fit inside one read sentence widened by 300 ms on each side; a line spanning a
      // pause between two sentences fails.
      return line.StartMs >= t.StartMs - 300 && line.EndMs <= t.EndMs + 300;
    })) << line.StartMs << "-" << line.EndMs << " " << line.Text.toStdString();
  }
}

TEST(Transcript, TheSrtOfTheCacheReadsBackAsTheLines) {
  // The times cover the first minute, past a minute and past an hour (3723004 ms is 1:02:03.004),
  // so the hour field and the milliseconds are both read back.
  const std::vector<TTranscriptLine> lines{
      {0, 1500, QStringLiteral("first words")}, {61500, 64020, QStringLiteral("a minute on")},
      {3723004, 3725000, QStringLiteral("past an hour")}};
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("t.srt"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(TranscriptSrt(lines));
  out.close();
  const TSrtLists read = ReadSubtitleFile(file).Entries;
  ASSERT_EQ(read.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(int64_t(read[i].Time0), lines[i].StartMs);
    EXPECT_EQ(int64_t(read[i].Time1), lines[i].EndMs);
    EXPECT_EQ(EntryText(read[i].SubStr), lines[i].Text);
  }
}

TEST(Transcript, IsMadeOnceAndAgainForAChangedVideo) {
  REQUIRE_SPEECH_MODEL();
  TPrivateCache cache;
  QTemporaryDir dir;
  const QString video = CopyOfReadSpeech(dir);
  const QByteArray bytes = QFile::encodeName(video);
  std::vector<TTranscriptLine> made, again;
  // isCached starts true so that the EXPECT_FALSE below shows the call itself reported a fresh
  // transcription.
  bool isCached = true;
  ASSERT_EQ(TranscriptFor(bytes, made, nullptr, {}, &isCached), QString());
  EXPECT_FALSE(isCached);
  ASSERT_FALSE(made.empty());
  // Exactly one file is cached, and its name is the one TranscriptCachePath gives for this video.
  EXPECT_EQ(CachedFiles(cache.Path()), QStringList{QFileInfo(TranscriptCachePath(bytes)).fileName()});
  EXPECT_TRUE(isTranscriptCacheFile(TranscriptCachePath(bytes)));

  ASSERT_EQ(TranscriptFor(bytes, again, nullptr, {}, &isCached), QString());
  EXPECT_TRUE(isCached);
  ASSERT_EQ(again.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(again[i].StartMs, made[i].StartMs);
    EXPECT_EQ(again[i].Text, made[i].Text);
  }

  // A video changed in place (its time) or moved is another video.
  const QString before = TranscriptCachePath(bytes);
  QFile file(video);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Moving the modification time back 60 s must change the cache path, so an edited file is never
  // served an older transcript.
  ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(-60),
                               QFileDevice::FileModificationTime));
  file.close();
  EXPECT_NE(TranscriptCachePath(bytes), before);
  const QString moved = dir.filePath(QStringLiteral("moved.mkv"));
  ASSERT_TRUE(QFile::rename(video, moved));
  EXPECT_NE(TranscriptCachePath(moved), TranscriptCachePath(bytes));
  // After the rename, the old name gives no path at all.
  EXPECT_TRUE(TranscriptCachePath(bytes).isEmpty());  // gone
}

TEST(Transcript, ACancelledOrKilledTranscriptionLeavesNoCache) {
  REQUIRE_SPEECH_MODEL();
  TPrivateCache cache;
  QTemporaryDir dir;
  const QString video = CopyOfReadSpeech(dir);

  // Cancelled once the first second is done.
  std::atomic<bool> cancel{false};
  std::vector<TTranscriptLine> lines;
  int64_t reached = 0;
  // The callback sets the flag at its first report. The call still returns no error, reached shows
  // progress happened, and nothing may be cached.
  EXPECT_EQ(TranscriptFor(QFile::encodeName(video), lines, &cancel,
                          [&](int64_t ADoneMs, int64_t) {
                            reached = ADoneMs;
                            cancel = true;
                          }),
            QString());
  EXPECT_GT(reached, 0);
  EXPECT_EQ(CachedFiles(cache.Path()), QStringList());

  // Killed as a program mid-way.
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.Path());
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(QUENNEL_PROGRAM), {QStringLiteral("--transcribe"), video});
  ASSERT_TRUE(process.waitForStarted());
  // At its first word of progress, a tenth done.
  process.setReadChannel(QProcess::StandardError);
  QByteArray said;
  while (!said.contains("transcribing") && process.waitForReadyRead(120000)) said += process.readAll();
  ASSERT_EQ(process.state(), QProcess::Running) << "ended before its first progress";
  process.kill();
  process.waitForFinished();
  EXPECT_EQ(CachedFiles(cache.Path()), QStringList());
}

TEST(TranscriptCommand, PrintsTheLinesAsJsonAndTheLibraryFindsThem) {
  REQUIRE_SPEECH_MODEL();
  TPrivateCache cache;
  QTemporaryDir dir;
  const QString video = CopyOfReadSpeech(dir);
  const TRun run = Quennel({QStringLiteral("--transcribe"), video});
  ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("transcribed")) << run.Err.toStdString();
  QStringList texts;
  int64_t last = -1;
  for (const QByteArray& line : run.Out.split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // QJsonObject lists its keys sorted, so this demands exactly these three keys and no others.
    ASSERT_EQ(object.keys(), (QStringList{"end_ms", "start_ms", "text"})) << line.toStdString();
    // Each start is at or after the previous line's end, so the printed lines are in order and
    // never overlap.
    EXPECT_GE(object["start_ms"].toInteger(), last);
    EXPECT_GT(object["end_ms"].toInteger(), object["start_ms"].toInteger());
    last = object["end_ms"].toInteger();
    texts << object["text"].toString();
  }
  EXPECT_TRUE(texts.join(u' ').contains(QStringLiteral("amiable"))) << texts.join(u'|').toStdString();

  // The second time from the cache, the same lines.
  const TRun cached = Quennel({QStringLiteral("--transcribe"), video});
  // The cached run must print the same bytes and say on standard error that it used the cache.
  EXPECT_EQ(cached.Out, run.Out);
  EXPECT_TRUE(cached.Err.contains("from the cache")) << cached.Err.toStdString();

  // The library indexes the transcript of a video without subtitles and
  // says where the line came from; a subtitle file's lines say nothing new.
  QFile::copy(FixturePath(QStringLiteral("speech.mp4")), dir.filePath(QStringLiteral("speech.mp4")));
  QFile::copy(FixturePath(QStringLiteral("speech.srt")), dir.filePath(QStringLiteral("speech.srt")));
  const QString db = dir.filePath(QStringLiteral("library.sqlite"));
  // The database lives in the temporary folder, so both searches index only the three files copied
  // there.
  const TRun found = Quennel({QStringLiteral("--search"), QStringLiteral("amiable"), dir.path(), QStringLiteral("--json"),
                              QStringLiteral("--db"), db});
  ASSERT_EQ(found.Exit, 0) << found.Err.toStdString();
  const QList<QByteArray> hits = found.Out.trimmed().split('\n');
  ASSERT_FALSE(hits.isEmpty());
  for (const QByteArray& hit : hits) {
    const QJsonObject object = QJsonDocument::fromJson(hit).object();
    EXPECT_EQ(object["source"].toString(), QStringLiteral("transcript")) << hit.toStdString();
    EXPECT_EQ(object["path"].toString(), video);
  }
  const TRun written = Quennel({QStringLiteral("--search"), QStringLiteral("kitchen"), dir.path(),
                                QStringLiteral("--json"), QStringLiteral("--db"), db});
  ASSERT_EQ(written.Exit, 0) << written.Err.toStdString();
  EXPECT_FALSE(written.Out.contains("\"source\"")) << written.Out.toStdString();
}

TEST(TranscriptCommand, SaysInOneLineWhatItCannotDo) {
  TPrivateCache cache;
  struct TCase {
    QString Video;
    QStringList Env;
    const char* Said;
  } cases[] = {
      {FixturePath(QStringLiteral("missing.mkv")), {}, "missing.mkv"},
      {FixturePath(QStringLiteral("colors-video.mp4")), {}, "no audio"},
      {FixturePath(QStringLiteral("read-speech.mkv")), {QStringLiteral("QUENNEL_SPEECH_MODEL=/nonexistent")},
       "pocketsphinx-en-us"},
  };
  for (const TCase& c : cases) {
    // Cases without an environment need the model to get as far as their own error, so they are
    // skipped when none is found. The third case points QUENNEL_SPEECH_MODEL at a path that does
    // not exist and expects the message to name the model.
    if (c.Env.isEmpty() && !FindPocketModel()) continue;
    const TRun run = Quennel({QStringLiteral("--transcribe"), c.Video}, c.Env);
    EXPECT_EQ(run.Exit, 2) << c.Said;
    EXPECT_TRUE(run.Out.isEmpty()) << c.Said;
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Said)) << run.Err.toStdString();
  }
  // No failing run may leave anything in the private cache.
  EXPECT_EQ(CachedFiles(cache.Path()), QStringList());
}
