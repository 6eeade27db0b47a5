/*
 * Checks how the run's configuration file is read: a header whose length depends on the
 * projection, then the download entries. Each case writes a small file, runs the reading phase on
 * a fresh state, and looks at the state, the console text and the stop message, if there is one.
 * The phase needs the station tables and today's date beforehand, because the header is read only
 * when there are stations and the last entry may be moved to today.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Utilities/phases.hpp"
#include "common/stop.hpp"
#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

using testing::Watershed;

// Holds both outcomes, since a phase that stops may have printed to the console first and tests
// compare the two together.
struct ConfigRun {
  std::string console;
  std::string stop;  // empty when the phase went through
};

// Reads `config` for two stations (02GA003, 02GA034) on `today_yyyymmdd`.
ConfigRun read_config(RunState& state, const std::string& config,
                      const std::string& today_yyyymmdd = "20200315", int station_count = 2) {
  Watershed w;
  w.write("2020_level.cfg", config);
  state.config_name = w.path("2020_level.cfg").string();
  state.today_yyyymmdd = today_yyyymmdd;
  // The tables must have their size before the station numbers are put in; with a count of 0 the
  // loop below writes nothing.
  allocate_tables(state, station_count);
  state.station_count = station_count;
  const char* ids[] = {"02GA003", "02GA034"};
  for (int i = 0; i < station_count; ++i)
    state.station_ids[static_cast<std::size_t>(i)] = ids[i % 2];
  RunConsole console;
  ConfigRun run;
  // A stop is kept as text instead of failing the test, and the console is collected after the
  // catch so that lines printed before the stop are not lost. The state belongs to the caller and
  // can be examined either way.
  try {
    read_run_config(state, console);
  } catch (const RunStop& stop) {
    run.stop = stop.text();
  }
  run.console = console.str();
  return run;
}

// Two entries, with a blank line between them that must not count and a second item on the last
// line that must not become part of the entry.
const char* kEntries =
    "..\\..\\wsc\\20200301\\ON_\n"
    "\n"
    "..\\..\\wsc\\20200310\\ON_   second item ignored\n";

// The projection decides which lines follow. LATLONG, LatLong, latlong and Lambert bring an
// ellipsoid line, UTM brings an ellipsoid and a zone line, and other names bring neither. Text
// beginning with UTM or LATLONG counts as that projection. The names are kept at exactly 10
// characters, padded or cut: 'Cartesian plane' in quotes is one item and becomes "Cartesian " with
// its blank.
TEST(RunConfig, HeaderLinesByProjection) {
  struct Case {
    const char* name;
    std::string header;
    std::string coordsys, ellipsoid;
  };
  const Case cases[] = {
      {"LATLONG", ":Projection LATLONG\n:Ellipsoid WGS84\n", "LATLONG   ", "WGS84     "},
      {"LatLong", ":Projection LatLong\n:Ellipsoid GRS80\n", "LatLong   ", "GRS80     "},
      {"latlong", ":Projection latlong\n:Ellipsoid GRS80\n", "latlong   ", "GRS80     "},
      {"Lambert", ":Projection Lambert\n:Ellipsoid GRS80\n", "Lambert   ", "GRS80     "},
      {"UTM and zone", ":Projection UTM\n:Ellipsoid NAD83\n:Zone 18\n", "UTM       ", "NAD83     "},
      {"UTM prefix", ":Projection UTMzone\n:Ellipsoid NAD83\n:Zone 17\n", "UTMzone   ",
       "NAD83     "},
      {"LATLONG prefix", ":Projection LATLONGxyz\n:Ellipsoid WGS84\n", "LATLONGxyz", "WGS84     "},
      {"other: no ellipsoid line", ":Projection Cartesian\n", "Cartesian ", "          "},
      {"long text cut to 10", ":Projection 'Cartesian plane'\n", "Cartesian ", "          "},
  };
  for (const auto& c : cases) {
    RunState state;
    const auto run = read_config(
        state, c.header + ":deltaT 2\n:outputFile level\\20200101_lvl.tb0\n" + kEntries);
    EXPECT_EQ(run.stop, "") << c.name;
    EXPECT_EQ(state.projection, c.coordsys) << c.name;
    EXPECT_EQ(state.ellipsoid, c.ellipsoid) << c.name;
    EXPECT_EQ(state.zone, 17) << c.name;  // whatever the file says
    // The step is kept in two fields, which must agree.
    EXPECT_EQ(state.step_hours, 2) << c.name;
    EXPECT_EQ(state.time_step, 2) << c.name;
    EXPECT_EQ(state.output.name(), "level\\20200101_lvl.tb0") << c.name;
    EXPECT_EQ(state.download_count, 2) << c.name;
  }
}

// The output name is read once, with its type and line, before anything else
// looks at it; the writer's name table stays empty until a product is written.
TEST(RunConfig, TheOutputNameIsReadOnceWithItsTypeAndLine) {
  struct Case {
    const char* written;
    const char* name;
    const char* type;
    bool tb0, known;
  };
  // The type is the three characters after the first point of the whole name, with upper and lower
  // case told apart. So x.tb0x still counts as tb0, x.ncdf gives ncd, and ..\level\x.tb0 gives
  // ".\l" because its first point opens the path. A name without a point gives three blanks.
  // Quotes let a name hold a blank and are not part of it.
  const Case cases[] = {
      {"level\\20200101_lvl.tb0", "level\\20200101_lvl.tb0", "tb0", true, true},
      {"level\\x.tb0x", "level\\x.tb0x", "tb0", true, true},
      {"'level\\a b.tb0'", "level\\a b.tb0", "tb0", true, true},
      {"level\\x.ncdf", "level\\x.ncdf", "ncd", false, true},
      {"level\\x.TB0", "level\\x.TB0", "TB0", false, false},
      {"..\\level\\x.tb0", "..\\level\\x.tb0", ".\\l", false, false},
      {"level\\nopoint", "level\\nopoint", "   ", false, false},
  };
  for (const auto& c : cases) {
    RunState state;
    const auto run = read_config(state, std::string(":Projection LATLONG\n:Ellipsoid WGS84\n"
                                                    ":deltaT 1\n:outputFile ") +
                                            c.written + "\n" + kEntries);
    EXPECT_EQ(run.stop, "") << c.written;
    EXPECT_EQ(state.output.name(), c.name) << c.written;
    EXPECT_EQ(state.output.type(), c.type) << c.written;
    EXPECT_EQ(state.output.tb0(), c.tb0) << c.written;
    EXPECT_EQ(state.output.known_type(), c.known) << c.written;
    EXPECT_EQ(state.output.line(), 4) << c.written;
    EXPECT_EQ(state.output.line_text(), std::string(":outputFile ") + c.written) << c.written;
    EXPECT_EQ(state.fln.count(999), 0u) << c.written;
  }
}

// These spellings differ from the accepted ones only in case, so no ellipsoid line is expected
// after them. The ellipsoid line then stands where the time step belongs and ":deltaT 1" where the
// output file belongs, and the run stops for want of an output file.
TEST(RunConfig, UnrecognisedProjectionFormsMissTheOutputLine) {
  for (const std::string proj : {"LAMBERT", "Latlong", "utm"}) {
    RunState state;
    const auto run =
        read_config(state, ":Projection " + proj +
                               "\n:Ellipsoid GRS80\n:deltaT 1\n:outputFile x.tb0\n" + kEntries);
    EXPECT_EQ(run.stop, "Program aborted in Quellix @ 291") << proj;
    EXPECT_NE(run.console.find("\n\n NEW:\n now require the output file in line #4\n e.g.:\n"
                               " :outputFile   e.g.  level\\20200101_lvl.tb0\n\n"),
              std::string::npos)
        << proj;
  }
}

// Follows one complete configuration through to the values prepared for the products. The texts
// have fixed widths: 21 characters and 19 blanks make 40 for the program and data names, and a
// station number is padded to 12.
TEST(RunConfig, CountAndNamesAndMetadata) {
  RunState state;
  const auto run = read_config(
      state,
      ":Projection UTM\n:Ellipsoid NAD83\n:Zone 18\n:deltaT 1\n:outputFile level\\x.tb0\n" +
          std::string(kEntries),
      "20200410");  // another month: the last entry keeps its date
  EXPECT_EQ(run.console, "\n # entires in config file = 2\n Creating the input file names\n");
  const std::vector<std::string> entries = {"..\\..\\wsc\\20200301\\ON_",
                                            "..\\..\\wsc\\20200310\\ON_"};
  EXPECT_EQ(state.entries, entries);
  EXPECT_EQ(state.source_file, "ON_nnAAnnn_daily_hydrometric.csv");
  EXPECT_EQ(state.written_by, "Quellix = Quellix.exe" + std::string(19, ' '));
  EXPECT_EQ(state.data_name, "WSC provisional flows" + std::string(19, ' '));
  EXPECT_EQ(state.num_columns, 2);
  EXPECT_EQ(state.gname[1], "02GA034     ");
  EXPECT_EQ(state.column_units[0], "cms       ");
  EXPECT_EQ(state.column_type[0], "float     ");
  EXPECT_EQ(state.value1[1], 1.0f);
  EXPECT_TRUE(state.coeff_lines);
  EXPECT_FALSE(state.second_locations);
}

// The last entry moves to today only when it lies in today's month and year and the run's year is
// today's year too. On 15 March 2020, 20200310 becomes 20200315, while 20200229 and 20190310 stay,
// as does 20200301 in a run for 2019.
TEST(RunConfig, DateRuleRedatesTheLastEntryOfThisMonth) {
  struct Case {
    const char* name;
    std::string last;  // the last entry's date
    std::string today_yyyymmdd;
    std::string want;
    int year_run = 2020;  // the configuration's year
  };
  const Case cases[] = {
      {"this month, earlier day", "20200310", "20200315", "20200315"},
      {"already today", "20200315", "20200315", "20200315"},
      {"previous month", "20200229", "20200315", "20200229"},
      {"same month of a past year", "20190310", "20200315", "20190310"},
      // A configuration whose year has ended keeps even an entry of today's month.
      {"run's year ended, entry of today's month", "20200301", "20200315", "20200301", 2019},
      {"run's year ended, entry of 1 January", "20200101", "20200105", "20200101", 2019},
      {"run's year ended long ago", "20200310", "20200315", "20200310", 2015},
      {"this year, entry of 1 January", "20200101", "20200105", "20200105"},
  };
  for (const auto& c : cases) {
    RunState state;
    state.year_run = c.year_run;
    const auto run = read_config(state,
                                 ":Projection Cartesian\n:deltaT 1\n:outputFile x.tb0\n"
                                 "..\\..\\wsc\\20200301\\ON_\n..\\..\\wsc\\" +
                                     c.last + "\\ON_\n",
                                 c.today_yyyymmdd);
    const std::string want = "..\\..\\wsc\\" + c.want + "\\ON_";
    EXPECT_EQ(state.entries.back(), want) << c.name;
    EXPECT_EQ(state.entries.front(), "..\\..\\wsc\\20200301\\ON_") << c.name;  // never redated
    // An entry that already has today's date counts as not moved, so its name must not be printed.
    // For a moved one the name appears twice in a row, once for each of the two stations.
    const bool redated = c.want != c.last;
    // Printed once per station, without the leading blank.
    EXPECT_EQ(run.console.find(want + "\n" + want + "\n") != std::string::npos, redated) << c.name;
  }
}

// The entries are the lines the count counts (first item beginning with
// ..\..\), in file order: any other line after the output-file line is
// passed over, and none shifts the entries read.
TEST(RunConfig, TheEntriesReadAreTheEntriesCounted) {
  const std::string e08 = "..\\..\\wsc\\20261208\\ON_";
  const std::string e09 = "..\\..\\wsc\\20261209\\ON_";
  const std::string e10 = "..\\..\\wsc\\20261210\\ON_";
  struct Case {
    const char* name;
    std::string lines;  // after the output-file line, line 5 on
    std::vector<std::string> entries;
    std::vector<int> entry_lines;
    // Not every line passed over is listed here: blank lines and other paths, written with slashes
    // or a drive letter, are left out, while comments and loose words are kept with their line
    // number.
    std::vector<std::pair<int, std::string>> other_lines;
  };
  // Entry lines are numbered as in the file, so lines passed over still count: two entries, a
  // blank line and a third entry give 5, 6 and 8.
  const Case cases[] = {
      {"every line an entry",
       e08 + "\n" + e09 + "\n\n" + e10 + "\n",
       {e08, e09, e10},
       {5, 6, 8},
       {}},
      {"an entry written with slashes in the middle",
       e08 + "\n../../wsc/20261209/ON_\n" + e10 + "\n",
       {e08, e10},
       {5, 7},
       {}},
      {"a comment line first",
       "# downloads kept\n" + e08 + "\n" + e10 + "\n",
       {e08, e10},
       {6, 7},
       {{5, "# downloads kept"}}},
      {"an entry with a drive letter",
       "D:\\floods\\wsc\\20261208\\ON_\n" + e09 + "\n" + e10 + "\n",
       {e09, e10},
       {6, 7},
       {}},
      {"words after the last entry",
       e08 + "\n" + e09 + "\nend of the downloads\n",
       {e08, e09},
       {5, 6},
       {{7, "end of the downloads"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunState state;
    const auto run = read_config(
        state, ":Projection LATLONG\n:Ellipsoid WGS84\n:deltaT 1\n:outputFile x.tb0\n" + c.lines,
        "20270105");  // another year: no entry is moved
    EXPECT_EQ(run.stop, "");
    EXPECT_EQ(state.download_count, static_cast<int>(c.entries.size()));
    EXPECT_EQ(state.entries, c.entries);
    EXPECT_EQ(state.entry_lines, c.entry_lines);
    EXPECT_EQ(state.other_lines, c.other_lines);
  }
}

TEST(RunConfig, NoStationsReadsNoHeaderAndThenLacksATimeStep) {
  RunState state;
  const auto run = read_config(state, "garbage\n..\\..\\a\\20200310\\ON_\n", "20200315", 0);
  EXPECT_NE(run.console.find(" # entires in config file = 1\n"), std::string::npos);
  EXPECT_EQ(state.output.name(), "");
  EXPECT_NE(run.stop.find("time-step line was not read because level_station_list.xyz lists no "
                          "station"),
            std::string::npos);
}

// Each message names what was expected or the text that was read. Numbers must be whole: 17N and
// 1.5 are refused, not cut to 17 and 1, and a time step must be above 0.
TEST(RunConfig, BadHeadersGiveOneClearLine) {
  struct Case {
    const char* name;
    std::string config;
    std::string stop_has;
  };
  // Projection "x" takes no ellipsoid line, so the short headers here are complete up to the
  // fault. In the last case the extra line pushes ":deltaT 1" into the output file's place, and
  // that stop is the one reported, although ":Ellipsoid y" gives no usable time step either.
  const Case cases[] = {
      {"empty file", "", "line 1: end of file where the projection line was expected"},
      {"ends before the ellipsoid", ":Projection UTM\n", "end of file where the ellipsoid"},
      {"ends before the zone", ":Projection UTM\n:Ellipsoid NAD83\n", "end of file where the zone"},
      {"zone not an integer", ":Projection UTM\n:Ellipsoid NAD83\n:Zone 17N\n:deltaT 1\n",
       "line 3: the zone must be a whole number"},
      {"time step 0", ":Projection x\n:deltaT 0\n:outputFile a.tb0\n", "read 0"},
      {"time step negative", ":Projection x\n:deltaT -1\n:outputFile a.tb0\n", "read -1"},
      {"time step unreadable", ":Projection x\n:deltaT one\n:outputFile a.tb0\n",
       "read \"one\", which is not a whole number"},
      {"time step of hours and a fraction", ":Projection x\n:deltaT 1.5\n:outputFile a.tb0\n",
       "hours; read \"1.5\", which is not a whole number"},
      {"header line too many", ":Projection x\n:Ellipsoid y\n:deltaT 1\n:outputFile a.tb0\n",
       "Program aborted in Quellix @ 291"},
  };
  for (const auto& c : cases) {
    RunState state;
    const auto run = read_config(state, c.config);
    EXPECT_NE(run.stop.find(c.stop_has), std::string::npos) << c.name << ": " << run.stop;
  }
}

}  // namespace
}  // namespace quellix
