// wscfetch as a whole, in this process at a fixed date, without a network:
// the configuration and station list through the run's readers, today's
// folder, --add-entry, the warning, the summary and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "common/platform.hpp"
#include "common/version.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/wscfetch/fake_client.hpp"
#include "tests/wscfetch/wscfetch_in_process.hpp"
#include "wscfetch/wscfetch.hpp"

namespace quellix::wscfetch {
namespace {

namespace fs = std::filesystem;
using testing::FakeClient;
using testing::reply;
using testing::Watershed;

std::string csv(const std::string& station) {
  return "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
         "Discharge / D\xe9"
         "bit (cms),Grade,Symbol / Symbole,QA/QC\r\n" +
         station + ",2026-12-13T08:55:00-05:00,163.203,,,1,,,,\r\n";
}

const std::string kBase = "http://127.0.0.1:9/csv";
std::string url(const std::string& station) {
  return kBase + "/ON/daily/ON_" + station + "_daily_hydrometric.csv";
}

std::string config(const std::vector<std::string>& entries, const std::string& eol = "\n") {
  return testing::config_of("level\\20260101_lvl.tb0", entries, eol);
}

using testing::Result;

class Run : public ::testing::Test {
 protected:
  Run() {
    w.write("basin/ws/level_station_list.xyz",
            "-80.31575   43.35311   02GA003\n-80.48147   43.58503   02GA034\n");
    w.write("wsc/20261201/ON_02GA003_daily_hydrometric.csv", csv("02GA003"));
    client.script[url("02GA003")] = {reply(200, csv("02GA003"))};
    client.script[url("02GA034")] = {reply(200, csv("02GA034"))};
  }

  Result run(std::vector<std::string> args, LocalTime now = testing::day(2026, 12, 13)) {
    Environment env;
    env.clock = [now] { return now; };
    env.base_url = base_url_variable;
    env.retry_base_ms = 1;
    env.lock_wait_ms = lock_wait_ms;
    requests.clear();
    made_client = false;
    env.make_client = [this](const HttpSettings& s, std::string& error) {
      settings = s;
      made_client = true;
      if (!client_error.empty()) {
        error = client_error;
        return std::unique_ptr<HttpClient>();
      }
      auto c = std::make_unique<FakeClient>(client);
      c->record = &requests;
      return std::unique_ptr<HttpClient>(std::move(c));
    };
    return testing::run_in_folder(w.path("basin/ws"), args, env);
  }

  Watershed w;
  FakeClient client;
  std::vector<HttpRequest> requests;  // those of the latest run
  bool made_client = false;
  std::string client_error;  // set: the client cannot be set up, for this reason
  int lock_wait_ms = 5000;
  std::optional<std::string> base_url_variable;  // WSCFETCH_BASE_URL, when set
  HttpSettings settings;
};

// WSCFETCH_BASE_URL lets a script run as written against a mirror or a test
// server; --base-url still wins, and a bad address is a usage error.
TEST_F(Run, TheBaseAddressMayComeFromTheEnvironment) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  base_url_variable = kBase;
  Result r = run({"2026_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].url.rfind(kBase, 0), 0u) << requests[0].url;

  base_url_variable = "http://elsewhere.invalid/csv";
  r = run({"--base-url", kBase, "2026_level.cfg"});
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].url.rfind(kBase, 0), 0u) << requests[0].url;

