#include "app/uSubtitleReader.h"

#include <QFileInfo>
#include <QMetaObject>

namespace {

// The candidate APreferred names, else the best; none when there is none.
TSubtitleCandidate PreferredCandidate(const std::vector<TSubtitleCandidate>& ACandidates, const QString& APreferred) {
  for (const TSubtitleCandidate& c : ACandidates)
    if (!APreferred.isEmpty() && SubtitleChoiceName(c) == APreferred) return c;
  // A file chosen by hand is no candidate of the folder's; it is still there.
  if (!APreferred.isEmpty() && QFileInfo(APreferred).isFile()) {
    TSubtitleCandidate file;
    file.File = APreferred;
    file.Label = QFileInfo(APreferred).fileName();
    return file;
  }
  return ACandidates.empty() ? TSubtitleCandidate{} : ACandidates.front();
}

}  // namespace

QString SubtitleChoiceName(const TSubtitleCandidate& ACandidate) {
  return ACandidate.Track >= 0 ? ACandidate.File + u'#' + QString::number(ACandidate.Track) : ACandidate.File;
}

TSubtitleReader::TSubtitleReader(QObject* AParent) : QObject(AParent) {}

TSubtitleReader::~TSubtitleReader() {
  {
    std::lock_guard lock(FLock);
    FisStopping = true;
    FJob.reset();
  }
  ++FTicket;  // a read under way stops at its next cancel check
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TSubtitleReader::ReadVideo(const QString& AVideo, const QString& APreferred) {
  TJob job;
  job.isVideo = true;
  job.Video = AVideo;
  job.Preferred = APreferred;
  // The locale is asked here, on the window's thread, once per video.
  job.Candidate.Language = UserSubtitleLanguage();
  Submit(std::move(job));
}

void TSubtitleReader::ReadCandidate(const TSubtitleCandidate& ACandidate, const QByteArray& AEncoding) {
  TJob job;
  job.Candidate = ACandidate;
  job.Encoding = AEncoding;
  Submit(std::move(job));
}

void TSubtitleReader::Cancel() {
  ++FTicket;
  std::lock_guard lock(FLock);
  FJob.reset();
  FBusy = false;
}

void TSubtitleReader::Submit(TJob AJob) {
  AJob.Ticket = ++FTicket;
  FBusy = true;
  {
    std::lock_guard lock(FLock);
    FJob = std::move(AJob);
    // One thread for the window's life: each thread that posts into Qt
    // costs it a wakeup pipe.
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  }
  FWake.notify_one();
}

void TSubtitleReader::Run() {
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(FLock);
      FWake.wait(lock, [this] { return FisStopping || FJob.has_value(); });
      if (FisStopping) return;
      job = std::move(*FJob);
      FJob.reset();
    }
    if (job.Ticket != FTicket) continue;
    Deliver(job.Ticket, Work(job));
  }
}

TSubtitleReading TSubtitleReader::Work(const TJob& AJob) {
  const TCancelCheck isCancelled = [this, ticket = AJob.Ticket] { return FTicket != ticket; };
  TSubtitleReading reading;
  reading.isVideo = AJob.isVideo;
  reading.Encoding = AJob.Encoding;
  if (AJob.isVideo) {
    reading.Candidates = SubtitleCandidates(AJob.Video, AJob.Candidate.Language, isCancelled);
    reading.Candidate = PreferredCandidate(reading.Candidates, AJob.Preferred);
    if (reading.Candidate.File.isEmpty()) return reading;
  } else {
    reading.Candidate = AJob.Candidate;
  }
  try {
    reading.Text = ReadSubtitleCandidate(reading.Candidate, AJob.Encoding, isCancelled);
    reading.Index = MakeSrtIndex(reading.Text.Entries);
  } catch (const std::exception& e) {
    reading.Text = {};
    reading.Error = QString::fromUtf8(e.what());
  }
  return reading;
}

void TSubtitleReader::Deliver(uint64_t ATicket, TSubtitleReading AReading) {
  if (ATicket != FTicket) return;
  {
    std::lock_guard lock(FLock);
    FDone.emplace(ATicket, std::move(AReading));
  }
  // Posted to this object: should it be gone first, Qt drops the call.
  QMetaObject::invokeMethod(this, "TakeDone", Qt::QueuedConnection);
}

void TSubtitleReader::TakeDone() {
  std::optional<std::pair<uint64_t, TSubtitleReading>> done;
  {
    std::lock_guard lock(FLock);
    done.swap(FDone);
  }
  if (!done || done->first != FTicket) return;
  FBusy = false;
  emit Done(done->second);
}
