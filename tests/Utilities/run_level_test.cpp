// End-to-end level runs (run_level, in process, and the built program): from
// the provider's CSV files to the three tb0 products, on the committed
// watershed under tests/fixtures/grand (presets::grand()):
//
// - basins/grand: the working directory (station list, two run configurations);
// - wsc/<download date>: the downloads, reached as ..\..\wsc\... from there;
// - expected: products worked out from the tb0 layouts.
//
// January downloads 20200102 and 20200103 overlap from 2 January 00:00 to 08:55.
// Their levels follow the clock so that each hour's value can be told apart:
// 02GA003 is 262 (263 in the second download) + 0.001 per 5 minutes since
// 1 January 00:00, 02GA034 305.5 (306.5) + 0.002; 05TD001, only in the second
// download, -1.25 + 0.001. 02GA034 lacks 1 January 06:00 and its 10:00 reading
// has an empty level. The first download of 02GA003 starts on 31 December 2019.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/common/faketime.hpp"
#include "tests/common/system_headers.hpp"

#ifndef _WIN32
#include "tests/common/interrupt_run.hpp"
#endif

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::RunResult;
using testing::Watershed;

const fs::path kFixture = fs::path(QUELLIX_SOURCE_DIR) / "tests" / "fixtures" / "grand";
constexpr int kHeaderLines = 35;  // LATLONG: an ellipsoid line; no zone or second locations

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string expected(const std::string& name) {
  std::ifstream in(kFixture / "expected" / name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The data line of three stations in the 11-column layout.
std::string line3(const std::string& a, const std::string& b, const std::string& c) {
  const auto field = [](const std::string& v) { return " " + std::string(11 - v.size(), ' ') + v; };
  return std::string(20, ' ') + field(a) + field(b) + field(c);
}
const std::string kNoDataLine = line3("-999.000", "-999.000", "-999.000");

void expect_same_lines(const std::vector<std::string>& got, const std::vector<std::string>& want,
                       const std::string& what) {
  EXPECT_EQ(got.size(), want.size()) << what << ": line count";
  int reported = 0;
  for (std::size_t i = 0; i < std::min(got.size(), want.size()) && reported < 5; ++i) {
    if (got[i] != want[i]) {
      ADD_FAILURE() << what << " line " << i + 1 << "\n  got:  [" << got[i] << "]\n  want: ["
                    << want[i] << "]";
      ++reported;
    }
  }
}

std::string closed(const std::string& name) { return " Closed " + fixed_text(name, 72); }
std::string opened(const std::string& name) {
  return " Opened unit= 999 filename=" + fixed_text(name, 40);
}

// The file's lines (the platform's line ends read as "\n").
std::vector<std::string> file_lines(const Watershed& g, const std::string& rel) {
  return split(g.read(rel));
}

// A configuration like 2020_january.cfg with another output name.
void config_with_output(const Watershed& g, const std::string& cfg, const std::string& output) {
  std::string text = g.read("2020_january.cfg");
  const std::string old = "level\\20200103_lvl.tb0";
  text.replace(text.find(old), old.size(), output);
  g.write(cfg, text);
}

// Console lines from the first one equal to `first`, `n` of them.
std::vector<std::string> console_from(const RunResult& r, const std::string& first, std::size_t n) {
  const auto all = r.lines();
  const auto it = std::find(all.begin(), all.end(), first);
  if (it == all.end()) return {};
  return {it, it + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, all.end() - it))};
}

