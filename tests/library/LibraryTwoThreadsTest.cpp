// Writing every hit of a query with a second thread: the text handed out is
// what one thread writes, byte for byte and in order, whichever thread made
// each block; a failure on either thread stops both and reaches the caller;
// what the second found while the database was brought up to date serves
// only when nothing changed meanwhile.
#include "LibraryFiles.h"

#include "library/uLibraryDb.h"
#include "library/uLibraryIndexer.h"
#include "library/uLibrarySearch.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Shares as soon as it can, a video a block.
constexpr TLibrarySharing Eager{0, 1, 1};

void WriteLine(TLibraryText& text, const TLibraryStoredHit& hit) {
  text.Append(hit.File.toStdString() + '\t' + std::to_string(hit.StartMs) + '\t' + std::string(hit.Folded) + '\n');
}

// Writers for both threads, counting the hits written on the helper's; the
// caller's waits (once a helper's writer was made after it) until a helper
// has written one, so that both take part.
class TWriters {
public:
  TLibraryHitWriter Make() {
    int made = 0;
    {
      const std::lock_guard lock(FLock);
      made = FMade++;
    }
    return [this, made](TLibraryText& text, const TLibraryStoredHit& hit) {
      if (std::this_thread::get_id() != FCaller) {
        {
          const std::lock_guard lock(FLock);
          ++FHelperHits;
        }
        FChanged.notify_all();
      } else {
        std::unique_lock lock(FLock);
        if (FMade > made + 1) FChanged.wait_for(lock, std::chrono::seconds(60), [&] { return FHelperHits > 0; });
      }
      WriteLine(text, hit);
    };
  }
  void WaitForHelper() {
    std::unique_lock lock(FLock);
    FChanged.wait_for(lock, std::chrono::seconds(60), [&] { return FHelperHits > 0; });
  }
  int64_t HelperHits() {
    const std::lock_guard lock(FLock);
    return FHelperHits;
  }

private:
  const std::thread::id FCaller = std::this_thread::get_id();
  std::mutex FLock;
  std::condition_variable FChanged;
  int FMade = 0;
  int64_t FHelperHits = 0;
};

