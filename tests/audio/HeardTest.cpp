// Heard search: keywords spotted in real read speech and in synthetic
// speech over noise, the false alarms counted, and --search --heard.
#include "audio/uAudioPcm.h"
#include "audio/uHeardSearch.h"
#include "subtitles/uSubtitleFile.h"
#include "tests/audio/TranscriptTestUtil.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Said counts keyword–line pairs whose line holds the keyword, not keywords. Found counts those
// pairs with a hit of that keyword near the line. FalseAlarms counts hits near no line holding
// their keyword. The two confidence lists split the hits by the same test.
struct TSpotting {
  int Found = 0;
  int Said = 0;
  int FalseAlarms = 0;
  QStringList Missed;
  std::vector<double> TrueConfidence, FalseConfidence;
};

// Takes the vector by value so sorting leaves the caller's alone. For even sizes it picks the
// upper middle: {0.2, 0.9, 0.5, 0.7} sorts to index 2, which is 0.7. An empty list gives 0.
double Median(std::vector<double> AValues) {
  if (AValues.empty()) return 0;
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

// Spots AKeywords and ANeverSaid in AVideo; a hit counts when it starts
// within a line (±0.5 s) whose text holds the keyword.
TSpotting Spot(const QString& AVideo, const std::vector<TTruthLine>& ATruth, const QStringList& AKeywords,
               const QStringList& ANeverSaid) {
  // The optional is dereferenced directly; every test that calls Spot runs REQUIRE_SPEECH_MODEL
  // first.
  const std::optional<TPocketModel> model = FindPocketModel();
  QString error;
  // The never-said words are listened for alongside the keywords, so any hit of theirs can only be
  // a false alarm.
  std::unique_ptr<THeardSpotter> spotter = THeardSpotter::New(*model, AKeywords + ANeverSaid, error);
  EXPECT_TRUE(spotter) << error.toStdString();
  TSpotting result;
  if (!spotter) return result;
  // Decodes at DecodePcm's default rate and feeds every chunk; returning true keeps decoding, and
  // an empty string means success. Finish() comes after the last chunk, before the hits are taken.
  EXPECT_EQ(DecodePcm(AVideo, [&](std::span<const int16_t> ASamples) {
              spotter->Feed(ASamples);
              return true;
            }),
            QString());
  spotter->Finish();
  const std::vector<THeardHit> hits = spotter->TakeHits();
  for (const THeardHit& hit : hits) {
    EXPECT_GT(hit.Confidence, 0.0);
    EXPECT_LE(hit.Confidence, 1.0);
    EXPECT_LT(hit.StartMs, hit.EndMs);
  }
  auto holds = [](const TTruthLine& ALine, const QString& AKeyword) {
    // Both sides are padded with spaces so only whole words match: " rivers " does not contain "
    // river ". Two-word keywords still match. Line text goes through HeardPhrase, so
    // "Cold-Hearted!" becomes "cold hearted".
    return (u' ' + HeardPhrase(ALine.Text) + u' ').contains(u' ' + AKeyword + u' ');
  };
  auto within = [](const THeardHit& AHit, const TTruthLine& ALine) {
    // A hit counts for a line when it starts up to 500 ms either side of it: a line from 2000 to
    // 3500 ms accepts starts from 1500 to 4000.
    return AHit.StartMs >= ALine.StartMs - 500 && AHit.StartMs <= ALine.EndMs + 500;
  };
  for (const QString& keyword : AKeywords + ANeverSaid) {
    for (const TTruthLine& line : ATruth) {
      if (!holds(line, keyword)) continue;
      ++result.Said;
      // A line holding the keyword twice still adds one to Said, and any one nearby hit of that
      // keyword finds it.
      if (std::any_of(hits.begin(), hits.end(), [&](const THeardHit& h) { return h.Phrase == keyword && within(h, line); }))
        ++result.Found;
      else
        result.Missed << keyword + QStringLiteral(" at %1 ms").arg(line.StartMs);
    }
    // The second pass judges each hit of this keyword by whether any truth line holding the
    // keyword lies around its start.
    for (const THeardHit& hit : hits) {
      if (hit.Phrase != keyword) continue;
      if (std::any_of(ATruth.begin(), ATruth.end(), [&](const TTruthLine& l) { return holds(l, keyword) && within(hit, l); })) {
        result.TrueConfidence.push_back(hit.Confidence);
      } else {
        ++result.FalseAlarms;
        result.FalseConfidence.push_back(hit.Confidence);
      }
    }
  }
  return result;
}

// Subtitle times are taken as milliseconds, the unit Spot compares with hit starts.
std::vector<TTruthLine> SrtTruth(const QString& AFile) {
  std::vector<TTruthLine> lines;
  for (const TSrtList& entry : ReadSubtitleFile(AFile).Entries)
    lines.push_back({int64_t(entry.Time0), int64_t(entry.Time1), EntryText(entry.SubStr)});
  return lines;
}

// Words nobody says in the fixtures.
const QStringList NeverSaid{"elephant", "computer", "government", "tomorrow", "yesterday",
                            "telephone", "president", "chocolate", "mountain", "doctor"};

}  // namespace