  base_url_variable = "ftp://mirror/csv";
  r = run({"2026_level.cfg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("WSCFETCH_BASE_URL must be an http:// or https:// address"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(requests.empty());

  // Set but empty (a script's variable left unfilled) is a usage error, not the provider.
  base_url_variable = "";
  r = run({"2026_level.cfg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("wscfetch: WSCFETCH_BASE_URL is set but empty")) << r.err;
  EXPECT_NE(r.err.find("usage: wscfetch"), std::string::npos) << r.err;
  EXPECT_FALSE(made_client);
  EXPECT_TRUE(requests.empty());
}

TEST_F(Run, DownloadsIntoTodaysFolderAndReportsEachStation) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  const Result r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "02GA003  new              173 bytes       1 readings  latest 2026-12-13T08:55:00-05:00\n"
      "02GA034  new              173 bytes       1 readings  latest 2026-12-13T08:55:00-05:00\n");
  EXPECT_EQ(w.read_bytes("wsc/20261213/ON_02GA003_daily_hydrometric.csv"), csv("02GA003"));
  EXPECT_EQ(w.read_bytes("wsc/20261213/ON_02GA034_daily_hydrometric.csv"), csv("02GA034"));
  // The earlier download's folder is left as it was.
  EXPECT_EQ(w.read_bytes("wsc/20261201/ON_02GA003_daily_hydrometric.csv"), csv("02GA003"));
  EXPECT_FALSE(w.exists("wsc/20261201/ON_02GA034_daily_hydrometric.csv"));
  EXPECT_EQ(settings.user_agent, std::string("wscfetch/") + kVersion);
  EXPECT_TRUE(r.has_err_line(
      "wscfetch: 2 stations into ..\\..\\wsc\\20261213\\: 2 new, 0 unchanged, 0 missing, 0 failed"))
      << r.err;
  // The same month: the run reads today's folder, so there is nothing to warn about.
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(Run, ANewWatershedGetsTheFoldersLeadingToTodaysFolderAndNothingElse) {
  struct Row {
    const char* name;
    std::string entry, today, said;
  };
  const std::vector<Row> rows = {
      {"the download root", "..\\..\\wsc\\20261201\\ON_", "wsc/20261213",
       "wscfetch: created the missing folders from ..\\..\\wsc\\ down to today's folder "
       "..\\..\\wsc\\20261213\\"},
      {"two levels", "..\\..\\data\\wsc\\20261201\\ON_", "data/wsc/20261213",
       "wscfetch: created the missing folders from ..\\..\\data\\ down to today's folder "
       "..\\..\\data\\wsc\\20261213\\"},
      {"today's folder only", "..\\..\\wsc\\20261201\\ON_", "wsc/20261213", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(w.path("wsc"));
    fs::remove_all(w.path("data"));
    if (r.said.empty()) w.mkdir("wsc");
    w.write("basin/ws/2026_level.cfg", config({r.entry}));
    const Result res = run({"--base-url", kBase, "2026_level.cfg"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(w.read_bytes(r.today + "/ON_02GA003_daily_hydrometric.csv"), csv("02GA003"));
    if (r.said.empty()) {
      EXPECT_EQ(res.err.find("created"), std::string::npos) << res.err;
    } else {
      EXPECT_TRUE(res.has_err_line(r.said)) << res.err;
    }
    // Only the path to today's folder: not the entry's own dated folder.
    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator(w.dir())) {
      if (e.is_directory()) made.push_back(fs::relative(e.path(), w.dir()).generic_string());
    }
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = {"basin", "basin/ws"};
    const fs::path today(r.today);
    for (fs::path p = today; !p.empty(); p = p.parent_path())
      expected.push_back(p.generic_string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
  }
}

TEST_F(Run, EveryStationMissingIsAFailureThatSaysWhereItAsked) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  client.script[url("02GA003")] = {reply(404)};
  client.script[url("02GA034")] = {reply(410)};
  const std::string last =
      "wscfetch: no station has a file at the provider: " + url("02GA003") +
      " (asked for 02GA003) gave no real-time file (HTTP 404); check the base address "
      "(--base-url) and the province prefix ON_ of the last entry of 2026_level.cfg\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--base-url", kBase, "2026_level.cfg"},
        std::vector<std::string>{"--quiet", "--base-url", kBase, "2026_level.cfg"}}) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(last)) << r.err;
  }
  // One station found is enough: the other is missing at the provider.
  client.script[url("02GA034")] = {reply(200, csv("02GA034"))};
  const Result one = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("02GA003  missing    no real-time file (HTTP 404)\n"), std::string::npos);
  EXPECT_EQ(one.err.find("no station has a file"), std::string::npos) << one.err;
}

TEST_F(Run, AGaugeThatStoppedReportingIsNamedAndItsFileStored) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  const auto body = [](const std::string& station, const std::string& when) {
    std::string c = csv(station);
    c.replace(c.find("2026-12-13T08:55:00-05:00"), 25, when);
    return c;
  };
  // The run's clock: 13 December 2026, 10:30 local time.
  client.script[url("02GA003")] = {reply(200, body("02GA003", "2026-12-10T23:55:00-05:00"))};
  client.script[url("02GA034")] = {reply(200, body("02GA034", "2026-12-12T20:00:00-05:00"))};
  Result r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.has_err_line(
      "wscfetch: warning: 02GA003: latest reading 2026-12-10T23:55:00-05:00: gauge not reporting?"))
      << r.err;
  EXPECT_EQ(r.err.find("02GA034: latest"), std::string::npos) << r.err;
  EXPECT_EQ(w.read_bytes("wsc/20261213/ON_02GA003_daily_hydrometric.csv"),
            body("02GA003", "2026-12-10T23:55:00-05:00"));
  // The same files the next day, kept by 304: the other gauge too, now.
  for (const char* id : {"02GA003", "02GA034"}) {
    const std::string name = std::string("ON_") + id + "_daily_hydrometric.csv";
    w.write("wsc/20261214/" + name, w.read_bytes("wsc/20261213/" + name));
  }
  client.script[url("02GA003")] = {reply(304)};
  client.script[url("02GA034")] = {reply(304)};
  r = run({"--quiet", "--base-url", kBase, "2026_level.cfg"}, testing::day(2026, 12, 14, 23, 0));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.has_err_line(
      "wscfetch: warning: 02GA034: latest reading 2026-12-12T20:00:00-05:00: gauge not reporting?"))
      << r.err;
}