TEST(LevelRun, ThirdOfJanuaryWritesTheThreeProducts) {
  Watershed g(testing::presets::grand());
  const auto r = g.run({"2020_january.cfg"}, day(2020, 1, 3, 10, 30));
  ASSERT_EQ(r.status, 0) << r.console;
  expect_same_lines(file_lines(g, "level/20200103_lvl.tb0"), split(expected("20200103_lvl.tb0")),
                    "dated file");
  expect_same_lines(file_lines(g, "level/regl_lvl.tb0"), split(expected("regl_lvl.tb0")), "regl");
  expect_same_lines(file_lines(g, "level/glb_lvl.tb0"), split(expected("glb_lvl.tb0")), "glb");
  EXPECT_EQ(g.names_in("level"),
            (std::vector<std::string>{"20200103_lvl.tb0", "glb_lvl.tb0", "regl_lvl.tb0"}));

  const std::vector<std::string> tail = {closed("level\\20200103_lvl.tb0"),
                                         opened("level\\regl_lvl.tb0"),
                                         closed("level\\regl_lvl.tb0"),
                                         opened("level\\glb_lvl.tb0"),
                                         closed("level\\glb_lvl.tb0"),
                                         "",
                                         " NOTE: WSC flows shifted 4 hrs to Universal Time",
                                         " " + std::string(57, '~')};
  EXPECT_EQ(console_from(r, tail[0], tail.size()), tail);
  EXPECT_TRUE(r.has_line(opened("level\\20200103_lvl.tb0")));
  EXPECT_EQ(r.tail(1), std::vector<std::string>{"Normal ending"});
  // No download entry is redated: the last one already carries today's date.
  EXPECT_FALSE(r.has_line("..\\..\\wsc\\20200103\\ON_"));

  EXPECT_EQ(g.read("runReport.txt"), " Quellix.exe - started\n Quellix.exe - normal ending\n");
  // One line per station file opened, with the first 72 characters of its name.
  std::string info;
  for (const auto& [unit, file] :
       std::vector<std::pair<int, std::string>>{{101, "20200102\\ON_02GA003"},
                                                {102, "20200102\\ON_02GA034"},
                                                {101, "20200103\\ON_02GA003"},
                                                {102, "20200103\\ON_02GA034"},
                                                {103, "20200103\\ON_05TD001"}}) {
    const std::string name = "..\\..\\wsc\\" + file + "_daily_hydrometric.csv";
    info += " Opened unit= " + std::to_string(unit) + " filename = " + fixed_text(name, 72) + "\n";
    EXPECT_TRUE(r.has_line(" " + fixed_text(name, 72))) << name;
  }
  EXPECT_EQ(g.read("debug/quellix_info.txt"), info);
  EXPECT_EQ(g.read("debug/wsc_problems reading.txt"), "");
  EXPECT_TRUE(g.exists("temp.txt"));
  // The text above, with the line ends of the platform's own text files.
  for (const char* rel : {"level/20200103_lvl.tb0", "level/regl_lvl.tb0", "level/glb_lvl.tb0",
                          "runReport.txt", "debug/quellix_info.txt"}) {
    EXPECT_TRUE(testing::HasPlatformLineEnds(g.read_bytes(rel))) << rel;
  }
}

TEST(LevelRun, RoadOfOneReading) {
  // 02GA003's first March download has no 14:00 reading on 15 March; its 14:05
  // reading, 175.321, is the hour's value even though the second download holds
  // 14:00 (176.000): the first download's reading came first.
  Watershed g(testing::presets::grand());
  const auto r = g.run({"2020_march.cfg"}, day(2020, 3, 20, 10, 30));
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(r.has_line(" OK = writing 1896 hours of data"));
  const auto lines = file_lines(g, "level/20200320_lvl.tb0");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kHeaderLines + 1896));
  EXPECT_EQ(lines[8], ":CreationDate       2020-03-20  10:30");
  EXPECT_EQ(lines[kHeaderLines - 1], split(expected("20200103_lvl.tb0"))[kHeaderLines - 1]);
  const auto data = [&](int row) {
    return lines[static_cast<std::size_t>(kHeaderLines + row - 1)];
  };
  for (int row : {1, 4, 100, 1791, 1817, 1896}) EXPECT_EQ(data(row), kNoDataLine) << row;
  EXPECT_EQ(data(1792), line3("175.296", "-999.000", "-999.000"));  // 15 March 12:00 local
  EXPECT_EQ(data(1793), line3("175.308", "-999.000", "-999.000"));
  EXPECT_EQ(data(1794), "                         175.321    -999.000    -999.000");
  EXPECT_EQ(data(1795), line3("175.332", "-999.000", "-999.000"));
  EXPECT_EQ(data(1804), line3("175.440", "306.000", "-999.000"));  // 16 March 00:00, hour 0
  EXPECT_EQ(data(1810), line3("175.512", "306.072", "-999.000"));  // the first download's last hour
  EXPECT_EQ(data(1811), line3("176.204", "306.084", "-999.000"));  // then the second one's
  EXPECT_EQ(data(1816), line3("176.264", "306.144", "-999.000"));
}

