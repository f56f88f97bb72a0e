// The readers are called from worker threads (the window reads off its UI
// thread, the library indexes in the background): several reads at once must
// give what each gives alone. Run under the thread sanitizer, this is where a
// shared, unguarded piece of state would show.
#include "SrtFiles.h"

#include "subtitles/uEmbeddedSubs.h"
#include "subtitles/uSubtitleCandidates.h"
#include "subtitles/uSubtitleFile.h"
#include "tests/common/Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <thread>
#include <vector>

namespace {

TEST(ReaderThreads, ReadsAtOnceGiveWhatEachGivesAlone) {
  TSrtScratch scratch;
  QFile::copy(FixturePath("embedded-mov_text.mp4"), scratch.Folder() + "/Talk.mp4");
  scratch.Write("1\n00:00:01,000 --> 00:00:02,000\n<i>Hello</i>\n\n", "Talk.en.srt");
  scratch.Write("WEBVTT\n\n00:03.000 --> 00:04.000\nWorld &amp; all\n", "Talk.fr.vtt");
  const QString video = scratch.Folder() + "/Talk.mp4";
  const std::vector<std::function<TSrtLists()>> reads = {
      [&] { return ReadSubtitleFile(scratch.Folder() + "/Talk.en.srt").Entries; },
      [&] { return ReadSubtitleFile(scratch.Folder() + "/Talk.fr.vtt").Entries; },
      [&] { return ReadSubtitleFile(SrtDataPath("russian-koi8-r.srt")).Entries; },
      [&] { return ReadEmbeddedTrack(video, 0).Entries; },
      [&] { return ReadSubtitleCandidate(SubtitleCandidates(video, "fr").front()).Entries; },
      [&] { return ReadEmbeddedTrack(FixturePath("embedded-srt.mkv"), 0).Entries; },
  };
  std::vector<TSrtLists> alone;
  for (const auto& read : reads) alone.push_back(read());
  constexpr int Rounds = 3;
  std::vector<std::vector<TSrtLists>> together(reads.size(), std::vector<TSrtLists>(Rounds));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < reads.size(); ++i)
    threads.emplace_back([&, i] {
      for (int r = 0; r < Rounds; ++r) together[i][r] = reads[i]();
    });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_FALSE(alone[i].empty()) << i;
    for (int r = 0; r < Rounds; ++r) EXPECT_EQ(together[i][r], alone[i]) << i;
  }
}

}  // namespace