// A gauge whose newest lines have an empty level sends lines but no level:
// named as such, not listed as current; its file is stored all the same.
TEST_F(Run, AGaugeWhoseNewestReadingsHaveNoLevelIsNamed) {
  struct Case {
    const char* name;
    std::string lines;    // after the heading; the run's clock is 2026-12-13 10:30 local
    std::string warning;  // "" for none
  };
  const std::string heading = csv("02GA003").substr(0, csv("02GA003").find("\r\n") + 2);
  const Case cases[] = {
      {"a level in the newest line",
       "02GA003,2026-12-12T08:55:00-05:00,163.101,,,1,,,,\r\n"
       "02GA003,2026-12-13T08:55:00-05:00,163.203,,,1,12.5,,,1\r\n",
       ""},
      {"the newest lines without a level, an old one with",
       "02GA003,2026-12-11T08:55:00-05:00,163.101,,,1,,,,\r\n"
       "02GA003,2026-12-13T08:55:00-05:00,,,,,12.5,,,1\r\n",
       "wscfetch: warning: 02GA003: its newest readings have no level (latest reading "
       "2026-12-13T08:55:00-05:00, latest level 2026-12-11T08:55:00-05:00): a gauge that "
       "reports discharge only, or a failed sensor?"},
      {"no level in the whole file", "02GA003,2026-12-13T08:55:00-05:00,,,,,12.5,,,1\r\n",
       "wscfetch: warning: 02GA003: its newest readings have no level (latest reading "
       "2026-12-13T08:55:00-05:00, no level in the file): a gauge that reports discharge only, "
       "or a failed sensor?"},
      {"a blank level", "02GA003,2026-12-13T08:55:00-05:00,  ,,,,12.5,,,1\r\n",
       "wscfetch: warning: 02GA003: its newest readings have no level (latest reading "
       "2026-12-13T08:55:00-05:00, no level in the file): a gauge that reports discharge only, "
       "or a failed sensor?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
    std::filesystem::remove_all(w.path("wsc/20261213"));
    client.script[url("02GA003")] = {reply(200, heading + c.lines)};
    client.script[url("02GA034")] = {reply(200, csv("02GA034"))};
    const Result r = run({"--base-url", kBase, "2026_level.cfg"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.warning.empty()) {
      EXPECT_EQ(r.err.find("no level"), std::string::npos) << r.err;
    } else {
      EXPECT_TRUE(r.has_err_line(c.warning)) << r.err;
    }
    EXPECT_EQ(r.err.find("gauge not reporting"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("02GA034: its newest"), std::string::npos) << r.err;
    EXPECT_EQ(w.read_bytes("wsc/20261213/ON_02GA003_daily_hydrometric.csv"), heading + c.lines);
  }
}

TEST_F(Run, ExitStatusFollowsTheWorstStation) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  client.script[url("02GA034")] = {reply(404)};
  Result r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("02GA034  missing    no real-time file (HTTP 404)\n"), std::string::npos);

  client.script[url("02GA034")] = {reply(500)};
  r = run({"--base-url", kBase, "--retries", "1", "2026_level.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("02GA034  failed     HTTP 500 after 2 attempts\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(requests.size(), 3u);  // 02GA003 once, 02GA034 twice
  EXPECT_FALSE(w.exists("wsc/20261213/ON_02GA034_daily_hydrometric.csv"));

  // --quiet: only the failure is reported.
  r = run({"--quiet", "--base-url", kBase, "--retries=0", "2026_level.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "02GA034  failed     HTTP 500\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Run, BadStationNumbersAreReportedAndNeverFetched) {
  w.write("basin/ws/level_station_list.xyz",
          "-80.3 43.3 02GA003\n-80.4 43.5 ..\\..\\x\n-80.4 43.5 02ga034\n");
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  const Result r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("..\\..\\x  failed     not a station number (seven digits and capital "
                       "letters)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("02ga034  failed     write station numbers in capitals: 02GA034\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.has_err_line("wscfetch: 02ga034: write station numbers in capitals: 02GA034"))
      << r.err;
  EXPECT_EQ(r.err.find("..\\..\\x: write"), std::string::npos) << r.err;
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, url("02GA003"));
}

TEST_F(Run, AConfigurationThatWouldNotReadTodaysFolderGetsTheLineToAdd) {
  for (const char* entry : {"..\\..\\wsc\\20261130\\ON_", "..\\..\\wsc\\20251213\\ON_"}) {
    w.write("basin/ws/2026_level.cfg", config({entry}));
    const Result r = run({"--base-url", kBase, "2026_level.cfg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.has_err_line(
        "wscfetch: warning: 2026_level.cfg does not read today's folder ..\\..\\wsc\\20261213\\ "
        "(its last entry is " +
        std::string(entry) + "); add this line at its end, or run wscfetch with --add-entry:"))
        << r.err;
    EXPECT_TRUE(r.has_err_line("..\\..\\wsc\\20261213\\ON_")) << r.err;
    EXPECT_EQ(w.read_bytes("wsc/20261213/ON_02GA003_daily_hydrometric.csv"), csv("02GA003"));
    EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config({entry}));
  }
}

// A configuration of a year that has ended reads its last entry as written
// (the date rule moves none of its entries): today's download is still
// fetched, and the line that reads it given, or added with --add-entry, so
// that a download of the year's last days is never replaced by a later one.
TEST_F(Run, AFinishedYearReadsItsLastEntryAsWritten) {
  const std::string entry = "..\\..\\wsc\\20270101\\ON_";
  const std::string today = "..\\..\\wsc\\20270105\\ON_";
  w.write("basin/ws/2026_level.cfg", config({entry}));
  Result r = run({"--base-url", kBase, "2026_level.cfg"}, testing::day(2027, 1, 5));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.has_err_line(
      "wscfetch: warning: 2026_level.cfg does not read today's folder ..\\..\\wsc\\20270105\\ "
      "(its last entry is " +
      entry +
      ", read as written: the run's year 2026 has ended); add this line at its end, or run "
      "wscfetch with --add-entry:"))
      << r.err;
  EXPECT_EQ(w.read_bytes("wsc/20270105/ON_02GA003_daily_hydrometric.csv"), csv("02GA003"));
  EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config({entry}));

  // While 2027_level.cfg does not exist, the new year is to be started.
  const std::string start =
      "wscfetch: warning: the year of 2026_level.cfg has ended: its run puts today's readings in "
      "no product; start 2027 with wscfetch --new-year 2026_level.cfg (it writes 2027_level.cfg)";
  EXPECT_TRUE(r.has_err_line(start)) << r.err;

  r = run({"--add-entry", "--base-url", kBase, "2026_level.cfg"}, testing::day(2027, 1, 5));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config({entry, today}));
  // During the year, the last entry of this month is read as today's folder: no warning.
  w.write("basin/ws/2027_level.cfg", config({entry}));
  r = run({"--add-entry", "--base-url", kBase, "2026_level.cfg"}, testing::day(2027, 1, 5));
  EXPECT_FALSE(r.has_err_line(start)) << r.err;  // 2027 started
  r = run({"--base-url", kBase, "2027_level.cfg"}, testing::day(2027, 1, 5));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("does not read today's folder"), std::string::npos) << r.err;
  EXPECT_EQ(w.read_bytes("basin/ws/2027_level.cfg"), config({entry}));
}