TEST(LevelRun, LongerTimeStepsTakeEveryStepOfTheHourlyRows) {
  // With :deltaT d the dated file has hours_to_write / d rows, and row r, dated
  // (r - 1) * d hours after the start, is row (r - 1) * d + 1 of the hourly
  // file: the shift stays 4 hours, so row 2 of a daily file holds hour 21 of
  // 1 January (hourly row 25), not hour 48.
  const auto hourly = split(expected("20200103_lvl.tb0"));
  const auto data = [&](const std::vector<std::string>& l, int row) {
    return l[static_cast<std::size_t>(kHeaderLines + row - 1)];
  };
  for (const int step : {2, 3, 7, 24}) {
    SCOPED_TRACE("deltaT " + std::to_string(step));
    Watershed g(testing::presets::grand());
    std::string text = g.read("2020_january.cfg");
    const std::string line = ":deltaT              1";
    text.replace(text.find(line), line.size(), ":deltaT              " + std::to_string(step));
    g.write("2020_step.cfg", text);
    const auto r = g.run({"2020_step.cfg"}, day(2020, 1, 3, 10, 30));
    ASSERT_EQ(r.status, 0) << r.console;

    const auto lines = file_lines(g, "level/20200103_lvl.tb0");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kHeaderLines + 48 / step));
    for (int i = 0; i < kHeaderLines; ++i) {
      const std::string step_field = std::to_string(step);
      const std::string want =
          i == 20 ? ":deltaT" + std::string(23 - step_field.size(), ' ') + step_field
                  : hourly[static_cast<std::size_t>(i)];
      EXPECT_EQ(lines[static_cast<std::size_t>(i)], want) << "header line " << i + 1;
    }
    for (int row = 1; row <= 48 / step; ++row) {
      EXPECT_EQ(data(lines, row), data(hourly, (row - 1) * step + 1)) << "row " << row;
    }
    // The placeholders keep their own row counts whatever the time step.
    EXPECT_EQ(file_lines(g, "level/regl_lvl.tb0").size(),
              static_cast<std::size_t>(kHeaderLines + 48));
    EXPECT_EQ(file_lines(g, "level/glb_lvl.tb0").size(),
              static_cast<std::size_t>(kHeaderLines + 192));
  }
}

TEST(LevelRun, FirstOfJanuaryWritesHeadersAndPlaceholders) {
  Watershed g(testing::presets::grand());
  const auto r = g.run({"2020_january.cfg"}, day(2020, 1, 1, 10, 30));
  // No row to write is a run without readings: status 3, and the products
  // (none of which existed) written with their headers only.
  ASSERT_EQ(r.status, 3) << r.console;
  EXPECT_TRUE(r.has_line(" OK = writing 0 hours of data"));
  // The last entry is of today's year and month but another day: it is moved
  // to today's folder, once per station.
  const std::vector<std::string> redated(3, "..\\..\\wsc\\20200101\\ON_");
  EXPECT_EQ(console_from(r, redated[0], 3), redated);

  auto want = split(expected("20200103_lvl.tb0"));
  want[8] = ":CreationDate       2020-01-01  10:30";
  want.resize(kHeaderLines);
  expect_same_lines(file_lines(g, "level/20200103_lvl.tb0"), want, "dated file");
  for (const char* name : {"regl_lvl.tb0", "glb_lvl.tb0"}) {
    auto placeholder = split(expected(name));
    placeholder[8] = want[8];
    expect_same_lines(file_lines(g, std::string("level/") + name), placeholder, name);
  }
}

