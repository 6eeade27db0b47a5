// level_thresholds.txt: the file's rules (the parser alone), the stations at
// or above a level found in product rows, the summary's line for them, and
// what a run and --check tell of it.
#include "Utilities/level_thresholds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Utilities/level_products.hpp"
#include "Utilities/product_review.hpp"
#include "Utilities/run_state.hpp"
#include "common/tb0_state.hpp"
#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

// A station's levels as "02GA016 watch=170.1 warning=170.5 @2" (its line after the @).
std::vector<std::string> stations_of(const LevelThresholds& file) {
  std::vector<std::string> out;
  for (const LevelThresholds::Station& s : file.stations) {
    std::string text = s.number;
    for (const NamedLevel& l : s.levels) {
      char value[32];
      // %g prints six significant digits, so the float nearest 170.10 comes out as 170.1 and
      // 2.753e2 as 275.3. The expected strings therefore carry no trailing zeros.
      std::snprintf(value, sizeof value, "%g", static_cast<double>(l.metres));
      text += " " + l.name + "=" + value;
    }
    // The number after the @ counts comment and blank lines too, so a station below two such lines
    // is @3.
    out.push_back(text + " @" + std::to_string(s.line));
  }
  return out;
}

// The problems' texts, each checked to name the line it gives.
std::vector<std::string> problems_of(const LevelThresholds& file) {
  std::vector<std::string> out;
  for (const LevelThresholds::Problem& p : file.problems) {
    EXPECT_NE(p.text.find(", line " + std::to_string(p.line) + ": "), std::string::npos) << p.text;
    out.push_back(p.text);
  }
  return out;
}