TEST(Heard, EveryKeywordOfTheReadSpeechIsFound) {
  REQUIRE_SPEECH_MODEL();
  const TSpotting spotting =
      Spot(FixturePath(QStringLiteral("read-speech.mkv")), ReadSpeechTruth(),
           {"dashwood", "prudently", "consider", "young man", "cold hearted", "selfish", "married", "amiable",
            "respectable", "himself"},
           NeverSaid);
  // The count goes into the test report as a property, whatever the outcome.
  RecordProperty("false_alarms", spotting.FalseAlarms);
  EXPECT_EQ(spotting.Found, spotting.Said) << spotting.Missed.join(u", ").toStdString();
  // 11 pairs from 10 keywords, since Said counts lines rather than keywords.
  EXPECT_EQ(spotting.Said, 11);
  // 20 words listened for over half a minute.
  EXPECT_LE(spotting.FalseAlarms, 2);
}

// The confidence ranks true hits above false alarms.
TEST(Heard, EveryKeywordOfTheSyntheticSpeechOverNoiseIsFoundAndRankedAboveFalseAlarms) {
  REQUIRE_SPEECH_MODEL();
  const TSpotting spotting =
      Spot(FixturePath(QStringLiteral("speech.mp4")), SrtTruth(FixturePath(QStringLiteral("speech.srt"))),
           {"kitchen", "river", "library", "kettle", "garden", "market", "bakery", "morning", "boats", "closed",
            "april", "brother", "thursdays", "clouds", "evening", "saturday", "letter", "apple trees", "corner",
            "longest"},
           NeverSaid);
  RecordProperty("false_alarms", spotting.FalseAlarms);
  EXPECT_EQ(spotting.Found, spotting.Said) << spotting.Missed.join(u", ").toStdString();
  EXPECT_EQ(spotting.Said, 20);
  // 30 words listened for over two minutes.
  EXPECT_LE(spotting.FalseAlarms, 3);
  // Ranking: the median true confidence exceeds 0.8, and every false alarm scores below that
  // median.
  EXPECT_GT(Median(spotting.TrueConfidence), 0.8);
  for (const double confidence : spotting.FalseConfidence) EXPECT_LT(confidence, Median(spotting.TrueConfidence));
}

TEST(Heard, PhrasesAreWordsTheModelKnows) {
  const std::pair<const char*, const char*> cases[] = {
      {"Cold-Hearted!", "cold hearted"}, {"  it's   HIM ", "it's him"}, {"?!", ""}, {"Née", "née"}};
  // Hyphens become spaces, punctuation is dropped, runs of spaces collapse, letters are lowercased
  // (accented ones too) and apostrophes are kept; text of punctuation only gives an empty phrase.
  for (const auto& [text, phrase] : cases) EXPECT_EQ(HeardPhrase(QString::fromUtf8(text)), QString::fromUtf8(phrase)) << text;

  REQUIRE_SPEECH_MODEL();
  QString error;
  // One unknown word fails the whole spotter, and the error names that word.
  EXPECT_FALSE(THeardSpotter::New(*FindPocketModel(), {"amiable", "zzyzzx"}, error));
  EXPECT_TRUE(error.contains(QStringLiteral("zzyzzx"))) << error.toStdString();
}

TEST(HeardCommand, AddsTheHeardHitsToTheSearch) {
  REQUIRE_SPEECH_MODEL();
  // A private cache and a throwaway database keep this run apart from others.
  TPrivateCache cache;
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("library.sqlite"));
  const QString video = FixturePath(QStringLiteral("read-speech.mkv"));
  const TRun run = Quennel({QStringLiteral("--search"), QStringLiteral("Amiable"), video, QStringLiteral("--heard"),
                            QStringLiteral("--json"), QStringLiteral("--db"), db});
  ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
  const QList<QByteArray> lines = run.Out.trimmed().split('\n');
  // --json prints one object per line: two hits of "amiable", lowercased although "Amiable" was
  // asked.
  ASSERT_EQ(lines.size(), 2) << run.Out.toStdString();
  for (const QByteArray& line : lines) {
    const QJsonObject hit = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(hit["source"].toString(), QStringLiteral("heard"));
    EXPECT_EQ(hit["text"].toString(), QStringLiteral("amiable"));
    EXPECT_EQ(hit["path"].toString(), video);
    EXPECT_GT(hit["confidence"].toDouble(), 0.0);
    EXPECT_LE(hit["confidence"].toDouble(), 1.0);
  }

  const TRun plain = Quennel({QStringLiteral("--search"), QStringLiteral("amiable"), video, QStringLiteral("--heard"),
                              QStringLiteral("--db"), db});
  ASSERT_EQ(plain.Exit, 0);
  // Plain output starts with the path, a tab and a time from 00:00:20 to 00:00:29, then carries a
  // heard tag with its confidence.
  EXPECT_TRUE(plain.Out.startsWith((video + QStringLiteral("\t00:00:2")).toUtf8())) << plain.Out.toStdString();
  EXPECT_TRUE(plain.Out.contains("\t[heard 0.")) << plain.Out.toStdString();

  struct TCase {
    QStringList Args;
    const char* Said;
  } cases[] = {
      {{QStringLiteral("amiable"), video, QStringLiteral("--heard"), QStringLiteral("--regex")}, "--regex"},
      {{QStringLiteral("amiable"), QStringLiteral("--heard")}, "PATH"},
      {{QStringLiteral("zzyzzx"), video, QStringLiteral("--heard")}, "zzyzzx"},
  };
  for (const TCase& c : cases) {
    // Each bad case must exit with code 2 and name its cause in stderr: --regex with --heard, no
    // PATH, or a word the model does not know.
    const TRun failed = Quennel(QStringList{QStringLiteral("--search"), QStringLiteral("--db"), db} + c.Args);
    EXPECT_EQ(failed.Exit, 2) << c.Said;
    EXPECT_TRUE(failed.Err.contains(c.Said)) << failed.Err.toStdString();
  }
}