TEST(LevelRun, RunInTheNextYearWritesTheWholeYear) {
  // On 10 January 2021 the last entry (3 January 2020) is of today's month but
  // not of today's year: it keeps its date, and its readings are used.
  Watershed g(testing::presets::grand());
  const auto r = g.run({"2020_january.cfg"}, day(2021, 1, 10, 10, 30));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> next_year = {" Continuing into the next year no longer allowed",
                                              " Only one year will be processed",
                                              " Please set up new event files etc.."};
  EXPECT_EQ(console_from(r, next_year[0], 3), next_year);
  EXPECT_TRUE(r.has_line(" OK = writing 8784 hours of data"));
  EXPECT_FALSE(r.has_line("..\\..\\wsc\\20210110\\ON_"));

  const auto lines = file_lines(g, "level/20200103_lvl.tb0");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kHeaderLines + 8784));
  const std::vector<std::string> header(lines.begin(), lines.begin() + kHeaderLines);
  expect_same_lines(header, split(expected("header_2021.tb0")), "header");
  const auto first = split(expected("data_2021_rows1-62.txt"));
  const std::vector<std::string> data(lines.begin() + kHeaderLines,
                                      lines.begin() + kHeaderLines + 62);
  expect_same_lines(data, first, "rows 1 to 62");
  // Nothing after 3 January; the readings of 31 December 2019 are of another year.
  for (std::size_t row = 63; row <= 8784; ++row) {
    ASSERT_EQ(lines[kHeaderLines + row - 1], kNoDataLine) << "row " << row;
  }
}

TEST(LevelRun, NcOutputWritesOnlyThePlaceholders) {
  Watershed g(testing::presets::grand());
  config_with_output(g, "2020_nc.cfg", "level\\20200103_lvl.nc");
  const auto r = g.run({"2020_nc.cfg"}, day(2020, 1, 3, 10, 30));
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(g.names_in("level"), (std::vector<std::string>{"glb_lvl.tb0", "regl_lvl.tb0"}));
  int closed_lines = 0;
  for (const auto& l : r.lines()) closed_lines += l.rfind(" Closed ", 0) == 0;
  EXPECT_EQ(closed_lines, 2);
  EXPECT_TRUE(r.has_line(closed("level\\regl_lvl.tb0")));
  EXPECT_TRUE(r.has_line(closed("level\\glb_lvl.tb0")));
  expect_same_lines(file_lines(g, "level/glb_lvl.tb0"), split(expected("glb_lvl.tb0")), "glb");
}