// Today's entry goes after the last one, whether that is of this month or an
// earlier one, and the file keeps its line ends.
TEST_F(Run, AddEntryAppendsTodaysEntryKeepingLineEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // the configuration's entries
    std::string eol;
  };
  const std::vector<std::string> this_month = {"..\\..\\wsc\\20261130\\ON_",
                                               "..\\..\\wsc\\20261201\\ON_"};
  const Case cases[] = {
      {"LF", this_month, "\n"},
      {"CRLF", this_month, "\r\n"},
      {"also for an entry of an earlier month", {"..\\..\\wsc\\20261130\\ON_"}, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string>& before = c.before;
    const std::string& eol = c.eol;
    w.write("basin/ws/2026_level.cfg", config(before, eol));
#ifndef _WIN32
    // A second name for the old file: a replacement by rename leaves it as it was.
    fs::remove(w.path("old.cfg"));
    fs::create_hard_link(w.path("basin/ws/2026_level.cfg"), w.path("old.cfg"));
#endif
    const Result r = run({"--add-entry", "--base-url", kBase, "2026_level.cfg"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto after = before;
    after.push_back("..\\..\\wsc\\20261213\\ON_");
    EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config(after, eol));
    EXPECT_TRUE(
        r.has_err_line("wscfetch: 2026_level.cfg: added the entry ..\\..\\wsc\\20261213\\ON_"))
        << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
#ifndef _WIN32
    EXPECT_EQ(w.read_bytes("old.cfg"), config(before, eol));
#endif
    // No temporary file beside the configuration.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(w.path("basin/ws"))) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);

    // Today's entry is last now: a second run leaves the file alone.
    const auto stamp = fs::last_write_time(w.path("basin/ws/2026_level.cfg"));
    const Result again = run({"--add-entry", "--base-url", kBase, "2026_level.cfg"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config(after, eol));
    EXPECT_EQ(fs::last_write_time(w.path("basin/ws/2026_level.cfg")), stamp);
    EXPECT_EQ(again.err.find("added"), std::string::npos) << again.err;
  }
}

// A wscfetch killed outright leaves temporary files beside today's station
// files and CONFIG: the next run removes those whose process has ended and
// names them once; those of a running process (here this test's) and other
// names stay.
TEST_F(Run, TemporaryFilesOfAKilledRunAreRemovedAndNamedOnce) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  const std::string own = std::to_string(platform::process_id());
  const std::vector<std::string> left = {
      "basin/ws/2026_level.cfg.tmp999999999_0",
      "wsc/20261213/ON_02GA034_daily_hydrometric.csv.tmp999999998_3"};
  const std::vector<std::string> kept = {
      "wsc/20261213/ON_02GA003_daily_hydrometric.csv.tmp" + own + "_0",
      "wsc/20261213/ON_02GA099_daily_hydrometric.csv.tmp999999999_0",  // not a listed station
      "wsc/20261212/ON_02GA003_daily_hydrometric.csv.tmp999999999_0",  // not today's folder
      "basin/ws/2026_level.cfg.tmp999999999_0x",
  };
  for (const auto* names : {&left, &kept}) {
    for (const std::string& name : *names) w.write(name, "ID,Date\r\n");
  }
  Result r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.has_err_line("wscfetch: warning: removed 2 temporary file(s) left by interrupted runs: "
                     "2026_level.cfg.tmp999999999_0, "
                     "..\\..\\wsc\\20261213\\ON_02GA034_daily_hydrometric.csv.tmp999999998_3"))
      << r.err;
  for (const std::string& name : left) EXPECT_FALSE(w.exists(name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(w.exists(name)) << name;
  EXPECT_EQ(w.read_bytes("wsc/20261213/ON_02GA034_daily_hydrometric.csv"), csv("02GA034"));
  r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.err.find("removed"), std::string::npos) << r.err;
}

// Today's entry that cannot be added has a status of its own and the last
// line says so, whatever the stations did, so that a script tells it apart
// from a station that failed.
TEST_F(Run, AnEntryThatCannotBeAddedEndsWithStatusThreeAndSaysSoLast) {
  const std::string cfg = "2026_level.cfg";
  w.write("basin/ws/" + cfg, config({"..\\..\\wsc\\20261130\\ON_"}));
  // Every temporary name the rewrite could take is in use: it cannot be written.
  for (int n = 0; n <= 100; ++n) {
    w.write("basin/ws/" + cfg + ".tmp" + std::to_string(platform::process_id()) + "_" +
                std::to_string(n),
            "");
  }
  const std::string last = "wscfetch: today's entry ..\\..\\wsc\\20261213\\ON_ was not added to " +
                           cfg + " (see above): add it as its last line\n";
  Result r = run({"--add-entry", "--base-url", kBase, cfg});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.err.ends_with(last)) << r.err;
  EXPECT_NE(r.err.find("wscfetch: cannot rewrite " + cfg), std::string::npos) << r.err;
  EXPECT_EQ(w.read_bytes("wsc/20261213/ON_02GA003_daily_hydrometric.csv"), csv("02GA003"));
  // A station failed as well: still 3, and the last line is the entry's.
  client.script[url("02GA034")] = {reply(500)};
  r = run({"--add-entry", "--retries", "0", "--base-url", kBase, cfg});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.err.ends_with(last)) << r.err;
  EXPECT_NE(r.out.find("02GA034  failed     HTTP 500; today's earlier file kept"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(w.read_bytes("basin/ws/" + cfg), config({"..\\..\\wsc\\20261130\\ON_"}));
}

// --strict tells a day the forecaster can use whole (0) from one that needs a
// look (4): a station missing today, or today's file of a station without
// readings. 4 only replaces 0; without --strict the statuses stay as they are.
TEST_F(Run, StrictEndsWithFourWhenTheDayIsNotClean) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  const std::string heading = csv("02GA034").substr(0, csv("02GA034").find('\n') + 1);
  const std::string today = "wsc/20261213/ON_02GA034_daily_hydrometric.csv";
  const std::string not_clean = "wscfetch: not clean: 02GA034 ";
  struct Row {
    const char* name;
    std::vector<HttpResponse> replies;  // 02GA034's; 02GA003 is always new
    std::string today_file;             // today's file of 02GA034 before the run, if any
    std::vector<std::string> options;
    int status;
    std::string last;  // the last line on standard error, when the row says it
  };
  const std::vector<Row> rows = {
      {"all new", {reply(200, csv("02GA034"))}, "", {"--strict"}, 0, ""},
      {"one station missing",
       {reply(404)},
       "",
       {"--strict"},
       4,
       not_clean + "missing (HTTP 404): status 4 (--strict)"},
      {"missing, quiet",
       {reply(410)},
       "",
       {"--strict", "--quiet"},
       4,
       not_clean + "missing (HTTP 410): status 4 (--strict)"},
      {"heading only, stored",
       {reply(200, heading)},
       "",
       {"--strict"},
       4,
       not_clean + "without readings: status 4 (--strict)"},
      {"heading only, kept",
       {reply(304)},
       heading,
       {"--strict"},
       4,
       not_clean + "without readings: status 4 (--strict)"},
      {"one station failed", {reply(500)}, "", {"--strict", "--retries", "0"}, 1, ""},
      {"failed, without --strict", {reply(500)}, "", {"--retries", "0"}, 1, ""},
      {"missing, without --strict", {reply(404)}, "", {}, 0, ""},
      {"heading only, without --strict", {reply(200, heading)}, "", {}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(w.path("wsc/20261213"));
    if (!row.today_file.empty()) w.write(today, row.today_file);
    client.script[url("02GA034")] = row.replies;
    std::vector<std::string> args = row.options;
    for (const std::string a : {"--base-url", kBase.c_str(), "2026_level.cfg"}) args.push_back(a);
    const Result r = run(args);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (!row.last.empty()) {
      EXPECT_TRUE(r.err.ends_with(row.last + "\n")) << r.err;
    } else {
      EXPECT_EQ(r.err.find("not clean"), std::string::npos) << r.err;
    }
  }
  // Every cause in one line, in the list's order.
  w.write("basin/ws/level_station_list.xyz",
          "-80.3 43.3 02GA003\n-80.4 43.5 02GA034\n-80.4 43.5 02GA041\n");
  client.script[url("02GA003")] = {reply(404)};
  client.script[url("02GA034")] = {reply(200, csv("02GA034"))};
  client.script[url("02GA041")] = {reply(200, heading)};
  const Result r = run({"--strict", "--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_TRUE(r.err.ends_with(
      "wscfetch: not clean: 02GA003 missing (HTTP 404), 02GA041 without readings: status 4 "
      "(--strict)\n"))
      << r.err;
  // A usage error stays 2.
  EXPECT_EQ(run({"--strict"}).status, 2);
  EXPECT_EQ(run({"--strict=yes", "2026_level.cfg"}).status, 2);
}

// A configuration that does not read today's folder matters more than an
// unclean day: 3 wins over 4, and the unclean stations are still named.
TEST_F(Run, StrictKeepsThreeWhenTodaysEntryCannotBeAdded) {
  const std::string cfg = "2026_level.cfg";
  w.write("basin/ws/" + cfg, config({"..\\..\\wsc\\20261130\\ON_"}));
  for (int n = 0; n <= 100; ++n) {
    w.write("basin/ws/" + cfg + ".tmp" + std::to_string(platform::process_id()) + "_" +
                std::to_string(n),
            "");
  }
  client.script[url("02GA034")] = {reply(404)};
  const Result r = run({"--strict", "--add-entry", "--base-url", kBase, cfg});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(
      r.err.ends_with("wscfetch: not clean: 02GA034 missing (HTTP 404)\n"
                      "wscfetch: today's entry ..\\..\\wsc\\20261213\\ON_ was not "
                      "added to 2026_level.cfg (see above): add it as its last line\n"))
      << r.err;
}

// --entry-only adds today's entry as --add-entry does, under the same lock and
// with the same status 3 when it cannot, and downloads nothing: no client is
// made and today's folder is not filled. In early January the new year's
// configuration made today's download; the old year's only needs its entry.
TEST_F(Run, EntryOnlyAddsTodaysEntryAndDownloadsNothing) {
  struct Row {
    const char* name;
    std::string before, after;  // CONFIG's bytes before the run and after it
    int status;
    std::string said;  // a line of standard error
  };
  const std::string old = "..\\..\\wsc\\20270101\\ON_";
  const std::string today = "..\\..\\wsc\\20270105\\ON_";
  std::string cut = "\xFF\xFE";
  for (const char c : config({old}, "\r\n")) cut.append({c, '\0'});
  cut.push_back('\r');
  const std::vector<Row> rows = {
      {"added", config({old}, "\r\n"), config({old, today}, "\r\n"), 0,
       "wscfetch: 2026_level.cfg: added the entry " + today},
      {"already there", config({old, today}), config({old, today}), 0,
       "wscfetch: 2026_level.cfg: today's entry " + today + " is already its last entry"},
      {"not addable", cut, cut, 3,
       "wscfetch: today's entry " + today +
           " was not added to 2026_level.cfg (see above): add it as its last line"},
  };
  w.mkdir("wsc/20270105");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    w.write("basin/ws/2026_level.cfg", r.before);
    const Result res =
        run({"--entry-only", "--base-url", kBase, "2026_level.cfg"}, testing::day(2027, 1, 5));
    EXPECT_EQ(res.status, r.status) << res.err;
    EXPECT_EQ(res.out, "");
    EXPECT_TRUE(res.has_err_line(r.said)) << res.err;
    EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), r.after);
    EXPECT_FALSE(made_client);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(fs::is_empty(w.path("wsc/20270105")));
    EXPECT_EQ(res.err.find("warning"), std::string::npos) << res.err;
  }
  // Today's folder not there yet: the entry is added, and the line says so.
  fs::remove_all(w.path("wsc/20270105"));
  w.write("basin/ws/2026_level.cfg", config({old}));
  const Result res =
      run({"--entry-only", "--base-url", kBase, "2026_level.cfg"}, testing::day(2027, 1, 5));
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config({old, today}));
  EXPECT_TRUE(
      res.has_err_line("wscfetch: warning: today's folder ..\\..\\wsc\\20270105\\ is "
                       "not there: a run reads nothing from it until a download fills it"))
      << res.err;
  EXPECT_FALSE(w.exists("wsc/20270105"));
  EXPECT_FALSE(made_client);
}