// Each case goes through the parser alone, from bytes in memory. The levels are compared as text
// in file order, so a parser that sorted them by value, or stations by number, would fail here.
TEST(LevelThresholds, GoodLinesAreKeptInFileOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> stations;
  };
  const Case cases[] = {
      {"an empty file", "", {}},
      {"only comments and blank lines", "# levels\n\n   \t\n  # more\n", {}},
      {"one station, two levels",
       "02GA016 watch=170.10 warning=170.50\n",
       {"02GA016 watch=170.1 warning=170.5 @1"}},
      {"levels in the order written, not by value",
       "02GA016 warning=170.50 watch=170.10\n",
       {"02GA016 warning=170.5 watch=170.1 @1"}},
      {"comments, blank lines, CRLF and a byte-order mark",
       "\xEF\xBB\xBF# the Grand at Galt\r\n\r\n02GA003 warning=275.30 # the bridge\r\n"
       "02GA016 watch=170.10\r\n",
       {"02GA003 warning=275.3 @3", "02GA016 watch=170.1 @4"}},
      {"tabs and runs of blanks between items",
       "\t02GA003\t\twatch=275.10   warning=275.30 \t\n",
       {"02GA003 watch=275.1 warning=275.3 @1"}},
      {"a last line without its line end", "02GA003 warning=275.30", {"02GA003 warning=275.3 @1"}},
      {"a comment right after a value",
       "02GA003 warning=275.30#bridge\n",
       {"02GA003 warning=275.3 @1"}},
      {"exponents, negative levels and names of any visible text",
       "02GA003 flood-1=2.753e2 étiage=-1.5\n",
       {"02GA003 flood-1=275.3 étiage=-1.5 @1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LevelThresholds file = parse_level_thresholds(c.bytes, "level_thresholds.txt");
    EXPECT_EQ(stations_of(file), c.stations);
    // Without this check, a line that was kept but also complained about would pass.
    EXPECT_EQ(problems_of(file), std::vector<std::string>{});
  }
}

// The bad line always stands second, between two good ones, so that its number, its message and
// the survival of its neighbours are checked together.
TEST(LevelThresholds, EachBadLineIsSkippedWholeWithWhatWasExpected) {
  struct Case {
    const char* name;
    std::string line;
    std::string problem;  // after "t.txt, line 2: ", before "; the line is skipped"
  };
  const Case cases[] = {
      {"a level that is not a number", "02GA016 watch=abc",
       "\"watch=abc\": \"abc\" is not a number (expected metres with a decimal point, as "
       "watch=170.10)"},
      {"a decimal comma", "02GA016 watch=170,10",
       "\"watch=170,10\": \"170,10\" is not a number (expected metres with a decimal point, as "
       "watch=170.10)"},
      {"a name without a value",
       "02GA016 watch=", "\"watch=\" has no value (expected a number in metres, as watch=170.10)"},
      {"a value without a name", "02GA016 =170.10",
       "\"=170.10\" has no name (expected name=value, as watch=170.10)"},
      {"an item that is not name=value", "02GA016 watch 170.10",
       "\"watch\" is not a level (expected name=value, as watch=170.10)"},
      {"blanks around the equals sign", "02GA016 watch = 170.10",
       "\"watch\" is not a level (expected name=value, as watch=170.10)"},
      {"no level on the line", "02GA016  # to do",
       "station 02GA016 has no level (expected name=value after it, as watch=170.10)"},
      {"a station number in small letters", "02ga016 watch=170.10",
       "\"02ga016\" is not a station number (expected 7 digits and capital letters, as 02GA016)"},
      {"a station number too short", "02GA16 watch=170.10",
       "\"02GA16\" is not a station number (expected 7 digits and capital letters, as 02GA016)"},
      {"a station number too long", "02GA0160 watch=170.10",
       "\"02GA0160\" is not a station number (expected 7 digits and capital letters, as 02GA016)"},
      {"a level first, no station", "watch=170.10",
       "\"watch=170.10\" is not a station number (expected 7 digits and capital letters, as "
       "02GA016)"},
      {"the same station twice", "02GA003 watch=1.0", "station 02GA003 again (first on line 1)"},
      {"a name used twice", "02GA016 watch=170.10 watch=170.20",
       "the level name \"watch\" is used twice"},
      {"an infinite level", "02GA016 watch=inf",
       "\"watch=inf\": \"inf\" is not a finite number of metres"},
      {"not a number", "02GA016 watch=nan",
       "\"watch=nan\": \"nan\" is not a finite number of metres"},
      {"beyond a float's range", "02GA016 watch=1e39",
       "\"watch=1e39\": \"1e39\" is not a finite number of metres"},
      {"a sign +", "02GA016 watch=+170.1",
       "\"watch=+170.1\": \"+170.1\" is not a number (expected metres with a decimal point, as "
       "watch=170.10)"},
      {"a control character in a name, shown as ?", "02GA016 wa\x1b[2Jtch=1",
       "the level name in \"wa?[2Jtch=1\" holds a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good line before and after: only the bad one is skipped, whole.
    const std::string bytes = "02GA003 warning=275.30\n" + c.line + "\n02GA034 watch=9.5\n";
    // The problems start with the file name handed to the parser, here t.txt, so the expected
    // texts below must use the same one.
    const LevelThresholds file = parse_level_thresholds(bytes, "t.txt");
    // 02GA034 stays @3: a skipped line still counts towards the numbering.
    EXPECT_EQ(stations_of(file),
              (std::vector<std::string>{"02GA003 warning=275.3 @1", "02GA034 watch=9.5 @3"}));
    // One bad line gives exactly one problem, even when several of its items are wrong, as with
    // "watch 170.10", where neither part is name=value.
    EXPECT_EQ(problems_of(file),
              std::vector<std::string>{"t.txt, line 2: " + c.problem + "; the line is skipped"});
  }
}

TEST(LevelThresholds, AStationsFirstGoodLineIsKept) {
  const LevelThresholds file = parse_level_thresholds(
      "02GA003 watch=abc\n02GA003 watch=275.10\n02GA003 warning=275.30\n", "t.txt");
  EXPECT_EQ(stations_of(file), std::vector<std::string>{"02GA003 watch=275.1 @2"});
  // This must stop the test on failure, because the next check indexes the second problem.
  ASSERT_EQ(file.problems.size(), 2u);
  EXPECT_EQ(problems_of(file)[1],
            "t.txt, line 3: station 02GA003 again (first on line 2); the line "
            "is skipped");
}

// Twelve problems go in; the first ten are told and one closing line counts the other two. The
// expected texts hold only while kLevelProblemsTold is 10.
TEST(LevelThresholds, AFileGoneWrongThroughoutDoesNotBuryTheOtherWarnings) {
  RunState state;
  for (int line = 1; line <= 12; ++line) {
    state.level_problems.push_back("level_thresholds.txt, line " + std::to_string(line) + ": x");
  }
  const std::vector<std::string> told = level_problem_warnings(state);
  ASSERT_EQ(told.size(), kLevelProblemsTold + 1);
  EXPECT_EQ(told[kLevelProblemsTold - 1], "level_thresholds.txt, line 10: x");
  EXPECT_EQ(told.back(), "level_thresholds.txt: 2 more problem(s) not shown");
  // With exactly as many problems as may be told, the list comes back unchanged: no closing line
  // saying that 0 more are hidden.
  state.level_problems.resize(kLevelProblemsTold);
  EXPECT_EQ(level_problem_warnings(state), state.level_problems);
}

// Product rows of one station, hourly, in a state as review_products leaves it.
struct Rows {
  RunState state;
  // Builds the state in the order the code under test needs it: tables, run settings, row values,
  // the review, then the levels, and last the search for stations above them.
  explicit Rows(const std::vector<float>& values, int step_hours = 1) {
    allocate_tables(state, 1, MatrixStart::filled);
    state.station_count = 1;
    state.station_ids = {"02GA003"};
    state.year_run = 2026;
    state.step_hours = step_hours;
    // Hours, not rows: four values at a step of three hours make 12 hours to write, so that the
    // number of rows equals the number of values.
    state.hours_to_write = static_cast<int>(values.size()) * step_hours;
    for (std::size_t r = 0; r < values.size(); ++r) {
      // Rows and stations count from 1 in the matrix, while the values count from 0.
      state.outarray.at(static_cast<int>(r) + 1, 1) = values[r];
    }
    count_rows_with_data(state);
    review_products(state);
    // The levels must be in place before find_above_levels runs. The outer list has one entry per
    // station, here just the one, with levels at 10, 11 and 12 m that the cases below are built
    // around.
    state.station_levels = {{{"watch", 10.0f}, {"warning", 11.0f}, {"flood", 12.0f}}};
    find_above_levels(state);
  }
  std::vector<std::string> told() const {
    std::vector<std::string> out;
    for (const AboveLevel& a : state.above_levels) out.push_back(above_level_text(state, a));
    return out;
  }
};

constexpr float N = kNoData;

// Every case ends in a newest value, which alone decides the level reported. The start time is
// then sought backwards from it, and the change is taken against a row at most six hours earlier.
TEST(AboveLevels, TheHighestLevelReachedSinceWhenAndTheChangeInSixHours) {
  struct Case {
    const char* name;
    std::vector<float> rows;  // from 2026-01-01 00:00, one an hour unless step_hours says
    std::vector<std::string> told;
    // Last and with a default, so that the hourly cases can leave it out.
    int step_hours = 1;
  };
  // In the case of the highest level reached, the newest value 11.4 at 07:00 reaches warning, 11.
  // The 10.9 at 02:00 breaks the stretch, so it starts at 03:00, although 01:00 was above as well.
  // The change is against 01:00: 11.4 - 11.2 is 20 cm. When the row six hours back is empty or
  // does not exist, the earliest value inside the window stands in, and the text still says 6
  // hours. The stretch itself may begin before the window.
  const Case cases[] = {
      {"below every level", {9, 9.5f, 9.99f}, {}},
      {"no value at all", {N, N, N}, {}},
      {"exactly at a level is at or above it",
       {9, 9, 10},
       {"02GA003 is above its watch level 10.00 m since 2026-01-01 02:00, rising 100 cm in 6 "
        "hours"}},
      {"the highest level reached, since the first row of the stretch above it",
       {10.5f, 11.2f, 10.9f, 11.0f, 11.05f, 11.1f, 11.3f, 11.4f},
       {"02GA003 is above its warning level 11.00 m since 2026-01-01 03:00, rising 20 cm in 6 "
        "hours"}},
      {"above from the first row",
       {11, 11, 11, 11, 11, 11, 11.03f},
       {"02GA003 is above its warning level 11.00 m since 2026-01-01 00:00, rising 3 cm in 6 "
        "hours"}},
      {"falling",
       {12.5f, 12.4f, 12.3f, 12.2f, 12.1f, 12.1f, 12.03f},
       {"02GA003 is above its flood level 12.00 m since 2026-01-01 00:00, falling 47 cm in 6 "
        "hours"}},
      {"steady under half a centimetre",
       {9, 11.2f, 11.2f, 11.2f, 11.2f, 11.2f, 11.2f, 11.204f},
       {"02GA003 is above its warning level 11.00 m since 2026-01-01 01:00, steady in 6 hours"}},
      {"six millimetres round to a centimetre",
       {11.1f, 11.1f, 11.1f, 11.1f, 11.1f, 11.1f, 11.106f},
       {"02GA003 is above its warning level 11.00 m since 2026-01-01 00:00, rising 1 cm in 6 "
        "hours"}},
      {"no value 6 rows before: the earliest within those rows",
       {11, N, 11.1f, N, N, N, N, 11.2f},
       {"02GA003 is above its warning level 11.00 m since 2026-01-01 00:00, rising 10 cm in 6 "
        "hours"}},
      {"no value within 6 hours: no change told",
       {11, N, N, N, N, N, N, 11.2f},
       {"02GA003 is above its warning level 11.00 m since 2026-01-01 00:00"}},
      {"the only value",
       {10.5f},
       {"02GA003 is above its watch level 10.00 m since 2026-01-01 00:00"}},
      {"empty rows inside the stretch do not end it",
       {9, 10.2f, N, N, 10.3f, N, 10.4f},
       {"02GA003 is above its watch level 10.00 m since 2026-01-01 01:00, rising 140 cm in 6 "
        "hours"}},
      {"the newest value counts, not a higher one before it",
       {12.5f, 12.2f, 10.1f, N},
       {"02GA003 is above its watch level 10.00 m since 2026-01-01 00:00, falling 240 cm in 6 "
        "hours"}},
      {"three-hour rows: 6 hours are 2 rows",
       {10, 10.1f, 10.2f, 10.6f},
       {"02GA003 is above its watch level 10.00 m since 2026-01-01 00:00, rising 50 cm in 6 "
        "hours"},
       3},
      {"twelve-hour rows: no row within 6 hours",
       {10, 10.6f},
       {"02GA003 is above its watch level 10.00 m since 2026-01-01 00:00"},
       12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rows rows(c.rows, c.step_hours);
    EXPECT_EQ(rows.told(), c.told);
  }
}

// Checks the stored fields rather than the sentence made from them, so a change in wording does
// not hide a change in the data.
TEST(AboveLevels, KeepsWhatThePageNeeds) {
  const Rows rows({10.5f, 10.9f, 11.0f, 11.1f, 11.2f, 11.25f, 11.3f});
  ASSERT_EQ(rows.state.above_levels.size(), 1u);
  const AboveLevel& a = rows.state.above_levels.front();
  EXPECT_EQ(a.station, 1);
  EXPECT_EQ(a.level, "warning");
  EXPECT_EQ(a.level_metres, 11.0f);
  // Counted from 1: the third value, 11.0, is the first at or above the warning level.
  EXPECT_EQ(a.since_row, 3);
  // 11.3 less 10.5, both as floats, is not exactly 0.8f, hence the tolerance.
  EXPECT_NEAR(a.change_metres, 0.8f, 1e-5f);
  EXPECT_EQ(a.change_hours, 6);
  // The newest value is in row 8 and the only earlier one in row 1, seven hours back and outside
  // the window. The station is still reported, with NaN as its change.
  const Rows none({11, N, N, N, N, N, N, 11.2f});
  ASSERT_EQ(none.state.above_levels.size(), 1u);
  EXPECT_TRUE(std::isnan(none.state.above_levels.front().change_metres));
}

}  // namespace
}  // namespace quellix

// End to end, in the watershed of presets::two_downloads(): on 3 January 2020 both
// stations' newest row, dated 2020-01-02 23:00, holds 68.5 m (the reading
// of 20:00), one metre more each hour before it.
namespace quellix {
namespace {

using testing::RunResult;
using testing::Watershed;

// The lines of standard error between the verdict and the station lines.
std::vector<std::string> after_verdict(const RunResult& r) {
  std::vector<std::string> out;
  std::istringstream in(r.errors);
  std::string line;
  // This loop also consumes the verdict line itself. If there is no verdict, the stream is at its
  // end, the second loop finds nothing and the result is empty.
  while (std::getline(in, line) && !line.starts_with("verdict: ")) {
  }
  // Stops at the summary or the first warning, whichever comes first, so a station line printed
  // after either would be missed and fail the comparison.
  while (std::getline(in, line) && !line.starts_with("Run summary") &&
         !line.starts_with("warning: ")) {
    out.push_back(line);
  }
  return out;
}

// With 68.5 at 23:00 and one metre less for each hour before, 20:00 holds 65.5 and 19:00 holds
// 64.5, so 65.30 is passed at 20:00. Six hours before the newest row the level is 62.5, which
// makes 600 cm.
constexpr const char* kAboveWarning =
    "02GA003 is above its warning level 65.30 m since 2020-01-02 20:00, rising 600 cm in 6 hours";

// Each case runs twice in a watershed of its own, plainly and then with --strict and --quiet, and
// both runs must tell the same stations and the same warnings.
TEST(LevelThresholdsRun, TellsStationsAboveALevelAndTheFilesProblems) {
  struct Case {
    const char* name;
    std::string file;  // level_thresholds.txt ("" : none)
    std::vector<std::string> above;
    std::vector<std::string> warnings;  // every warning of the run
  };
  const std::string not_listed =
      "level_thresholds.txt, line 3: station 02HB001 is not in level_station_list.xyz: its "
      "levels are not looked at";
  // An empty string means that no file is written, so the empty file is stood for by a single
  // blank. In the first case with levels, flood=70 lies above the newest 68.5, which leaves
  // warning as the highest reached. When both stations are above, 02GA034 comes second although
  // its line is first in the file.
  const Case cases[] = {
      {"no file", "", {}, {}},
      {"an empty file", " ", {}, {}},
      {"a station above its warning level, the other below every level",
       "02GA003 watch=60.00 warning=65.30 flood=70\n02GA034 watch=100\n",
       {kAboveWarning},
       {}},
      {"both above, in the list's order",
       "02GA034 watch=68.5\n02GA003 warning=65.30\n",
       {kAboveWarning,
        "02GA034 is above its watch level 68.50 m since 2020-01-02 23:00, rising 600 cm in 6 "
        "hours"},
       {}},
      {"a station not in the list, told in the file's order with a bad line",
       "02GA003 warning=65.30\n# upstream\n02HB001 warning=1\n02GA034 watch=\n",
       {kAboveWarning},
       {not_listed,
        "level_thresholds.txt, line 4: \"watch=\" has no value (expected a number in metres, as "
        "watch=170.10); the line is skipped"}},
      {"a bad line is skipped, the others kept",
       "\xEF\xBB\xBF# levels\r\n02GA034 watch=abc\r\n02GA003\twarning=65.30\r\n",
       {kAboveWarning},
       {"level_thresholds.txt, line 2: \"watch=abc\": \"abc\" is not a number (expected metres "
        "with a decimal point, as watch=170.10); the line is skipped"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    if (!c.file.empty()) s.write("level_thresholds.txt", c.file);
    const RunResult r = s.run({"2020_level.cfg"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.errors.starts_with("verdict: clean: ")) << r.errors;
    EXPECT_EQ(after_verdict(r), c.above) << r.errors;
    // The whole list is compared, so an extra warning fails the case as well as a missing one.
    EXPECT_EQ(r.warnings(), c.warnings) << r.errors;
    EXPECT_TRUE(s.exists("level/20200103_lvl.tb0"));
    // A flood or a bad line is no fault of the products: --strict on a
    // clean day still ends with 0, and --quiet keeps the lines.
    const RunResult strict = s.run({"--strict", "--quiet", "2020_level.cfg"});
    EXPECT_EQ(strict.status, 0) << strict.errors;
    EXPECT_EQ(after_verdict(strict), c.above) << strict.errors;
    EXPECT_EQ(strict.warnings(), c.warnings) << strict.errors;
  }
}

TEST(LevelThresholdsRun, AFileThatCannotBeReadIsAWarningOnly) {
  Watershed s(testing::presets::two_downloads());
  // A folder of that name exists but cannot be read as a file, which sets it apart from the
  // ordinary case of no thresholds file, where nothing is said.
  s.mkdir("level_thresholds.txt");
  const RunResult r = s.run({"--strict", "2020_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(r.errors.starts_with("verdict: clean: ")) << r.errors;
  EXPECT_EQ(r.warnings(), std::vector<std::string>{"level_thresholds.txt is not a file: no level "
                                                   "is looked at"})
      << r.errors;
}

// A station above its level and a bad line in the thresholds file must neither hide nor replace
// the status that the missing station data gives under --strict.
TEST(LevelThresholdsRun, ADayThatNeedsALookKeepsItsStatus) {
  Watershed s(testing::presets::two_downloads());
  // 02GA034 loses its file in the newest download and gets a new one in the download before it,
  // while 02GA003 is left as it was and still gives the usual line.
  s.remove_at_top("wsc/20200103/ON_02GA034_daily_hydrometric.csv");
  s.csv("20200102", "02GA034", testing::hourly("02GA034", 10));
  s.write("level_thresholds.txt", "02GA003 warning=65.30\n02GA034 watch=\n");
  const RunResult r = s.run({"--strict", "2020_level.cfg"});
  EXPECT_EQ(r.status, 4) << r.errors;
  EXPECT_EQ(after_verdict(r), std::vector<std::string>{kAboveWarning}) << r.errors;
  EXPECT_TRUE(r.warns("level_thresholds.txt, line 2: \"watch=\" has no value")) << r.errors;
}

TEST(LevelThresholdsRun, CheckNamesTheBadLinesAndTheStationsAbove) {
  Watershed s(testing::presets::two_downloads());
  s.write("level_thresholds.txt", "02GA003 warning=65.30\n02GA034 warning=1 warning=2\n");
  // Taken after the thresholds file is written, so that the comparison further down shows only
  // what --check itself changes, which must be nothing.
  const auto before = s.snapshot();
  const RunResult r = s.run({"--check", "2020_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(
      r.has_line("check: level_thresholds.txt, line 2: the level name \"warning\" is "
                 "used twice; the line is skipped"))
      << r.console;
  // The station line stands without the "check: " prefix that the bad line carries.
  EXPECT_TRUE(r.has_line(kAboveWarning)) << r.console;
  // Not a finding: the last line is that of a usable watershed.
  EXPECT_EQ(r.tail(1),
            std::vector<std::string>{"check: a run would find its station files and write its "
                                     "products"});
  EXPECT_EQ(s.snapshot(), before);
  // Without the file, nothing of it.
  s.remove("level_thresholds.txt");
  const RunResult none = s.run({"--check", "2020_level.cfg"});
  // Only parts of the text are searched for, so a mention of the file or of a level in any other
  // wording around them is caught too.
  EXPECT_EQ(none.console.find("level_thresholds"), std::string::npos) << none.console;
  EXPECT_EQ(none.console.find(" is above its "), std::string::npos) << none.console;
}

}  // namespace
}  // namespace quellix
