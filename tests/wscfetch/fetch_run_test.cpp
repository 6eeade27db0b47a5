// Fetching side by side without a network: retries, what is saved, what stays.
#include "wscfetch/fetch_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/files.hpp"
#include "common/platform.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/wscfetch/fake_client.hpp"

namespace quellix::wscfetch {
namespace {

namespace fs = std::filesystem;
using testing::FakeClient;
using testing::reply;
using testing::transport_error;
using testing::Watershed;

// Runs fetch_stations against a scripted client in place of the network and checks the reports,
// the folder and the warnings that result. A test builds bodies with csv, puts them with statuses
// and errors into client.script under a station's address, may write an earlier file into the
// folder today, then calls run. run collects progress and warnings in the fixture, while
// client.seen holds the requests made. This state lasts for a whole test, so a test that loops
// over rows replaces the client before each row, and clears the warnings where it checks them.
std::string csv(const std::string& station, int readings, const std::string& eol = "\r\n") {
  // The literal is split after \xe9 because a hex escape takes in every hex digit that follows,
  // and the b of "bit" is one. The heading has 120 bytes, 122 with CRLF; the byte counts and cuts
  // in the tests below rest on that length.
  std::string out =
      "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
      "Discharge / D\xe9"
      "bit (cms),Grade,Symbol / Symbole,QA/QC" +
      eol;
  // The hour is i % 10, so times rise only through the first ten readings; an eleventh would go
  // back to 00:00 and the last line would no longer be the latest.
  for (int i = 0; i < readings; ++i) {
    // With i = 2 the line is 02GA003,2026-12-13T02:00:00-05:00,163.22,,,1,,,, which is 48 bytes,
    // 50 with CRLF. A body of one reading is therefore 122 + 50 = 172 bytes.
    out += station + ",2026-12-13T0" + std::to_string(i % 10) + ":00:00-05:00,163.2" +
           std::to_string(i % 10) + ",,,1,,,," + eol;
  }
  return out;
}

// Files in the folder other than the station files named in `expected`.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted to be comparable with ==. Anything
  // extra in the folder, such as a leftover temporary file, makes that comparison fail.
  std::sort(out.begin(), out.end());
  return out;
}

class FetchRun : public ::testing::Test {
 protected:
  FetchRun() { w.mkdir("today"); }

  StationJob job(const std::string& station) const {
    return {station, "http://x/" + station, w.path("today/" + station + ".csv").string()};
  }
  // A station gets at most retries + 1 attempts, so the default of 3 allows four. The base delay
  // of 1 ms keeps tests that retry from waiting noticeably.
  std::vector<StationReport> run(const std::vector<StationJob>& jobs, int job_count = 4,
                                 int retries = 3) {
    FetchSettings settings;
    settings.jobs = job_count;
    settings.retry.retries = retries;
    settings.retry.base_delay_ms = 1;
    // Both callbacks append to plain vectors without a lock, so they count on being called one at
    // a time.
    return fetch_stations(
        client, jobs, settings, [this](std::size_t done, std::size_t) { progress.push_back(done); },
        [this](const std::string& text) { warnings.push_back(text); });
  }

  Watershed w;
  FakeClient client;
  std::vector<std::size_t> progress;
  std::vector<std::string> warnings;
};

TEST_F(FetchRun, RetriedStationsEndNewAndBodiesAreSavedAsServed) {
  const std::string body = csv("02GA003", 3);
  // Three failures of different kinds use up the three retries, and the fourth attempt succeeds.
  // The Retry-After of 0 asks for no wait, so the test stays quick.
  client.script["http://x/02GA003"] = {reply(500), transport_error(Transport::timed_out, "t"),
                                       reply(503, "", {{"retry-after", "0"}}), reply(200, body)};
  // LF line ends here, CRLF in the other body: both must pass the check and be stored.
  client.script["http://x/02GA014"] = {reply(200, csv("02GA014", 1, "\n"))};
  const auto reports = run({job("02GA003"), job("02GA014")});
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].result, FetchResult::new_file);
  EXPECT_EQ(reports[0].attempts, 4);
  EXPECT_EQ(reports[0].bytes, body.size());
  EXPECT_EQ(reports[0].readings, 3u);
  // Three readings are numbered 0 to 2, so the latest is at 02:00.
  EXPECT_EQ(reports[0].latest, "2026-12-13T02:00:00-05:00");
  EXPECT_EQ(w.read_bytes("today/02GA003.csv"), body);  // CRLF and Windows-1252 kept
  EXPECT_EQ(reports[1].result, FetchResult::new_file);
  EXPECT_EQ(reports[1].attempts, 1);
  EXPECT_EQ(names_in(w.path("today")), (std::vector<std::string>{"02GA003.csv", "02GA014.csv"}));
  // Progress counts finished stations, not attempts: five replies were used, yet only 1 and 2 are
  // reported.
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2}));
}

