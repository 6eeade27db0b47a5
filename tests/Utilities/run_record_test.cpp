// debug\run_summary.txt: what a run told on standard error, with its clock,
// last console line and exit status, left for a person who did not see the
// window; and a quiet run's window never held open. The watershed: basins/w
// with two stations and a debug folder; the downloads of 2 and 3 January 2020
// under wsc/. Runs are on 3 January 2020 at 10:30 unless said otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version.hpp"
#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::hourly;
using testing::RunResult;
using testing::Watershed;

constexpr const char* kRecord = "debug/run_summary.txt";

// The summary's watershed, with a configuration of 2021 beside the one of 2020.
testing::WatershedPreset two_years() {
  testing::WatershedPreset p = testing::presets::two_downloads();
  p.in_basin.emplace_back("2021_level.cfg", testing::config(testing::kEntries));
  return p;
}
bool recorded(const Watershed& s) { return s.exists(kRecord); }
std::string record(const Watershed& s) { return s.read(kRecord); }

// The record a run should leave: its clock, what it told, its last line and status.
std::string expected_record(const std::string& config, const std::string& clock,
                            const std::string& told, const std::string& last_line, int status) {
  return "quellix " + std::string(kVersion) + ": run of " + config + ", clock " + clock +
         "\nStandard error:\n" + told + "Last console line: " + last_line + "\nexit status " +
         std::to_string(status) + "\n";
}

TEST(RunRecord, HoldsWhatTheRunToldWithItsClockAndStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    LocalTime now;
    std::string last_line;
    int status;
  };
  const Case cases[] = {
      {"a normal run", {"2020_level.cfg"}, day(2020, 1, 3, 10, 30), "Normal ending", 0},
      {"a run whose dated rows hold no reading",
       {"2021_level.cfg"},
       day(2021, 1, 3, 7, 5),
       "Normal ending",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(two_years());
    // Two warnings: a file missing in the first download, one in the second.
    fs::remove(s.path("wsc/20200102/ON_02GA034_daily_hydrometric.csv"));
    fs::remove(s.path("wsc/20200103/ON_02GA003_daily_hydrometric.csv"));
    const auto r = s.run(c.args, c.now);
    ASSERT_EQ(r.status, c.status) << r.console << r.errors;
    ASSERT_GE(r.warnings().size(), 2u) << r.errors;
    ASSERT_NE(r.errors.find("  02GA003  1 of 2 files"), std::string::npos) << r.errors;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%04d-%02d-%02d %02d:%02d:00 (UTC+00:00)", c.now.year,
                  c.now.month, c.now.day, c.now.hour, c.now.minute);
    ASSERT_TRUE(recorded(s));
    EXPECT_EQ(record(s), expected_record(c.args.back(), clock, testing::as_lf(r.errors),
                                         c.last_line, c.status));
    EXPECT_TRUE(testing::HasPlatformLineEnds(s.read_bytes(kRecord)));
  }
}

TEST(RunRecord, UnderQuietHoldsTheStationLinesItDoesNotShow) {
  Watershed s(two_years());
  fs::remove(s.path("wsc/20200102/ON_02GA034_daily_hydrometric.csv"));
  const auto whole = s.run({"2020_level.cfg"});
  const std::string whole_record = record(s);
  const auto quiet = s.run({"--quiet", "2020_level.cfg"});
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.errors.find("  02GA003  "), std::string::npos) << quiet.errors;
  EXPECT_NE(whole_record.find("  02GA003  2 of 2 files"), std::string::npos) << whole_record;
  EXPECT_EQ(record(s), whole_record);
}

TEST(RunRecord, AfterAStopHoldsItsExplanationAndStatusOne) {
  Watershed s(two_years());
  s.write("level_station_list.xyz", "x y station\n-80.3 43.3 02GA003\n");
  const auto r = s.run({"2020_level.cfg"});
  ASSERT_EQ(r.status, 1);
  const std::string explanation = "level_station_list.xyz, line 1: a heading";
  ASSERT_NE(r.errors.find(explanation), std::string::npos) << r.errors;
  const std::string stop = r.tail(1).at(0);
  EXPECT_EQ(record(s), expected_record("2020_level.cfg", "2020-01-03 10:30:00 (UTC+00:00)",
                                       testing::as_lf(r.errors), stop, 1));
}