// A folder name that is not ASCII, as UTF-8 in the configuration: on Windows it
// reaches the file system as UTF-16.
TEST(LevelRun, ProductInAFolderWithAnAccentedName) {
  Watershed g(testing::presets::grand());
  const fs::path folder(u8"rivi\u00e8re");
  fs::create_directory(g.dir() / folder);
  const std::u8string name = folder.u8string();
  config_with_output(g, "2020_accent.cfg",
                     std::string(name.begin(), name.end()) + "\\20200103_lvl.tb0");
  const auto r = g.run({"2020_accent.cfg"}, day(2020, 1, 3, 10, 30));
  ASSERT_EQ(r.status, 0) << r.console;
  std::ifstream in(g.dir() / folder / "20200103_lvl.tb0", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  expect_same_lines(split(testing::as_lf(bytes.str())), split(expected("20200103_lvl.tb0")),
                    "dated file");
}

// A yearly record for 02GA034: hour k holds 100 + k / 1000, written without a point.
std::string record_for_02GA034(int lines) {
  std::string text = "DateTime 02GA034\n";
  for (int k = 1; k <= lines; ++k) {
    const std::string v = std::to_string(100000 + k);
    text += fixed_text("2020 hour " + std::to_string(k), 16) + std::string(12 - v.size(), ' ') + v +
            "\n";
  }
  return text;
}
const std::string kRecordList =
    "Yearly record of hourly levels\nfile:       record_2020.txt\ncolumns 1\nids 02GA034\n";

TEST(LevelRun, YearlyRecordReplacesItsStation) {
  Watershed g(testing::presets::grand());
  g.write("2020_PCdly.cfg", kRecordList);
  g.write("record_2020.txt", record_for_02GA034(8784));
  const auto r = g.run({"2020_january.cfg"}, day(2020, 1, 3, 10, 30));
  ASSERT_EQ(r.status, 0) << r.console;
  auto want = split(expected("20200103_lvl.tb0"));
  for (int row = 5; row <= 48; ++row) {
    // Column 2 of the data line: after the 20-blank lead and station 1's 12 characters.
    std::string& l = want[static_cast<std::size_t>(kHeaderLines + row - 1)];
    const int k = row - 4;
    l.replace(32, 12, "     100." + std::string(k < 10 ? "00" : "0") + std::to_string(k));
  }
  expect_same_lines(file_lines(g, "level/20200103_lvl.tb0"), want, "dated file");
  EXPECT_TRUE(r.has_line(" Reading " + fixed_text("record_2020.txt", 128)));
}

// The files of the level folder with their bytes, the folder itself included
// when it is there.
std::map<std::string, std::string> level_folder(const Watershed& g) {
  std::map<std::string, std::string> files;
  for (const auto& [rel, bytes] : g.snapshot()) {
    if (rel == "basins/grand/level" || rel.starts_with("basins/grand/level/")) files[rel] = bytes;
  }
  return files;
}

// A run that stops before its products are in place: status 1, its last
// console lines say why, the level folder is as it was (no product made, an
// earlier one kept whole, a missing folder not made) and the run report holds
// the start alone.
TEST(LevelRun, AStopBeforeTheProductsLeavesTheLevelFolderAsItWas) {
  struct Case {
    const char* name;
    bool level_folder;  // the watershed has one
    std::function<void(const Watershed&)> setup;
    std::string cfg;
    std::vector<std::string> tail;  // the last console lines
  };
  const Case cases[] = {
      {"an unknown output type stops before any product",
       true,
       [](const Watershed& g) {
         config_with_output(g, "2020_caps.cfg", "level\\20200103_lvl.TB0");
       },
       "2020_caps.cfg",
       {"", " Unknow file type TB0", "program aborted @597"}},
      {"a short yearly record leaves the earlier products",
       true,
       [](const Watershed& g) {
         g.write("2020_PCdly.cfg", kRecordList);
         g.write("record_2020.txt", record_for_02GA034(8783));
         for (const char* name : {"20200103_lvl.tb0", "regl_lvl.tb0", "glb_lvl.tb0"}) {
           g.write(std::string("level/") + name, std::string("earlier ") + name + "\n");
         }
       },
       "2020_january.cfg",
       {" Problems reading " + fixed_text("record_2020.txt", 40), "program aborted @ 99"}},
      {"a missing level folder stops in the writer",
       false,
       nullptr,
       "2020_january.cfg",
       {"", " Unable to open file" + fixed_text("level\\20200103_lvl.tb0", 60),
        " Possible cause(s):", " file in use by another application",
        " or target directory does not exist", "Program aborted in write_tb0 @ 52"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed g(testing::presets::grand(c.level_folder));
    if (c.setup) c.setup(g);
    const auto before = level_folder(g);
    EXPECT_EQ(before.contains("basins/grand/level"), c.level_folder);
    const auto r = g.run({c.cfg}, day(2020, 1, 3, 10, 30));
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_EQ(r.tail(c.tail.size()), c.tail);
    const auto after = level_folder(g);
    const auto names = [](const std::map<std::string, std::string>& files) {
      std::vector<std::string> out;
      for (const auto& [rel, bytes] : files) out.push_back(rel);
      return out;
    };
    EXPECT_EQ(names(after), names(before));
    for (const auto& [rel, bytes] : before) {
      const auto it = after.find(rel);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << rel << " is not as it was";
    }
    EXPECT_EQ(g.read("runReport.txt"), " Quellix.exe - started\n");
  }
}

// The stop above, for the width of the name in its line.
std::vector<std::string> missing_level_folder_run(RunResult& r) {
  Watershed g(testing::presets::grand(false));
  r = g.run({"2020_january.cfg"}, day(2020, 1, 3, 10, 30));
  EXPECT_FALSE(g.exists("level"));
  EXPECT_EQ(g.read("runReport.txt"), " Quellix.exe - started\n");
  return r.tail(6);
}

TEST(LevelRun, UnableToOpenShowsSixtyCharactersOfTheName) {
  RunResult r;
  const auto got = missing_level_folder_run(r);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[1], " Unable to open file" + fixed_text("level\\20200103_lvl.tb0", 60));
}

// The problems file is each run's own, empty when the run passed no line over.
TEST(LevelRun, SecondRunReplacesTheInfoFileAndEmptiesTheProblemsFile) {
  Watershed g(testing::presets::grand());
  g.write("debug/quellix_info.txt", "a line of an earlier run\n");
  g.write("debug/wsc_problems reading.txt", "an earlier problem\n");
  ASSERT_EQ(g.run({"2020_january.cfg"}, day(2020, 1, 3, 10, 30)).status, 0);
  EXPECT_EQ(g.read("debug/wsc_problems reading.txt"), "");
  const std::string info = g.read("debug/quellix_info.txt");
  EXPECT_EQ(split(info).size(), 5u);
  EXPECT_EQ(info.find("earlier"), std::string::npos);
  ASSERT_EQ(g.run({"2020_january.cfg"}, day(2020, 1, 3, 11, 30)).status, 0);
  EXPECT_EQ(g.read("debug/quellix_info.txt"), info);
  EXPECT_EQ(g.read("debug/wsc_problems reading.txt"), "");
  EXPECT_EQ(g.read("runReport.txt"),
            " Quellix.exe - started\n Quellix.exe - normal ending\n"
            " Quellix.exe - started\n Quellix.exe - normal ending\n");
}

TEST(LevelRun, MalformedLineIsListedAndCounted) {
  Watershed g(testing::presets::grand());
  const std::string csv = "wsc/20200102/ON_02GA034_daily_hydrometric.csv";
  const std::string bad = "02GA034,2020-01-02T09:00:00-05:00,high,,,1,12.5,,,1";
  g.append_at_top(csv, bad + "\n");
  const auto r = g.run({"2020_january.cfg"}, day(2020, 1, 3, 10, 30));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string name = "..\\..\\wsc\\20200102\\ON_02GA034_daily_hydrometric.csv";
  EXPECT_EQ(console_from(r, " " + fixed_text(name, 72), 2),
            (std::vector<std::string>{
                " " + fixed_text(name, 72),
                " lines passed over, listed in debug\\wsc_problems reading.txt: 1"}));
  const auto problems = split(g.read("debug/wsc_problems reading.txt"));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind(name, 0), 0u) << problems[0];
  EXPECT_NE(problems[0].find("line 397"), std::string::npos)
      << problems[0];  // heading + 395 readings
  EXPECT_NE(problems[0].find(bad), std::string::npos) << problems[0];
  EXPECT_TRUE(testing::HasPlatformLineEnds(g.read_bytes("debug/wsc_problems reading.txt")));
  // The line is passed over: the products are as without it.
  expect_same_lines(file_lines(g, "level/20200103_lvl.tb0"), split(expected("20200103_lvl.tb0")),
                    "dated file");
}

// ---- the built program --------------------------------------------------------------

// A run killed outright leaves its temporary products beside the products.
// --check names those whose process has ended and removes nothing; the next
// run removes them and names them once. The temporary file of a process that
// runs (here this test's own) and every other name stay.
TEST(LevelRun, TemporaryProductsOfAKilledRunAreNamedByCheckAndRemovedByTheNextRun) {
  Watershed g(testing::presets::grand());
  const LocalTime now = day(2020, 1, 3, 10, 30);
  const RunResult clean_check = testing::run_in(g.dir(), {"--check", "2020_january.cfg"}, now);
  // No system gives a process an id this large: their runs have ended.
  const std::vector<std::string> left = {"20200103_lvl.tb0.tmp999999999_0",
                                         "regl_lvl.tb0.tmp999999998_12"};
  const std::vector<std::string> kept = {
      "glb_lvl.tb0.tmp" + std::to_string(platform::process_id()) + "_0",  // a running process's
      "glb_lvl.tb0.tmp999999999_",                                        // not the pattern
      "glb_lvl.tb0.tmp_0",
      "glb_lvl.tb0.tmpx999999999_0",
      "glb_lvl.tb0.tmp999999999_0.bak",
      "glb_lvl.tb0.tmp999999999_0.tmp999999999_0",
      "other.tb0.tmp999999999_0",  // not a product of the run
  };
  for (const auto* names : {&left, &kept}) {
    for (const std::string& name : *names) g.write("level/" + name, ":FileType tb0 ASCII\n");
  }
  const std::string named =
      "2 temporary file(s) left by interrupted runs: level\\" + left[0] + ", level\\" + left[1];

  const RunResult check = testing::run_in(g.dir(), {"--check", "2020_january.cfg"}, now);
  EXPECT_EQ(check.status, clean_check.status) << check.console;
  EXPECT_EQ(check.tail(1), clean_check.tail(1));
  EXPECT_TRUE(check.has_line("products: " + named + " (a run removes them)")) << check.console;
  for (const auto* names : {&left, &kept}) {
    for (const std::string& name : *names) EXPECT_TRUE(g.exists("level/" + name)) << name;
  }

  const RunResult run = g.run({"2020_january.cfg"}, now);
  EXPECT_EQ(run.status, 0) << run.console << run.errors;
  const std::vector<std::string> warnings = run.warnings();
  const auto removed = std::count_if(warnings.begin(), warnings.end(),
                                     [](const std::string& w) { return w.starts_with("removed"); });
  EXPECT_EQ(removed, 1) << run.errors;
  EXPECT_TRUE(run.warns("removed " + named)) << run.errors;
  std::vector<std::string> files = {"20200103_lvl.tb0", "glb_lvl.tb0", "regl_lvl.tb0"};
  files.insert(files.end(), kept.begin(), kept.end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(g.names_in("level"), files);
  expect_same_lines(file_lines(g, "level/20200103_lvl.tb0"), split(expected("20200103_lvl.tb0")),
                    "dated file");

  const RunResult again = g.run({"2020_january.cfg"}, now);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.errors.find("removed"), std::string::npos) << again.errors;
}

struct Process {
  int status = -1;
  std::vector<std::string> lines;
  std::string bytes;  // the console as the program wrote it
};

// Runs the built program in `dir` (empty `arg`: no argument) and captures its
// console, standard error included. On POSIX systems the run is at a fixed
// local time (libfaketime); on Windows at the real one, through the command shell.
Process run_binary(const fs::path& dir, const std::string& arg) {
  Process p;
#ifdef _WIN32
  // cmd /c takes the line between its first and last quotes as it stands.
  std::string command = "\"cd /d \"" + dir.string() + "\" && \"" + QUELLIX_BINARY + "\"";
  if (!arg.empty()) command += " \"" + arg + "\"";
  command += " 2>&1\"";
  FILE* pipe = ::_popen(command.c_str(), "rb");
#else
  std::string command = "cd '" + dir.string() + "' && LD_PRELOAD=" + testing::kFaketimeLibrary +
                        " FAKETIME='@2020-01-03 10:00:00' '" + QUELLIX_BINARY + "'";
  if (!arg.empty()) command += " '" + arg + "'";
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
#endif
  if (pipe == nullptr) return p;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) p.bytes.append(buf, n);
#ifdef _WIN32
  p.status = ::_pclose(pipe);
#else
  const int status = ::pclose(pipe);
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  p.lines = split(testing::as_lf(p.bytes));
  return p;
}

