/*
 * Runs one heard search at a time as a TTranscriptWorker job and keeps its hits per video and
 * phrase. Start records the video and phrase and gives the job its own shared hit vector. The job
 * finds the model, builds a spotter for the single phrase and feeds it sound decoded at 16 kHz. It
 * fills that vector only when the sound ran to its end. The Done handler then moves the hits into
 * FKnown, keyed by the video and phrase last passed to Start, and drops the pointer.
 */
#include "audio/uHeardWorker.h"

#include "audio/uAudioPcm.h"
#include "audio/uTranscriptWorker.h"

THeardWorker::THeardWorker(QObject* AParent) : QObject(AParent), FWorker(new TTranscriptWorker(this)) {
  connect(FWorker, &TTranscriptWorker::Progress, this, &THeardWorker::Progress);
  connect(FWorker, &TTranscriptWorker::Done, this, [this](const QString& AError) {
    // The job's writes are ordered before this report by the worker's lock.
    if (AError.isEmpty() && FHits) FKnown[{FVideo, FPhrase}] = std::move(*FHits);
    // With the pointer gone, a later report for this job stores nothing.
    FHits.reset();
    emit Done(AError);
  });
}

THeardWorker::~THeardWorker() { delete FWorker; }

const std::vector<THeardHit>* THeardWorker::Known(const QString& AVideo, const QString& APhrase) const {
  const auto at = FKnown.find({AVideo, APhrase});
  return at == FKnown.end() ? nullptr : &at->second;
}

void THeardWorker::Start(const QString& AVideo, const QString& APhrase) {
  FVideo = AVideo;
  FPhrase = APhrase;
  // A fresh place per job: a dropped job may still write into its own.
  FHits = std::make_shared<std::vector<THeardHit>>();
  FWorker->Start([video = AVideo, phrase = APhrase, hits = FHits](const std::atomic<bool>& ACancel,
                                                                 const TTranscriptWorker::TProgress& AProgress) {
    const std::optional<TPocketModel> model = FindPocketModel();
    if (!model) return QStringLiteral("install %1 to search the speech").arg(QLatin1String(PocketModelPackage));
    QString error;
    std::unique_ptr<THeardSpotter> spotter = THeardSpotter::New(*model, {phrase}, error);
    if (!spotter) return error;
    // Stays -1 until DecodePcm learns the length, which Percent reports as unknown.
    int64_t length = -1;
    error = DecodePcm(
        video,
        [&](std::span<const int16_t> ASamples) {
          spotter->Feed(ASamples);
          AProgress(spotter->FedMs(), length);
          return !ACancel.load();
        },
        &ACancel, 16000, &length);
    // Returns before Finish and TakeHits, so the job's vector is left as it was made.
    if (!error.isEmpty() || ACancel.load()) return error;
    spotter->Finish();
    *hits = spotter->TakeHits();
    return QString();
  });
}

void THeardWorker::Cancel() { FWorker->Cancel(); }
bool THeardWorker::isBusy() const { return FWorker->isBusy(); }
int THeardWorker::Percent() const { return FWorker->Percent(); }