// A configuration that cannot be rewritten as it was written (UTF-16 cut to an
// odd number of bytes) stays byte for byte; the stations are fetched all the
// same, and the line before the last says why.
TEST_F(Run, AConfigurationThatCannotBeKeptAsWrittenIsLeftAloneWithStatusThree) {
  std::string cfg = "\xFF\xFE";
  for (const char c : config({"..\\..\\wsc\\20261130\\ON_"}, "\r\n")) cfg.append({c, '\0'});
  cfg.push_back('\r');
  w.write("basin/ws/2026_level.cfg", cfg);
  const Result r = run({"--add-entry", "--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.has_err_line(
      "wscfetch: 2026_level.cfg left as it was: it is saved as UTF-16 (\"Unicode\") but holds an "
      "odd number of bytes (cut short?)"))
      << r.err;
  EXPECT_TRUE(
      r.err.ends_with("was not added to 2026_level.cfg (see above): add it as its last line\n"))
      << r.err;
  EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), cfg);
  EXPECT_EQ(w.read_bytes("wsc/20261213/ON_02GA034_daily_hydrometric.csv"), csv("02GA034"));
}

// A second wscfetch waits while another holds the download folder, for a
// bounded time, and adds today's entry only when the first did not.
TEST_F(Run, OneWscfetchAtATimeInTheDownloadFolder) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261130\\ON_"}));
  const std::string lock = w.path("wsc/wscfetch.lock").string();
  int error = 0;
  int held = platform::try_lock_file(lock, error);
  ASSERT_GE(held, 0) << error;
  const std::string waiting =
      "wscfetch: another wscfetch is downloading into ..\\..\\wsc\\; waiting for it to end (at "
      "most 1 second)";

  // Still held when the wait ends: nothing fetched, nothing written.
  lock_wait_ms = 400;
  Result r = run({"--add-entry", "--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.has_err_line(waiting)) << r.err;
  EXPECT_TRUE(
      r.err.ends_with("wscfetch: another wscfetch is still downloading into "
                      "..\\..\\wsc\\ after 1 second: nothing was fetched; run again "
                      "when it has ended\n"))
      << r.err;
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(w.exists("wsc/20261213/ON_02GA003_daily_hydrometric.csv"));
  EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config({"..\\..\\wsc\\20261130\\ON_"}));

  // Released while waiting, after the holder added today's entry: this run
  // reads the configuration again and does not add it a second time.
  lock_wait_ms = 1000;
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    w.write("basin/ws/2026_level.cfg",
            config({"..\\..\\wsc\\20261130\\ON_", "..\\..\\wsc\\20261213\\ON_"}));
    platform::unlock_file(held);
  });
  r = run({"--add-entry", "--base-url", kBase, "2026_level.cfg"});
  holder.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.has_err_line(waiting)) << r.err;
  EXPECT_EQ(r.err.find("added the entry"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"),
            config({"..\\..\\wsc\\20261130\\ON_", "..\\..\\wsc\\20261213\\ON_"}));
  EXPECT_EQ(requests.size(), 2u);

  // The lock ends with the run: the next one neither waits nor needs the file gone.
  r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("waiting"), std::string::npos) << r.err;
  held = platform::try_lock_file(lock, error);
  EXPECT_GE(held, 0) << error;
  platform::unlock_file(held);
}