TEST_F(FetchRun, RejectedBodiesNeverReplaceTodaysEarlierFile) {
  struct Row {
    const char* name;
    std::vector<HttpResponse> replies;
    std::string reason;
  };
  // Each row pairs a bad reply with the exact reason expected. Reasons that end in "after 3
  // attempts" belong to failures worth repeating; a rejected body, a 403 and an unasked 304 carry
  // no count. The short body is 172 bytes, a heading and one reading, against a declared 100000.
  const std::vector<Row> rows = {
      {"HTML page",
       {reply(200, "<html><body>busy</body></html>")},
       "rejected: an HTML page, not the provider's CSV file"},
      {"another station",
       {reply(200, csv("02GA014", 2))},
       "rejected: line 2 is a reading of another station, 02GA014"},
      {"cut short",
       {reply(200, csv("02GA003", 1), {{"content-length", "100000"}})},
       "the transfer ended before the whole file came (172 of 100000 bytes) after 3 attempts"},
      {"transfer error",
       {transport_error(Transport::failed, "Transferred a partial file")},
       "the transfer failed (Transferred a partial file) after 3 attempts"},
      {"server errors", {reply(500)}, "HTTP 500 after 3 attempts"},
      {"forbidden, not retried", {reply(403)}, "HTTP 403"},
      {"304 although not asked", {reply(304)}, "HTTP 304 without a file of today to keep"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeClient fresh;
    // A new client drops the script and the requests of the row before.
    client = fresh;
    // No earlier file: nothing appears.
    fs::remove_all(w.path("today"));
    w.mkdir("today");
    client.script["http://x/02GA003"] = r.replies;
    // Two retries make three attempts. The single scripted reply has to serve each of them.
    auto reports = run({job("02GA003")}, 4, 2);
    EXPECT_EQ(reports[0].result, FetchResult::failed);
    EXPECT_EQ(reports[0].reason, r.reason);
    EXPECT_FALSE(reports[0].has_file);
    EXPECT_TRUE(names_in(w.path("today")).empty());

    // An earlier file of today stays as it was, and the report says so.
    const std::string earlier = csv("02GA003", 2);
    // The earlier file passes the check, so what follows is about the new reply alone.
    w.write("today/02GA003.csv", earlier);
    if (r.replies.front().status == 304) continue;  // a 304 keeps a file that is there
    reports = run({job("02GA003")}, 4, 2);
    EXPECT_EQ(reports[0].result, FetchResult::failed);
    EXPECT_TRUE(reports[0].has_file);
    // The run failed, but the report still describes the file that stays: its two readings, not
    // those of the rejected body.
    EXPECT_EQ(reports[0].readings, 2u);
    EXPECT_EQ(w.read_bytes("today/02GA003.csv"), earlier);
    EXPECT_EQ(names_in(w.path("today")), std::vector<std::string>{"02GA003.csv"});
  }
}

TEST_F(FetchRun, MissingStationsAreNotRetried) {
  client.script["http://x/02GA099"] = {reply(404, "<html>Not Found</html>")};
  const auto reports = run({job("02GA099")});
  EXPECT_EQ(reports[0].result, FetchResult::missing);
  EXPECT_EQ(reports[0].reason, "no real-time file (HTTP 404)");
  // Three retries were allowed, so a single request shows that the 404 was taken as final at once.
  EXPECT_EQ(client.seen.size(), 1u);
  EXPECT_TRUE(names_in(w.path("today")).empty());
}

TEST_F(FetchRun, TodaysProviderFileAsksIfModifiedSinceAndA304KeepsIt) {
  const std::string earlier = csv("02GA003", 4);
  w.write("today/02GA003.csv", earlier);
  w.write("today/02GA014.csv", "<html>a page saved by hand</html>");
  std::time_t mtime = 0;
  // The time is read back from the file, since the request must carry exactly what the file system
  // recorded.
  ASSERT_TRUE(platform::modification_time(w.path("today/02GA003.csv").string(), mtime));
  client.script["http://x/02GA003"] = {reply(304)};
  client.script["http://x/02GA014"] = {reply(200, csv("02GA014", 1))};
  const auto reports = run({job("02GA003"), job("02GA014")});
  // The requests are matched by position, in the order of the jobs, so a change in starting order
  // would break the two checks below.
  ASSERT_EQ(client.seen.size(), 2u);
  EXPECT_EQ(client.seen[0].if_modified_since, http_date(mtime));
  // A file that is not the provider's is not kept by a 304: it is fetched whole.
  EXPECT_EQ(client.seen[1].if_modified_since, "");
  EXPECT_EQ(reports[0].result, FetchResult::unchanged);
  EXPECT_EQ(reports[0].readings, 4u);
  // The 304 was scripted without a body, so the size and the number of readings can only come from
  // the file on disk.
  EXPECT_EQ(reports[0].bytes, earlier.size());
  EXPECT_EQ(w.read_bytes("today/02GA003.csv"), earlier);
  EXPECT_EQ(reports[1].result, FetchResult::new_file);
  EXPECT_EQ(w.read_bytes("today/02GA014.csv"), csv("02GA014", 1));
}

// A server that ignores If-Modified-Since sends today's file again, byte for
// byte: unchanged, and today's file is not rewritten.
TEST_F(FetchRun, ABodyIdenticalToTodaysFileIsUnchanged) {
  const std::string earlier = csv("02GA003", 4);
  w.write("today/02GA003.csv", earlier);
  const fs::path file = w.path("today/02GA003.csv");
  // The file is dated an hour back so that a rewrite, even with the same bytes, would show as a
  // newer time.
  const auto stamp = fs::last_write_time(file) - std::chrono::hours(1);
  fs::last_write_time(file, stamp);
  client.script["http://x/02GA003"] = {reply(200, earlier)};
  const auto reports = run({job("02GA003")});
  EXPECT_EQ(reports[0].result, FetchResult::unchanged);
  EXPECT_EQ(reports[0].readings, 4u);
  EXPECT_EQ(reports[0].bytes, earlier.size());
  EXPECT_EQ(w.read_bytes("today/02GA003.csv"), earlier);
  EXPECT_EQ(fs::last_write_time(file), stamp);
  EXPECT_EQ(names_in(w.path("today")), std::vector<std::string>{"02GA003.csv"});
}

// These bodies come with status 200 and no declared length, so the missing line end is the only
// sign of the cut.
TEST_F(FetchRun, ABodyWithoutItsLastLineEndIsFetchedAgainAndNeverSaved) {
  // The whole body is 122 + 4 * 50 = 322 bytes. Taking off 20 leaves the last line ending within
  // its time, taking off 48 leaves only "02", and taking off 1 leaves a CR without its LF.
  const std::string whole = csv("02GA003", 4);
  // Cut inside a reading, inside the station number, and after a CR.
  client.script["http://x/02GA003"] = {reply(200, whole.substr(0, whole.size() - 20)),
                                       reply(200, whole.substr(0, whole.size() - 48)),
                                       reply(200, whole.substr(0, whole.size() - 1)),
                                       reply(200, whole)};
  // 200 bytes are the heading, one whole reading and 28 bytes of the second. The same cut reply
  // comes at all four attempts, so the station fails.
  client.script["http://x/02GA014"] = {reply(200, csv("02GA014", 3).substr(0, 200))};
  const auto reports = run({job("02GA003"), job("02GA014")}, 4, 3);
  EXPECT_EQ(reports[0].result, FetchResult::new_file) << reports[0].reason;
  EXPECT_EQ(reports[0].attempts, 4);
  EXPECT_EQ(w.read_bytes("today/02GA003.csv"), whole);
  EXPECT_EQ(reports[1].result, FetchResult::failed);
  EXPECT_EQ(reports[1].reason,
            "the transfer ended before the whole file came (the last line has no line end) after 4 "
            "attempts");
  EXPECT_EQ(names_in(w.path("today")), std::vector<std::string>{"02GA003.csv"});
}

TEST_F(FetchRun, TodaysFileIsNeverReplacedByAWorseOne) {
  // Today's file: four readings, the latest at 03:00.
  const std::string today = csv("02GA003", 4);
  struct Row {
    const char* name;
    std::string body;
    bool replaced;
    std::string reason;
  };
  // What decides is the time of the latest reading. Two readings end at 01:00, before today's
  // 03:00, and are refused; six end at 05:00 and replace it. The equally recent row uses LF so
  // that its bytes differ from today's, since an identical body would be reported as unchanged.
  const std::vector<Row> rows = {
      {"older: its latest reading before today's", csv("02GA003", 2), false,
       "the server's file ends at 2026-12-13T01:00:00-05:00, today's file at "
       "2026-12-13T03:00:00-05:00: kept"},
      {"heading only", csv("02GA003", 0), false,
       "the server's file ends at its heading (no reading), today's file at "
       "2026-12-13T03:00:00-05:00: kept"},
      {"as recent", csv("02GA003", 4, "\n"), true, ""},
      {"newer", csv("02GA003", 6), true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Written anew for each row, because a row that replaces the file would leave another starting
    // point for the next.
    w.write("today/02GA003.csv", today);
    FakeClient fresh;
    client = fresh;
    client.script["http://x/02GA003"] = {reply(200, r.body)};
    warnings.clear();
    const auto reports = run({job("02GA003")});
    EXPECT_EQ(reports[0].result, r.replaced ? FetchResult::new_file : FetchResult::failed);
    EXPECT_EQ(reports[0].reason, r.reason);
    EXPECT_EQ(w.read_bytes("today/02GA003.csv"), r.replaced ? r.body : today);
    // The reason says that today's file stays; the line does not say it twice.
    if (!r.replaced) {
      EXPECT_EQ(summary_line(reports[0]), "02GA003  failed     " + r.reason);
    }
    EXPECT_TRUE(warnings.empty());
    // An older body is a valid answer, so it is refused without a second request.
    EXPECT_EQ(client.seen.size(), 1u);
  }
}

TEST_F(FetchRun, TodaysFileThatFailsTheCheckIsFetchedWholeAndReplaced) {
  const std::string whole = csv("02GA003", 6);
  struct Row {
    const char* name;
    std::string damaged;
    std::string reason;
  };
  // The cut at 150 bytes falls 28 bytes into the first reading. The other station's file ends at
  // 07:00, later than the server's 05:00, yet it is replaced: a file that fails the check has no
  // say in which is more recent.
  const std::vector<Row> rows = {
      {"cut mid-line", whole.substr(0, 150), "the last line has no line end: cut short"},
      {"not the provider's", "<html>saved by hand</html>\n",
       "an HTML page, not the provider's CSV file"},
      {"another station's", csv("02GA014", 8), "line 2 is a reading of another station, 02GA014"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    w.write("today/02GA003.csv", r.damaged);
    FakeClient fresh;
    client = fresh;
    // A server that would answer 304 to If-Modified-Since.
    client.script["http://x/02GA003"] = {reply(200, whole)};
    warnings.clear();
    const auto reports = run({job("02GA003")});
    ASSERT_EQ(client.seen.size(), 1u);
    // No date is sent, because a 304 would leave the damaged file in place.
    EXPECT_EQ(client.seen[0].if_modified_since, "");
    EXPECT_EQ(reports[0].result, FetchResult::new_file);
    EXPECT_EQ(w.read_bytes("today/02GA003.csv"), whole);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "02GA003: today's file did not pass the check (" + r.reason +
                               "): replaced by the server's");
  }
}

// With no file of today to protect, a heading alone is stored; the same body is refused when
// today's file already has readings.
TEST_F(FetchRun, HeadingOnlyIsKeptWithAWarning) {
  client.script["http://x/02GA003"] = {reply(200, csv("02GA003", 0))};
  const auto reports = run({job("02GA003")});
  EXPECT_EQ(reports[0].result, FetchResult::new_file);
  EXPECT_EQ(reports[0].readings, 0u);
  EXPECT_EQ(w.read_bytes("today/02GA003.csv"), csv("02GA003", 0));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "02GA003: the provider's file holds its heading only, no reading; saved");
}

TEST_F(FetchRun, NoMoreTransfersAtATimeThanJobs) {
  // Nine jobs against a limit of three leave transfers waiting, so the limit is put to use.
  std::vector<StationJob> jobs;
  for (int i = 0; i < 9; ++i) {
    const std::string id = "02GA00" + std::to_string(i);
    client.script["http://x/" + id] = {reply(200, csv(id, 1))};
    jobs.push_back(job(id));
  }
  const auto reports = run(jobs, 3);
  // Equality checks both sides: the limit is not passed, and it is reached, so the transfers do
  // run side by side.
  EXPECT_EQ(client.most_running, 3u);
  for (const auto& r : reports) EXPECT_EQ(r.result, FetchResult::new_file) << r.station;
}

}  // namespace
}  // namespace quellix::wscfetch
