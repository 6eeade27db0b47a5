// Bad input and faults, end to end: every one ends with a clear last console
// line and a defined exit status, leaves runReport.txt without an ending line
// after a stop, and never changes, truncates or half-writes an earlier product
// or any input file.
//
// The watershed: basins/b is the working directory, with two stations and one
// download (..\..\wsc\20200103\ON_) that holds a file for 02GA003 only. Runs
// are on 3 January 2020 (48 hours), in-process unless said otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "common/files.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/write_tb0.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/faketime.hpp"
#include "tests/common/system_headers.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::RunResult;
using testing::Watershed;

const std::string& kStations = testing::kSurveyedStations;
const std::string& kHeading = testing::kProviderHeading;
const std::string kStarted = " earlier line\n Quellix.exe - started\n";

// A reading of 02GA003 on 2 January 2020 at hh:mm, as the provider writes it.
std::string reading(const std::string& hhmm, const std::string& level) {
  return "02GA003,2020-01-02T" + hhmm + ":00-05:00," + level + ",,,1,12.5,,,1\n";
}

// The files of the products the configuration names, and the outputs a run may write.
const std::vector<std::string> kProducts = {"level/20200103_lvl.tb0", "level/regl_lvl.tb0",
                                            "level/glb_lvl.tb0"};
const std::vector<std::string> kOutputs = {
    "runReport.txt",          "temp.txt",
    "debug/quellix_info.txt", "debug/wsc_problems reading.txt",
    "debug/run_summary.txt",  "level/20200103_lvl.tb0",
    "level/regl_lvl.tb0",     "level/glb_lvl.tb0"};

bool is_output(const std::string& rel) {
  return std::find(kOutputs.begin(), kOutputs.end(), rel) != kOutputs.end();
}

using Snapshot =
    std::map<std::string, std::string>;  // path in basins/b or wsc -> content ("/" for a folder)

// presets::one_download() with 02GA003's file of three readings, and the
// outputs of an earlier run.
testing::WatershedPreset basin() {
  testing::WatershedPreset p = testing::presets::one_download();
  p.files.emplace_back("wsc/20200103/ON_02GA003_daily_hydrometric.csv",
                       kHeading + reading("00:00", "262.000") + reading("00:05", "262.001") +
                           reading("01:00", "262.100"));
  p.in_basin.emplace_back("runReport.txt", " earlier line\n");
  p.in_basin.emplace_back("debug/quellix_info.txt", "earlier info\n");
  p.in_basin.emplace_back("debug/wsc_problems reading.txt", "earlier problems\n");
  for (const auto& product : kProducts) {
    p.in_basin.emplace_back(product, "earlier product " + product + "\n");
  }
  return p;
}

void write_csv(const Watershed& b, const std::string& content) {
  b.csv("20200103", "02GA003", content);
}

// Every file and folder of the tree, with its content; paths of the working
// directory are relative to it, the others keep their "../../" from it.
Snapshot snapshot(const Watershed& b) {
  Snapshot out;
  for (const auto& e : fs::recursive_directory_iterator(b.top())) {
    std::string rel = fs::relative(e.path(), b.dir()).generic_string();
    if (e.is_directory()) {
      out[rel] = "/";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      out[rel] = bytes.str();
    }
  }
  return out;
}