TEST_F(Run, AReaderStopShowsItsConsoleLinesAndTouchesNothing) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  fs::remove(w.path("basin/ws/level_station_list.xyz"));
  const Result r = run({"--add-entry", "--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The readers' console lines, then the stop text, as quellix shows them.
  EXPECT_TRUE(r.err.starts_with(" level_station_list.xyz\n")) << r.err;
  EXPECT_NE(r.err.find(" wrong directory?\n"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("\nprogram aborted in Quellix @ 141\n")) << r.err;
  EXPECT_FALSE(w.exists("wsc/20261213"));
  EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config({"..\\..\\wsc\\20261201\\ON_"}));
}

TEST_F(Run, ReaderErrorsAndUnusableEntriesExitOne) {
  struct Row {
    const char* name;
    std::string cfg_name, cfg, err_tail;
  };
  const std::vector<Row> rows = {
      // The run's own lines and stop for a configuration it cannot open.
      {"missing configuration", "2026_level.cfg", "",
       " Problems opening 2026_level.cfg\n Check spelling\nQuellix stopped @ 128\n"},
      {"no entry", "2026_level.cfg", config({}),
       "wscfetch: 2026_level.cfg has no download entry to take today's folder from (a line such "
       "as ..\\..\\wsc\\20261213\\ON_ after the :outputFile line)\n"},
      {"undated entry", "2026_level.cfg", config({"..\\..\\wsc\\latest\\ON_"}),
       "wscfetch: 2026_level.cfg: the last download entry \"..\\..\\wsc\\latest\\ON_\" does not "
       "end with a dated folder and a province's file prefix (for example "
       "..\\..\\wsc\\20261213\\ON_)\n"},
      {"year not a number", "x026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}),
       "The first four characters of the argument, \"x026\", must be the year of the run (for "
       "example 2020_level.cfg)\n"},
      {"today's folder cannot be made", "2026_level.cfg",
       config({"..\\..\\blocked\\20261201\\ON_"}),
       "wscfetch: cannot create today's folder ..\\..\\blocked\\20261213\\ (at "
       "..\\..\\blocked\\): File exists\n"},
  };
  w.write("blocked", "a file where a folder would go");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(w.path("basin/ws/2026_level.cfg"));
    if (!r.cfg.empty()) w.write("basin/ws/" + r.cfg_name, r.cfg);
    const Result res = run({"--base-url", kBase, r.cfg_name});
    EXPECT_EQ(res.status, 1);
    EXPECT_TRUE(res.err.ends_with(r.err_tail)) << res.err;
    EXPECT_FALSE(w.exists("wsc/20261213"));
    EXPECT_FALSE(made_client);
  }
}