class LibraryTwoThreadsTest : public testing::Test {
protected:
  void SetUp() override {
    // Three runs of entries a video.
    for (int v = 0; v < 24; ++v) {
      QStringList lines;
      for (int e = 0; e < 150; ++e) lines << QStringLiteral("Video %1 says line %2").arg(v).arg(e);
      files.AddVideo(QStringLiteral("v/%1.mp4").arg(v, 2, 10, QChar(u'0')), lines);
    }
    db = std::make_unique<TLibraryDb>(files.DbPath());
    UpdateLibrary(*db, {files.Root()});
  }
  // The lines one thread writes.
  std::string Alone(const TLibraryQuery& query) {
    TLibraryText text;
    SearchLibraryStored(*db, query, [&](const TLibraryStoredHit& hit) {
      WriteLine(text, hit);
      return true;
    }, false);
    return std::string(text.View());
  }
  // On a connection of its own, as another process would.
  void Sql(const std::string& sql) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(files.DbPath().toUtf8().constData(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  }
  TLibraryFiles files;
  std::unique_ptr<TLibraryDb> db;
};

TEST_F(LibraryTwoThreadsTest, TextIsWhatOneThreadWrites) {
  const TLibraryQuery queries[] = {{"line", false, {}}, {"says line \\d*5$", true, {}}, {".", true, {}}};
  for (const TLibraryQuery& query : queries) {
    const std::string alone = Alone(query);
    ASSERT_GT(alone.size(), 1000u);
    TWriters writers;
    std::string shared;
    int64_t handed = 0;
    const int64_t count = WriteLibraryHits(*db, query, [&] { return writers.Make(); },
                                           [&](std::string_view text, int64_t hits) {
                                             shared += text;
                                             handed += hits;
                                           }, Eager);
    EXPECT_TRUE(shared == alone) << query.Text.toStdString();
    EXPECT_EQ(count, handed);
    EXPECT_EQ(count, std::count(alone.begin(), alone.end(), '\n'));
    EXPECT_GT(writers.HelperHits(), 0) << query.Text.toStdString();
    EXPECT_LT(writers.HelperHits(), count);
  }

  // Asked within another query's read: that one's state, on one thread.
  std::string nested;
  SearchLibrary(*db, {"line 1", false, {}}, [&](const TLibraryHit&) {
    WriteLibraryHits(*db, queries[0], [] { return TLibraryHitWriter(WriteLine); },
                     [&](std::string_view text, int64_t) { nested += text; }, Eager);
    return false;
  });
  EXPECT_TRUE(nested == Alone(queries[0]));
}

// Damage on either thread, or output that cannot be written: the query
// stops with the error, having handed out the text before it in order.
TEST_F(LibraryTwoThreadsTest, FailureStopsBothThreads) {
  const TLibraryQuery query{"line", false, {}};
  const std::string alone = Alone(query);

  int blocks = 0;
  std::string shared;
  try {
    WriteLibraryHits(*db, query, [] { return TLibraryHitWriter(WriteLine); }, [&](std::string_view text, int64_t) {
      if (++blocks == 3) throw std::runtime_error("full");
      shared += text;
    }, Eager);
    ADD_FAILURE() << "the failure to write was not raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "full");
  }
  EXPECT_EQ(blocks, 3);
  EXPECT_TRUE(alone.starts_with(shared));

  // A spoilt run in the block the helper takes first, and in the last one.
  for (const char* video : {"v/02.mp4", "v/23.mp4"}) {
    const std::string run = "(SELECT id << 20 FROM videos WHERE path LIKE '%/" + std::string(video) + "')";
    Sql("CREATE TABLE kept AS SELECT * FROM chunks WHERE id = " + run +
        "; UPDATE chunks SET data = CAST('line 299 of' AS BLOB) WHERE id = " + run);
    shared.clear();
    try {
      WriteLibraryHits(*db, query, [] { return TLibraryHitWriter(WriteLine); },
                       [&](std::string_view text, int64_t) { shared += text; }, Eager);
      ADD_FAILURE() << "the damage in " << video << " went unseen";
    } catch (const TLibraryError& error) {
      EXPECT_TRUE(error.isDamage()) << error.what();
    }
    EXPECT_TRUE(alone.starts_with(shared));
    EXPECT_EQ(shared.find(video), std::string::npos);
    Sql("REPLACE INTO chunks SELECT * FROM kept; DROP TABLE kept");
  }
  EXPECT_TRUE(Alone(query) == alone);
}

// The helper begins while first runs; what it found is thrown away when
// first changed the database, or another connection did.
TEST_F(LibraryTwoThreadsTest, HeadStartServesOnlyTheSameDatabase) {
  const TLibraryQuery query{"line", false, {}};
  TWriters* writers = nullptr;
  const struct {
    const char* what;
    std::function<bool()> first;
  } cases[] = {
      {"nothing changed", [&] {
         writers->WaitForHelper();
         return false;
       }},
      {"a video added", [&] {
         files.AddVideo("v/12b.mp4", {"a new line"});
         return UpdateLibrary(*db, {files.Root()}).Read == 1;
       }},
      {"another connection took a run out", [&] {
         Sql("DELETE FROM chunks WHERE id = (SELECT id << 20 FROM videos WHERE path LIKE '%/v/05.mp4')");
         return false;
       }},
  };
  for (const auto& c : cases) {
    TWriters made;
    writers = &made;
    std::string shared;
    const int64_t count = WriteLibraryHits(*db, query, [&] { return made.Make(); },
                                           [&](std::string_view text, int64_t) { shared += text; }, Eager, c.first);
    const std::string alone = Alone(query);
    EXPECT_TRUE(shared == alone) << c.what;
    EXPECT_EQ(count, std::count(alone.begin(), alone.end(), '\n')) << c.what;
  }
  EXPECT_NE(Alone(query).find("a new line"), std::string::npos);

  // What first raises reaches the caller, the helper stopped.
  EXPECT_THROW(WriteLibraryHits(*db, query, [] { return TLibraryHitWriter(WriteLine); },
                                [](std::string_view, int64_t) {}, Eager, [] () -> bool { throw std::runtime_error("x"); }),
               std::runtime_error);
}

}  // namespace