// What changed between two snapshots: inputs must stay as they were, and only
// the run's outputs may appear or change.
void expect_only_outputs_changed(const Snapshot& before, const Snapshot& after,
                                 const std::string& what) {
  for (const auto& [rel, content] : before) {
    const auto it = after.find(rel);
    if (is_output(rel)) {
      EXPECT_NE(it, after.end()) << what << ": " << rel << " was removed";
      continue;
    }
    ASSERT_NE(it, after.end()) << what << ": input " << rel << " was removed";
    EXPECT_TRUE(it->second == content) << what << ": input " << rel << " was changed";
  }
  for (const auto& [rel, content] : after) {
    if (before.count(rel) == 0) {
      EXPECT_TRUE(is_output(rel)) << what << ": unexpected " << rel;
    }
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// ---- inputs that stop the run --------------------------------------------------------

struct Stop {
  std::string name;
  std::function<void(const Watershed&)> change;
  std::string argument;
  std::vector<std::string> tail;  // the console's last lines
};

const std::string kOutputLineMissing[] = {"", " NEW:", " now require the output file in line #4",
                                          " e.g.:", " :outputFile   e.g.  level\\20200101_lvl.tb0"};

std::string config_with(const std::string& deltat_line) {
  return ":Projection          LATLONG\n:Ellipsoid           WGS84\n" + deltat_line +
         ":outputFile          level\\20200103_lvl.tb0\n..\\..\\wsc\\20200103\\ON_\n";
}

TEST(BadInput, StopsWithAClearLastLineAndLeavesProductsAndInputsAlone) {
  const auto cfg = [](const std::string& text) {
    return [text](const Watershed& b) { b.write("2020_level.cfg", text); };
  };
  const auto stations = [](const std::string& text) {
    return [text](const Watershed& b) { b.write("level_station_list.xyz", text); };
  };
  const auto yearly = [](const std::string& list, std::optional<std::string> record) {
    return [list, record](const Watershed& b) {
      b.write("2020_PCdly.cfg", list);
      if (record) b.write("rec.txt", *record);
    };
  };
  const std::string list = "Yearly record\nfile:       rec.txt\ncolumns 1\nids 02GA003\n";
  const std::string time_step_stop =
      "2020_level.cfg: the time-step line (after the projection lines) must give a positive "
      "whole number of hours; read ";
  const std::string at_241[] = {" error reading levelstationcoordinates", " line # 1",
                                "in Quellix at 241"};

  const Stop cases[] = {
      {"year not a number",
       nullptr,
       "level.cfg",
       {"The first four characters of the argument, \"leve\", must be the year of the run "
        "(for example 2020_level.cfg)"}},
      {"configuration missing",
       [](const Watershed& b) { b.remove("2020_level.cfg"); },
       "2020_level.cfg",
       {" Problems opening 2020_level.cfg", " Check spelling", "Quellix stopped @ 128"}},
      {"configuration misspelt",
       nullptr,
       "2020_levle.cfg",
       {" Problems opening 2020_levle.cfg", " Check spelling", "Quellix stopped @ 128"}},
      {"configuration is a folder",
       [](const Watershed& b) {
         b.remove("2020_level.cfg");
         fs::create_directory(b.dir() / "2020_level.cfg");
       },
       "2020_level.cfg",
       {" Problems opening 2020_level.cfg", " Check spelling", "Quellix stopped @ 128"}},
      {"configuration empty",
       cfg(""),
       "2020_level.cfg",
       {"2020_level.cfg, line 1: end of file where the projection line was expected"}},
      {"configuration ends before the ellipsoid",
       cfg(":Projection          LATLONG\n"),
       "2020_level.cfg",
       {"2020_level.cfg, line 2: end of file where the ellipsoid line was expected"}},
      {"configuration ends before the zone",
       cfg(":Projection          UTM\n:Ellipsoid           GRS80\n"),
       "2020_level.cfg",
       {"2020_level.cfg, line 3: end of file where the zone line was expected"}},
      {"zone not a whole number",
       cfg(":Projection          UTM\n:Ellipsoid           GRS80\n:Zone               17.5\n"
           ":deltaT              1\n:outputFile          level\\20200103_lvl.tb0\n"),
       "2020_level.cfg",
       {"2020_level.cfg, line 3: the zone must be a whole number"}},
      {"time step 0",
       cfg(config_with(":deltaT              0\n")),
       "2020_level.cfg",
       {time_step_stop + "0"}},
      {"time step negative",
       cfg(config_with(":deltaT              -3\n")),
       "2020_level.cfg",
       {time_step_stop + "-3"}},
      {"time step text",
       cfg(config_with(":deltaT              one\n")),
       "2020_level.cfg",
       {time_step_stop + "\"one\", which is not a whole number"}},
      {"time step not a whole number",
       cfg(config_with(":deltaT              1.5\n")),
       "2020_level.cfg",
       {time_step_stop + "\"1.5\", which is not a whole number"}},
      {"output-file line missing",
       cfg(":Projection          LATLONG\n:Ellipsoid           WGS84\n:deltaT              1\n"
           "..\\..\\wsc\\20200103\\ON_\n"),
       "2020_level.cfg",
       {kOutputLineMissing[0], kOutputLineMissing[1], kOutputLineMissing[2], kOutputLineMissing[3],
        kOutputLineMissing[4], "", "Program aborted in Quellix @ 291"}},
      {"a header line too many",
       cfg(":Projection          LATLONG\n:Ellipsoid           WGS84\n:Name               Grand\n"
           ":deltaT              1\n:outputFile          level\\20200103_lvl.tb0\n"
           "..\\..\\wsc\\20200103\\ON_\n"),
       "2020_level.cfg",
       {kOutputLineMissing[0], kOutputLineMissing[1], kOutputLineMissing[2], kOutputLineMissing[3],
        kOutputLineMissing[4], "", "Program aborted in Quellix @ 291"}},
      {"station list missing",
       [](const Watershed& b) { b.remove("level_station_list.xyz"); },
       "2020_level.cfg",
       {" level_station_list.xyz", "  not found", " OR", " wrong directory?",
        "program aborted in Quellix @ 141"}},
      {"station list with a header line",
       stations("x y id\n" + kStations),
       "2020_level.cfg",
       {at_241[0], at_241[1], at_241[2]}},
      {"station list with a short last line",
       stations(kStations + "-80.5 43.6\n"),
       "2020_level.cfg",
       {" error reading levelstationcoordinates", " line # 3", "in Quellix at 241"}},
      {"station list with words for coordinates",
       stations("west north 02GA003\n"),
       "2020_level.cfg",
       {at_241[0], at_241[1], at_241[2]}},
      {"station list of binary bytes",
       stations(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)),
       "2020_level.cfg",
       {at_241[0], at_241[1], at_241[2]}},
      {"record list too short",
       yearly("Yearly record\n", std::nullopt),
       "2020_level.cfg",
       {"2020_PCdly.cfg, line 2: the list ends before the record file's name (line 2)"}},
      {"record list count not a number",
       yearly("Yearly record\nfile:       rec.txt\ncolumns one\nids 02GA003\n", std::nullopt),
       "2020_level.cfg",
       {"2020_PCdly.cfg, line 3: expected a label and the number of record columns (a whole "
        "number)"}},
      {"record list ends before its identifiers",
       yearly("Yearly record\nfile:       rec.txt\ncolumns 2\nids 02GA003\n", std::nullopt),
       "2020_level.cfg",
       {"2020_PCdly.cfg, line 5: the list ends before its 2 station identifiers"}},
      {"record file short",
       yearly(list, "DateTime levels\n" + std::string(100, '\n')),
       "2020_level.cfg",
       {" Problems reading rec.txt", "program aborted @ 99"}},
      {"record file empty",
       yearly(list, ""),
       "2020_level.cfg",
       {" Problems reading rec.txt", "program aborted @ 99"}},
      {"record value not a number",
       yearly(list, "DateTime levels\n" + std::string(16, ' ') + "     175.x25\n" +
                        std::string(8783, '\n')),
       "2020_level.cfg",
       {" Problems reading rec.txt", "program aborted @ 99"}},
      {"record file is a folder",
       [list](const Watershed& b) {
         b.write("2020_PCdly.cfg", list);
         fs::create_directory(b.dir() / "rec.txt");
       },
       "2020_level.cfg",
       {" Problems opening :rec.txt", "Program aborted @ 42"}},
      {"output folder missing",
       [](const Watershed& b) { b.remove("level"); },
       "2020_level.cfg",
       {"", " Unable to open filelevel\\20200103_lvl.tb0",
        " Possible cause(s):", " file in use by another application",
        " or target directory does not exist", "Program aborted in write_tb0 @ 52"}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed b(basin());
    if (c.change) c.change(b);
    const Snapshot before = snapshot(b);
    const RunResult r = b.run({c.argument});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> tail = r.tail(c.tail.size());
    for (auto& line : tail) line = std::string(trim_right(line));  // fixed-width name fields
    EXPECT_EQ(tail, c.tail);
    // A configuration not found: nothing written where the run was started.
    const bool found = fs::exists(b.dir() / c.argument);
    EXPECT_EQ(b.read("runReport.txt"), found ? kStarted : " earlier line\n");
    const Snapshot after = snapshot(b);
    expect_only_outputs_changed(before, after, c.name);
    for (const auto& p : kProducts) {
      if (before.count(p) != 0) {
        EXPECT_EQ(after.at(p), before.at(p)) << p;
      }
    }
    if (b.exists("level")) {
      for (const auto& e : fs::directory_iterator(b.dir() / "level")) {
        EXPECT_TRUE(is_output("level/" + e.path().filename().string())) << e.path();
      }
    }
  }
}

TEST(BadInput, NoArgumentPrintsUsageAndTouchesNothing) {
  Watershed b(basin());
  const Snapshot before = snapshot(b);
  const RunResult r = b.run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.lines().front(),
            "usage: quellix [-q|--quiet] [--strict] [--check] [--report FILE] CONFIG");
  EXPECT_EQ(snapshot(b), before);
}

// ---- station files that the run passes over --------------------------------------------

struct Passed {
  std::string name;
  std::string csv;                   // the station file of 02GA003
  std::vector<std::string> reasons;  // the reasons listed, one per line passed over
};

TEST(BadInput, BadStationFilesEndNormallyAndListTheLinesPassedOver) {
  const std::string good = kHeading + reading("00:00", "262.000");
  const std::string few = "fewer than ten items (station, date-time parts, level)";
  const std::string not_number = "the level is not a number";
  const std::string too_wide =
      "the level does not fit the products (they hold -999999.999 to 9999999.999)";
  const Passed cases[] = {
      {"empty file", "", {}},
      {"heading only, no line end", kHeading.substr(0, kHeading.size() - 1), {}},
      {"truncated in the middle of a line",
       good + "02GA003,2020-01-02T05:0",
       {"the file ends mid-line: a cut download?"}},
      {"binary bytes",
       good + std::string("\x00\xff\xfe\x01,\x7f\x80\n\x1b[2J\n", 13),
       {"the date-time is not made of whole numbers", few}},
      {"a line of a megabyte", good + std::string(1 << 20, 'x') + "\n", {few}},
      {"a level of a megabyte of digits",
       good + "02GA003,2020-01-02T05:00:00-05:00," + std::string(1 << 20, '9') + ",,,1\n",
       {not_number}},
      {"dates and hours that do not exist",
       good + "02GA003,2020-13-02T05:00:00-05:00,1.0,,,1,12.5,,,1\n" +
           "02GA003,2020-02-30T05:00:00-05:00,1.0,,,1,12.5,,,1\n" +
           "02GA003,2020-01-02T24:00:00-05:00,1.0,,,1,12.5,,,1\n" +
           "02GA003,2020-00-00T05:00:00-05:00,1.0,,,1,12.5,,,1\n",
       {"month outside 1 to 12", "day not in its month", "hour outside 0 to 23",
        "month outside 1 to 12"}},
      // A level that no real can hold, or none at all, would reach the model as
      // NaN or Infinity in the product.
      {"levels that are not finite numbers",
       good + reading("05:00", "nan") + reading("06:00", "Infinity") + reading("07:00", "1e39") +
           "02GA003 2020-01-02T08:00:00-05:00 -INF ,,1\n",
       {not_number, not_number, not_number, not_number}},
      // Levels the products' 11.3 field cannot hold would be written as
      // asterisks, which the model and the chart refuse; the first stands in
      // an hour already filled, where the run looks at a line only briefly.
      {"levels the products cannot hold",
       good + reading("00:30", "999999999") + reading("05:00", "100000000") +
           reading("06:00", "-9999999.999") + reading("07:00", "12345678901.5") +
           reading("08:00", "9999999.9996") + reading("09:00", "-1e6"),
       {too_wide, too_wide, too_wide, too_wide, too_wide, too_wide}},
      // A date-time without the station's offset names what it lacks.
      {"date-times in UTC or without an offset",
       good + "02GA003,2020-01-02T10:00:00Z,262.5,,,1,12.5,,,1\n" +
           "02GA003,2020-01-02T10:00:00+00:00,262.5,,,1,12.5,,,1\n" +
           "02GA003,2020-01-02T05:00:00,262.5,,,1,12.5,,,1\n",
       {"the date-time is in UTC (Z or +00:00) where the provider writes the station's standard "
        "time with its offset, e.g. -05:00",
        "the date-time is in UTC (Z or +00:00) where the provider writes the station's standard "
        "time with its offset, e.g. -05:00",
        "the date-time has no offset from UTC (the provider writes the station's standard time "
        "with it, e.g. -05:00)"}},
      // A semicolon separates items like a comma: the station field holds two
      // items and the date moves out of place.
      {"a semicolon in the station field",
       good + "02;GA003,2020-01-02T05:00:00-05:00,262.5,,,1,12.5,,,1\n",
       {"the date-time is not made of whole numbers"}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed b(basin());
    write_csv(b, c.csv);
    const Snapshot before = snapshot(b);
    const RunResult r = b.run({"2020_level.cfg"});
    // A file without any reading leaves the product without any: status 3.
    EXPECT_EQ(r.status, c.csv.rfind(good, 0) == 0 ? 0 : 3) << r.console;
    EXPECT_EQ(r.tail(1), std::vector<std::string>{"Normal ending"});
    EXPECT_EQ(b.read("runReport.txt"), kStarted + " Quellix.exe - normal ending\n");
    expect_only_outputs_changed(before, snapshot(b), c.name);

    const auto problems = lines_of(b.read("debug/wsc_problems reading.txt"));
    if (c.reasons.empty()) {
      // The list is this run's: the earlier run's lines are gone.
      EXPECT_EQ(problems, std::vector<std::string>{});
    } else {
      EXPECT_TRUE(r.has_line(" lines passed over, listed in debug\\wsc_problems reading.txt: " +
                             std::to_string(c.reasons.size())))
          << r.console;
      EXPECT_EQ(problems.size(), c.reasons.size());
      for (std::size_t i = 0; i < std::min(problems.size(), c.reasons.size()); ++i) {
        EXPECT_EQ(
            problems[i].rfind("..\\..\\wsc\\20200103\\ON_02GA003_daily_hydrometric.csv  line ", 0),
            0u)
            << problems[i];
        EXPECT_NE(problems[i].find(": " + c.reasons[i] + ": "), std::string::npos)
            << ::testing::PrintToString(problems[i]);
        EXPECT_LE(problems[i].size(), 250u);  // the line is cut, however long it was
      }
    }
    // Every value of the dated product is a number with three decimals.
    const auto product = lines_of(b.read("level/20200103_lvl.tb0"));
    EXPECT_EQ(product.size(), 35u + 48u);
    for (std::size_t i = 35; i < product.size(); ++i) {
      std::istringstream row(product[i]);
      for (std::string value; row >> value;) {
        EXPECT_EQ(value.find_first_not_of("-0123456789."), std::string::npos) << product[i];
      }
    }
  }
}

TEST(BadInput, TheRunWritesOnlyItsOutputsAndLeavesInputsAsTheyWere) {
  Watershed b(basin());
  b.remove("runReport.txt");
  b.remove("debug/quellix_info.txt");
  b.remove("debug/wsc_problems reading.txt");
  b.remove("level");
  fs::create_directory(b.dir() / "level");
  const Snapshot before = snapshot(b);
  const RunResult r = b.run({"2020_level.cfg"});
  ASSERT_EQ(r.status, 0) << r.console;
  const Snapshot after = snapshot(b);
  expect_only_outputs_changed(before, after, "normal run");
  for (const auto& out : kOutputs) EXPECT_EQ(after.count(out), 1u) << out;
  EXPECT_EQ(after.size(), before.size() + kOutputs.size());
}

// ---- the built program under a file size limit ------------------------------------------

TEST(BadInput, AProductThatCannotBeWrittenStopsAndKeepsTheEarlierOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit (ulimit -f) and no faketime";
#else
  if (!testing::faketime_installed()) GTEST_SKIP() << "libfaketime is not installed";
  Watershed b(basin());
  // On 31 December the dated file has 8760 rows, far beyond the 50 KB allowed.
  b.write("2020_level.cfg", config_with(":deltaT              1\n"));
  const std::string earlier = b.read("level/20200103_lvl.tb0");
  const std::string command =
      std::string("ulimit -f 50 && LD_PRELOAD=") + testing::kFaketimeLibrary +
      " FAKETIME='@2020-12-31 10:00:00' exec '" + QUELLIX_BINARY + "' 2020_level.cfg 2>&1";
  const testing::ChildResult r =
      testing::run_child(b.dir(), "/bin/bash", {"-c", command}, {}, b.dir().parent_path());
  const std::string& out = r.out;
  ASSERT_FALSE(r.timed_out) << out;
  EXPECT_EQ(r.status, 1) << "-1: killed by a signal\n" << out;
  const auto lines = lines_of(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Program aborted in write_tb0: products not written");
  EXPECT_NE(out.find("\nverdict: products not written: level\\20200103_lvl.tb0 could not be "
                     "written (the file would be larger than this process may write (a file "
                     "size limit)); the products are those of the last good run\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(b.read("level/20200103_lvl.tb0"), earlier);
  std::vector<std::string> level;
  for (const auto& e : fs::directory_iterator(b.dir() / "level")) {
    level.push_back(e.path().filename().string());
  }
  std::sort(level.begin(), level.end());
  EXPECT_EQ(level, (std::vector<std::string>{"20200103_lvl.tb0", "glb_lvl.tb0", "regl_lvl.tb0"}));
  EXPECT_EQ(b.read("runReport.txt"), kStarted);
#endif
}

// A disk that fills while the products are written (a product that leads to
// /dev/full): the verdict says the products were not written, the stop names
// the product, standard error the reason and its fix, and the record keeps all.
TEST(BadInput, AFullDiskStopsWithAVerdictAndTheReason) {
#ifdef _WIN32
  GTEST_SKIP() << "no device that is always full on Windows";
#else
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Watershed b(basin());
  fs::remove(b.dir() / "level/regl_lvl.tb0");
  fs::create_symlink("/dev/full", b.dir() / "level/regl_lvl.tb0");
  // Not a snapshot: reading /dev/full never ends.
  const std::string dated = b.read("level/20200103_lvl.tb0");
  const std::string glb = b.read("level/glb_lvl.tb0");
  const RunResult r = b.run({"2020_level.cfg"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> tail = r.tail(6);
  for (auto& line : tail) line = std::string(trim_right(line));
  EXPECT_EQ(tail, (std::vector<std::string>{"", " Unable to write filelevel\\regl_lvl.tb0",
                                            " Possible cause(s):", " disk full or file size limit",
                                            " or the disk failed",
                                            "Program aborted in write_tb0: products not written"}));
  const std::string reason =
      "level\\regl_lvl.tb0: cannot be written to its end: the disk is full (" +
      std::string(std::strerror(ENOSPC)) +
      "); no product was changed: free some space on that disk and run "
      "again\n";
  const std::string verdict =
      "verdict: products not written: level\\regl_lvl.tb0 could not be written (the disk is "
      "full); the products are those of the last good run\n";
  EXPECT_EQ(r.errors, reason + verdict);
  const std::string record = b.read("debug/run_summary.txt");
  EXPECT_NE(record.find(reason + verdict), std::string::npos) << record;
  EXPECT_NE(record.find("Last console line: Program aborted in write_tb0: products not written\n"),
            std::string::npos)
      << record;
  EXPECT_EQ(b.read("level/20200103_lvl.tb0"), dated);
  EXPECT_EQ(b.read("level/glb_lvl.tb0"), glb);
  EXPECT_EQ(b.read("runReport.txt"), kStarted);
#endif
}

// ---- a device's name as the product ------------------------------------------------------

// Windows takes CON, NUL, AUX, PRN, COM1... for devices in every folder and with
// any extension: a product of that name would go to the device and be lost.
// The run stops before it reads anything, and --check says the same; on POSIX
// they are ordinary names.
TEST(BadInput, ADeviceNameAsTheProductStopsBeforeAnythingIsRead) {
  struct Case {
    std::string output;  // as written in the configuration
    std::string device;  // "" on POSIX
  };
  const Case cases[] = {
      {"level\\CON.tb0", "CON"},   {"level\\nul.tb0", "NUL"}, {"NUL", "NUL"},
      {"level\\Com1.TB0", "COM1"}, {"level\\aux.tb0", "AUX"}, {"prn.tb0", "PRN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    Watershed b(basin());
    b.write("2020_level.cfg",
            ":Projection          LATLONG\n:Ellipsoid           WGS84\n"
            ":deltaT              1\n:outputFile          " +
                c.output + "\n..\\..\\wsc\\20200103\\ON_\n");
    const RunResult r = b.run({"2020_level.cfg"});
    const RunResult check = b.run({"--check", "2020_level.cfg"});
#ifdef _WIN32
    const std::string line = c.output + " names the device " + c.device +
                             ", not a file: Windows sends what is written there to the device "
                             "and keeps no product; name a file in 2020_level.cfg, line 4, e.g. "
                             ":outputFile level\\20200103_lvl.tb0";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.tail(1), std::vector<std::string>{line});
    EXPECT_EQ(r.console.find("ON_02GA003"), std::string::npos) << "a station file was read";
    EXPECT_EQ(b.read("level/glb_lvl.tb0"), "earlier product level/glb_lvl.tb0\n");
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(
        check.has_line("products: " + c.output + " names the device " + c.device + ", not a file"))
        << check.console;
    EXPECT_TRUE(check.has_line("check: a run would not give usable products"));
    EXPECT_NE(check.console.find(line + ": a run would stop before reading anything"),
              std::string::npos)
        << check.console;
#else
    // A name without the type tb0 stops where every such name does.
    const bool tb0 = c.output.ends_with(".tb0");
    EXPECT_EQ(r.status, tb0 ? 0 : 1) << r.console << r.errors;
    EXPECT_EQ(check.console.find("names the device"), std::string::npos) << check.console;
    if (tb0) {
      std::string file = c.output;
      std::replace(file.begin(), file.end(), '\\', '/');
      EXPECT_NE(b.read(file).find(":endHeader"), std::string::npos) << file;
    }
#endif
  }
}

// ---- products that cannot be replaced ------------------------------------------------------

// The three products change together: one that cannot be replaced stops the
// run at its open, and the products written before it stay as they were too.
TEST(BadInput, AProductThatCannotBeReplacedLeavesEveryProductAsItWas) {
  struct Case {
    const char* name;
    std::string product;  // the one that cannot be replaced
    bool read_only;       // else a folder in its place
  };
  const Case cases[] = {
      {"the glb placeholder is a folder", "level/glb_lvl.tb0", false},
      {"the regl placeholder is a folder", "level/regl_lvl.tb0", false},
      {"the glb placeholder is read-only", "level/glb_lvl.tb0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifndef _WIN32
    if (c.read_only && ::geteuid() == 0) continue;  // root writes read-only files
#endif
    Watershed b(basin());
    const fs::path target = b.dir() / c.product;
    if (c.read_only) {
      fs::permissions(target,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    } else {
      fs::remove(target);
      fs::create_directory(target);
    }
    const Snapshot before = snapshot(b);
    const RunResult r = b.run({"2020_level.cfg"});
    EXPECT_EQ(r.status, 1);
    std::string name = c.product;
    std::replace(name.begin(), name.end(), '/', '\\');
    std::vector<std::string> tail = r.tail(6);
    for (auto& line : tail) line = std::string(trim_right(line));
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "", " Unable to open file" + name,
                  " Possible cause(s):", " file in use by another application",
                  " or target directory does not exist", "Program aborted in write_tb0 @ 52"}));
    EXPECT_NE(r.errors.find(name + ": cannot be written: "), std::string::npos) << r.errors;
    EXPECT_EQ(b.read("runReport.txt"), kStarted);
    const Snapshot after = snapshot(b);
    expect_only_outputs_changed(before, after, c.name);
    for (const auto& p : kProducts) EXPECT_EQ(after.at(p), before.at(p)) << p;

    // --check says so before a run.
    const RunResult check = b.run({"--check", "2020_level.cfg"});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(check.has_line("products: level\\20200103_lvl.tb0 exists and can be replaced"))
        << check.console;
    bool named = false;
    for (const auto& line : check.lines()) {
      named = named || line.rfind("products: " + name + " cannot be replaced: ", 0) == 0;
    }
    EXPECT_TRUE(named) << check.console;
    EXPECT_TRUE(check.has_line("check: a run would not give usable products"));
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  }
}

// ---- a product held open by another program (Windows) -------------------------------------

#ifdef _WIN32
// Holds a file open as a viewer or the model does: reading, sharing reading
// and writing but not deletion, so that the file cannot be replaced.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& file)
      : handle_(::CreateFileW(file.wstring().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() {
    if (held()) ::CloseHandle(handle_);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

const std::vector<std::string> kHeldTail = {"",
                                            " Unable to open filelevel\\regl_lvl.tb0",
                                            " Possible cause(s):",
                                            " file in use by another application",
                                            " or target directory does not exist",
                                            "Program aborted in write_tb0 @ 52"};

TEST(BadInput, AProductHeldOpenStopsTheRunAndStaysAsItWas) {
  Watershed b(basin());
  const Snapshot before = snapshot(b);
  RunResult r;
  {
    HeldOpen viewer(b.dir() / "level" / "regl_lvl.tb0");
    ASSERT_TRUE(viewer.held());
    r = b.run({"2020_level.cfg"});
  }
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> tail = r.tail(kHeldTail.size());
  for (auto& line : tail) line = std::string(trim_right(line));
  EXPECT_EQ(tail, kHeldTail);
  // Found at the open, before its lines are written, and named as --check names it.
  EXPECT_FALSE(r.has_line(" Opened unit= 999 filename=" + fixed_text("level\\regl_lvl.tb0", 40)));
  EXPECT_NE(r.errors.find("level\\regl_lvl.tb0: cannot be written: another program holds it open"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(b.read("runReport.txt"), kStarted);
  const Snapshot after = snapshot(b);
  expect_only_outputs_changed(before, after, "held product");
  // The products change together: the one written before the held one is
  // not put in place either.
  for (const auto& p : kProducts) EXPECT_EQ(after.at(p), before.at(p)) << p;
  std::vector<std::string> level;
  for (const auto& e : fs::directory_iterator(b.dir() / "level")) {
    level.push_back(e.path().filename().string());
  }
  std::sort(level.begin(), level.end());
  EXPECT_EQ(level, (std::vector<std::string>{"20200103_lvl.tb0", "glb_lvl.tb0", "regl_lvl.tb0"}));

  // Once the viewer lets go, the same run replaces it.
  const RunResult again = b.run({"2020_level.cfg"});
  EXPECT_EQ(again.status, 0) << again.console;
  EXPECT_EQ(b.read("level/regl_lvl.tb0").rfind("########", 0), 0u);
}

// Taken while the writer was writing it: the rename over it is refused at the
// close, and the run stops as when it is held at the open.
TEST(BadInput, AProductTakenWhileItIsWrittenStaysAsItWas) {
  Watershed b(basin());
  const fs::path product = b.dir() / "level" / "regl_lvl.tb0";
  const std::string earlier = b.read("level/regl_lvl.tb0");
  Tb0State st;
  st.fln[999] = product.string();
  st.coordsys_temp = "LATLONG   ";
  RunConsole console;
  write_tb0(st, console, 99, 999, tb0::header, 0, tb0::f11_3);
  std::optional<RunStop> stop;
  {
    HeldOpen viewer(product);
    ASSERT_TRUE(viewer.held());
    try {
      close_tb0(st, 99);
    } catch (const RunStop& s) {
      stop = s;
    }
  }
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->text(), "Program aborted in write_tb0 @ 52");
  EXPECT_NE(console.str().find("\n Unable to open file" + fixed_text(product.string(), 60) +
                               "\n Possible cause(s):\n file in use by another application\n or "
                               "target directory does not exist\n"),
            std::string::npos)
      << console.str();
  EXPECT_EQ(b.read("level/regl_lvl.tb0"), earlier);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(b.dir() / "level")) files += e.is_regular_file();
  EXPECT_EQ(files, kProducts.size());  // no temporary file left
}
#endif

}  // namespace
}  // namespace quellix