TEST_F(Run, AClientThatCannotBeSetUpEndsTheRunWithItsReason) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  client_error = "the network library could not be initialised";
  const Result r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "wscfetch: the network library could not be initialised\n");
}

TEST_F(Run, UsageErrorsExitTwoAndTouchNothing) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261130\\ON_"}));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"--add-entry", "--jobs", "0", "2026_level.cfg"},
                                             {"--add-entry", "--nope", "2026_level.cfg"},
                                             {"--add-entry", "2026_level.cfg", "extra"},
                                             {"--new-year", "--add-entry", "2026_level.cfg"},
                                             {"--product", "level\\x.tb0", "2026_level.cfg"}}) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: wscfetch [options] CONFIG\n"), std::string::npos) << r.err;
    EXPECT_FALSE(w.exists("wsc/20261213"));
    EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), config({"..\\..\\wsc\\20261130\\ON_"}));
    EXPECT_FALSE(made_client);
  }
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: wscfetch [options] CONFIG\n"), std::string::npos);
  const Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("wscfetch ") + kVersion + "\n");
}

TEST_F(Run, ProgressOnlyOnATerminal) {
  w.write("basin/ws/2026_level.cfg", config({"..\\..\\wsc\\20261201\\ON_"}));
  Result r = run({"--base-url", kBase, "2026_level.cfg"});
  EXPECT_EQ(r.err.find("of 2 stations"), std::string::npos);
  // Through a terminal: an Environment with terminal set.
  Environment env;
  env.clock = [] { return testing::day(2026, 12, 13); };
  env.terminal = true;
  env.make_client = [this](const HttpSettings&, std::string&) {
    return std::unique_ptr<HttpClient>(std::make_unique<FakeClient>(client));
  };
  const auto previous = fs::current_path();
  fs::current_path(w.path("basin/ws"));
  std::ostringstream out, err;
  EXPECT_EQ(run_wscfetch({"--base-url", kBase, "2026_level.cfg"}, out, err, env), 0);
  std::ostringstream quiet_out, quiet_err;
  EXPECT_EQ(
      run_wscfetch({"--quiet", "--base-url", kBase, "2026_level.cfg"}, quiet_out, quiet_err, env),
      0);
  fs::current_path(previous);
  EXPECT_NE(err.str().find("\rwscfetch: 0 of 2 stations"), std::string::npos);
  EXPECT_NE(err.str().find("\rwscfetch: 2 of 2 stations"), std::string::npos);
  EXPECT_EQ(quiet_err.str(), "");
}

}  // namespace
}  // namespace quellix::wscfetch