TEST(RunRecord, IsThisRunsOnlyAndReplacedWhole) {
  Watershed s(two_years());
  fs::remove(s.path("wsc/20200102/ON_02GA034_daily_hydrometric.csv"));
  s.run({"2020_level.cfg"});
  ASSERT_NE(record(s).find("warning: "), std::string::npos) << record(s);
  s.file("wsc/20200102/ON_02GA034_daily_hydrometric.csv", hourly("02GA034"));
  const auto r = s.run({"2020_level.cfg"}, day(2020, 1, 3, 11, 45));
  ASSERT_TRUE(r.warnings().empty()) << r.errors;
  EXPECT_EQ(record(s).find("warning: "), std::string::npos) << record(s);
  EXPECT_NE(record(s).find("clock 2020-01-03 11:45:00"), std::string::npos) << record(s);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(s.dir("debug"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"quellix_info.txt", "run_summary.txt",
                                             "wsc_problems reading.txt"}));
}

TEST(RunRecord, ARunNamedWithItsFolderLeavesItThere) {
  Watershed s(two_years());
  const auto r = testing::run_in(s.top(), {"basins/w/2020_level.cfg"}, day(2020, 1, 3));
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(record(s).find("quellix: working in basins/w/\n"), std::string::npos) << record(s);
  EXPECT_FALSE(fs::exists(s.path("debug")));
}

TEST(RunRecord, NoneWithoutDebugFolderForCheckOrAWrongCommandLine) {
  struct Case {
    const char* name;
    bool debug_folder;
    std::vector<std::string> args;
    int status;
    bool recorded;
    bool debug_a_file = false;  // a file named debug in place of the folder
  };
  const Case cases[] = {
      {"a run with a debug folder", true, {"2020_level.cfg"}, 0, true},
      {"no debug folder", false, {"2020_level.cfg"}, 0, false},
      {"debug a file", false, {"2020_level.cfg"}, 0, false, true},
      {"--check", true, {"--check", "2020_level.cfg"}, 0, false},
      {"an unknown option", true, {"--verbose", "2020_level.cfg"}, 2, false},
      {"no configuration named", true, {}, 2, false},
      {"a configuration not in the folder", true, {"2019_level.cfg"}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(two_years());
    if (!c.debug_folder) fs::remove_all(s.dir("debug"));
    const std::string a_file = "a file saved as debug\n";
    if (c.debug_a_file) s.write("debug", a_file);
    const auto r = s.run(c.args);
    EXPECT_EQ(r.status, c.status) << r.errors;
    EXPECT_EQ(recorded(s), c.recorded);
    if (c.debug_a_file) {
      // Only the warning on the file names the record, which it says is not written.
      EXPECT_EQ(s.read("debug"), a_file);
      EXPECT_EQ(r.errors.find("run_summary.txt not written"), std::string::npos) << r.errors;
    } else {
      EXPECT_EQ(r.errors.find("run_summary"), std::string::npos) << r.errors;
    }
  }
}

// A quiet run is a scheduled one: its window is never held open.
TEST(RunRecord, AQuietRunNeverWaitsForEnter) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"2026_level.cfg"}, false},
      {{"-q", "2026_level.cfg"}, true},
      {{"--check", "--quiet", "2026_level.cfg"}, true},
      {{"--", "--quiet"}, false},         // a configuration named --quiet
      {{"2026_level.cfg", "-q"}, false},  // after the configuration: ignored
      {{"--help", "-q"}, false},
  };
  for (const auto& [args, quiet] : cases) {
    EXPECT_EQ(quiet_requested(args), quiet) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace quellix