#ifndef _WIN32
TEST(QuellixBinary, ExitStatusAndLastLine) {
  if (!testing::faketime_installed()) GTEST_SKIP() << "libfaketime is not installed";
  Watershed g(testing::presets::grand());
  const Process normal = run_binary(g.dir(), "2020_january.cfg");
  EXPECT_EQ(normal.status, 0);
  ASSERT_FALSE(normal.lines.empty());
  EXPECT_EQ(normal.lines.back(), "Normal ending");
  const auto dated = file_lines(g, "level/20200103_lvl.tb0");
  ASSERT_EQ(dated.size(), static_cast<std::size_t>(kHeaderLines + 48));
  EXPECT_EQ(dated[8].rfind(":CreationDate       2020-01-03  10:0", 0), 0u) << dated[8];
  EXPECT_EQ(dated[kHeaderLines + 47], split(expected("20200103_lvl.tb0"))[kHeaderLines + 47]);

  config_with_output(g, "2020_caps.cfg", "level\\20200103_lvl.TB0");
  const Process stopped = run_binary(g.dir(), "2020_caps.cfg");
  EXPECT_EQ(stopped.status, 1);
  ASSERT_FALSE(stopped.lines.empty());
  EXPECT_EQ(stopped.lines.back(), "program aborted @597");

  const Process usage = run_binary(g.dir(), "");
  EXPECT_EQ(usage.status, 2);
}

// SIGINT, SIGTERM and SIGHUP while the products are written: the temporary
// products are removed, the earlier products stay as they were (or all three
// are new, when the signal came while they were renamed), and the run ends by
// the signal (128 + its number from a shell).
TEST(QuellixBinary, AnInterruptWhileTheProductsAreWrittenLeavesNoTemporaryFile) {
  // 500 stations for a whole year: a dated product of about 50 MB.
  Watershed w(testing::presets::generated(500, 1, 1, "2020-12-30"));
  ASSERT_TRUE(w.made());
  const fs::path basin = w.dir();
  const fs::path level = basin / "level";
  const std::vector<std::string> products = {"20200101_lvl.tb0", "regl_lvl.tb0", "glb_lvl.tb0"};
  const auto earlier = [](const std::string& name) { return "earlier " + name + "\n"; };
  const auto reset = [&] {
    for (const auto& name : products)
      std::ofstream(level / name, std::ios::binary) << earlier(name);
  };
  const auto run_log = [&w] {
    std::ifstream in(w.path("run.log"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    const int raw = testing::interrupt_while_writing(basin, QUELLIX_BINARY, {"2020_level.cfg"},
                                                     w.path("run.log"), level, sig, reset);
    ASSERT_NE(raw, -1) << "no run was caught while it wrote its products";
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig)
        << (WIFEXITED(raw) ? "exit status " + std::to_string(WEXITSTATUS(raw)) : "signal") << "\n"
        << run_log();
    EXPECT_EQ(testing::temporaries_in(level), std::vector<std::string>{});
    std::size_t as_they_were = 0;
    for (const auto& name : products)
      as_they_were += w.read_bytes("level/" + name) == earlier(name);
    EXPECT_TRUE(as_they_were == 0 || as_they_were == products.size()) << as_they_were;
  }
}
#else
// Windows has no faketime: the run is today, years after the fixture's 2020,
// and so writes the whole year. The console is stdout in text mode, where the
// C runtime ends each line with CRLF: exactly one per line, none doubled.
TEST(QuellixBinary, ExitStatusLastLineAndConsoleLineEnds) {
  Watershed g(testing::presets::grand());
  const Process normal = run_binary(g.dir(), "2020_january.cfg");
  EXPECT_EQ(normal.status, 0) << normal.bytes;
  ASSERT_FALSE(normal.lines.empty());
  EXPECT_EQ(normal.lines.back(), "Normal ending");
  EXPECT_TRUE(testing::HasPlatformLineEnds(normal.bytes));
  EXPECT_EQ(normal.bytes.find("\r\r"), std::string::npos);
  const auto dated = file_lines(g, "level/20200103_lvl.tb0");
  ASSERT_EQ(dated.size(), static_cast<std::size_t>(kHeaderLines + 8784));
  EXPECT_EQ(dated[kHeaderLines + 47], split(expected("20200103_lvl.tb0"))[kHeaderLines + 47]);
  EXPECT_TRUE(testing::HasPlatformLineEnds(g.read_bytes("level/20200103_lvl.tb0")));

  config_with_output(g, "2020_caps.cfg", "level\\20200103_lvl.TB0");
  const Process stopped = run_binary(g.dir(), "2020_caps.cfg");
  EXPECT_EQ(stopped.status, 1);
  ASSERT_FALSE(stopped.lines.empty());
  EXPECT_EQ(stopped.lines.back(), "program aborted @597");
  EXPECT_TRUE(testing::HasPlatformLineEnds(stopped.bytes));

  const Process usage = run_binary(g.dir(), "");
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(testing::HasPlatformLineEnds(usage.bytes));
}

// A configuration whose name lies outside the ANSI code page (a Greek letter on
// a Western system): the argument is taken from the UTF-16 command line.
TEST(QuellixBinary, ArgumentOutsideTheAnsiCodePage) {
  Watershed g(testing::presets::grand());
  const fs::path name(L"2020_\u03A9.cfg");
  fs::copy_file(g.dir() / "2020_january.cfg", g.dir() / name);
  const std::string binary = QUELLIX_BINARY;
  const std::wstring command = L"\"cd /d \"" + g.dir().wstring() + L"\" && \"" +
                               std::wstring(binary.begin(), binary.end()) + L"\" \"" +
                               name.wstring() + L"\" 2>&1\"";
  FILE* pipe = ::_wpopen(command.c_str(), L"rb");
  ASSERT_NE(pipe, nullptr);
  std::string bytes;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) bytes.append(buf, n);
  EXPECT_EQ(::_pclose(pipe), 0) << bytes;
  const auto lines = split(testing::as_lf(bytes));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Normal ending");
}
#endif

}  // namespace
}  // namespace quellix
