/*
 * Checks how merge_and_shift lays a yearly record over the hourly levels the CSV files gave, and
 * what it prints or throws on the way. A test writes a list named for the run year and the record
 * it names into a temporary watershed, then builds a run state already filled with CSV-like
 * levels. The phase runs with that folder as the working directory, since it finds both files by
 * bare name. The CSV and record values come from separate number ranges, so a level found
 * afterwards tells its source, hour and column.
 */
#include "Utilities/yearly_record.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "Utilities/phases.hpp"
#include "common/files.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

using testing::Watershed;

// ---- merge and shift ---------------------------------------------------------

constexpr int kRows = kYearHours;

// The CSV-derived value of station m at local hour k: distinct and exact in a real.
float csv_value(int k, int m) { return static_cast<float>(10000 * m + k); }

// A run state as the earlier phases leave it, for the given stations.
struct StateAfterIntake {
  RunState state;
  // Stations are numbered by their place in `ids`: the first is station 1 in hourly_levels and
  // outarray, whose indices start at 1, but index 0 in station_ids and gname.
  explicit StateAfterIntake(const std::vector<std::string>& ids, int hours_to_write = 48,
                            int year = 2020) {
    const int n = static_cast<int>(ids.size());
    allocate_tables(state, n, MatrixStart::filled);  // the series set below, cell by cell
    state.station_count = n;
    for (int i = 0; i < n; ++i) {
      state.station_ids[static_cast<std::size_t>(i)] =
          fixed_text(ids[static_cast<std::size_t>(i)], 7);
      state.gname[static_cast<std::size_t>(i)] = fixed_text(ids[static_cast<std::size_t>(i)], 12);
    }
    state.hours_to_write = hours_to_write;
    state.step_hours = 1;
    // With a step of 1, product row r takes hour r - 4.
    state.utc_shift = 4;
    state.year_run = year;
    // Every hour is filled, also past the end of a 365-day year, so a test can tell an hour the
    // phase replaced from one it left alone. Station 1 holds 10001 to 18784 and station 2 starts
    // at 20001, so no two stations share a value.
    for (int m = 1; m <= n; ++m) {
      for (int k = 1; k <= kRows; ++k) state.hourly_levels.at(k, m) = csv_value(k, m);
    }
  }
};

// Runs the phase with the watershed folder as working directory.
std::string merge_in(const Watershed& w, RunState& state) {
  // The working directory belongs to the whole process. It must be put back whether the phase
  // returns or throws, or the next test would start in a folder that the Watershed's destructor
  // removes.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(w.dir());
  RunConsole console;
  try {
    merge_and_shift(state, console);
  } catch (...) {
    // Rethrown with its type unchanged, so a test can still catch RunStop. The console text is
    // lost on this path.
    std::filesystem::current_path(previous);
    throw;
  }
  std::filesystem::current_path(previous);
  return console.str();
}

// An empty line inside the text is kept as an empty string, but the final line end adds no further
// line; the line counts and indices in the tests rely on both.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The phase prints names filled up with blanks to a fixed width, so the expected lines need the
// same trailing blanks.
std::string padded(const std::string& text, std::size_t width) { return fixed_text(text, width); }

// A yearly record file: a header line and `lines` data lines; `field(k, u)` is
// the 12-column text of value column u (0-based) at hour k.
std::string record(int lines, int columns, const std::function<std::string(int, int)>& field) {
  std::string out = "DateTime   levels of the year\n";
  for (int k = 1; k <= lines; ++k) {
    out += padded("hour " + std::to_string(k), 16);
    for (int u = 0; u < columns; ++u) {
      // A field may have at most 12 characters: the subtraction is unsigned and would wrap on a
      // longer one. "500001." gets 5 blanks in front, so it ends in column 28, after the 16
      // columns of the label.
      std::string f = field(k, u);
      out += std::string(12 - f.size(), ' ') + f;
    }
    out += '\n';
  }
  return out;
}

// Column u at hour k: 500000 × (u + 1) + k, written with its point.
std::string record_value(int k, int u) { return std::to_string(500000 * (u + 1) + k) + "."; }
// The largest value used, column 11 at hour 8784, is 6008784. That is below 2^24, so a float holds
// it exactly and the tests can compare with EXPECT_EQ.
float record_float(int k, int u) { return static_cast<float>(500000 * (u + 1) + k); }

std::string list(const std::string& record_name, const std::string& count, const std::string& ids) {
  return "Yearly record of hourly levels\n" + padded("file:", 12) + record_name + "\n" +
         "columns " + count + "\n" + "ids " + ids + "\n";
}

TEST(YearlyRecord, WithoutListOnlyItsNameIsShown) {
  Watershed w;
  StateAfterIntake b({"02GA003"});
  EXPECT_EQ(merge_in(w, b.state), " 2020_PCdly.cfg\n");
  for (int k = 1; k <= kRows; ++k) ASSERT_EQ(b.state.hourly_levels.at(k, 1), csv_value(k, 1));
}

// A list whose record does not exist is no error: the run goes on with the CSV levels. 05TD001 is
// echoed although the run has no such station, and a comma separates identifiers as a blank does.
TEST(YearlyRecord, ListWithoutRecordIsEchoedAndMergesNothing) {
  Watershed w;
  w.write("2020_PCdly.cfg", list("record_2020.txt", "2", "02GA034, 05TD001"));
  StateAfterIntake b({"02GA003", "02GA034"});
  const std::vector<std::string> want = {
      " 2020_PCdly.cfg",
      "",
      " Reading 2020_PCdly.cfg      ",
      padded("file:", 12) + padded("record_2020.txt", 30),
      " columns 2",
      padded("ids", 15) + "   02GA034   05TD001",
  };
  EXPECT_EQ(lines_of(merge_in(w, b.state)), want);
  for (int k = 1; k <= kRows; ++k) ASSERT_EQ(b.state.hourly_levels.at(k, 2), csv_value(k, 2));
}

TEST(YearlyRecord, ReplacesItsStationInEveryHourOfTheRunYear) {
  Watershed w;
  w.write("2020_PCdly.cfg", list("record_2020.txt", "1", "02GA034"));
  // -999.0 in the record wins over a value the CSV files gave.
  w.write("record_2020.txt", record(kRows, 1, [](int k, int u) {
            return k == 100 ? std::string("-999.0") : record_value(k, u);
          }));
  StateAfterIntake b({"02GA003", "02GA034", "05TD001"});
  const auto console = lines_of(merge_in(w, b.state));
  // Six lines echo the list, as in the test before; finding the record adds an empty line and the
  // line that names it.
  ASSERT_EQ(console.size(), 8u);
  EXPECT_EQ(console[6], "");
  EXPECT_EQ(console[7], " Reading " + padded("record_2020.txt", 128));
  for (int k = 1; k <= kRows; ++k) {
    ASSERT_EQ(b.state.hourly_levels.at(k, 1), csv_value(k, 1)) << k;
    ASSERT_EQ(b.state.hourly_levels.at(k, 2), k == 100 ? kNoData : record_float(k, 0)) << k;
    ASSERT_EQ(b.state.hourly_levels.at(k, 3), csv_value(k, 3)) << k;
  }
  // ... and the products take the record's values after the shift.
  EXPECT_EQ(b.state.outarray.at(4, 2), kNoData);
  // Row 5 takes hour 1 and row 48 takes hour 44. Row 4 would take hour 0, which lies before the
  // record's first line and has no reading in this state.
  EXPECT_EQ(b.state.outarray.at(5, 2), record_float(1, 0));
  EXPECT_EQ(b.state.outarray.at(48, 2), record_float(44, 0));
  EXPECT_EQ(b.state.outarray.at(48, 1), csv_value(44, 1));
}

TEST(YearlyRecord, ColumnsAreMatchedByIdentifier) {
  struct Case {
    const char* name;
    std::string count, ids;
    int columns;
    // Columns count from 0 in the order of the identifiers. In the first case 02GA034 names
    // columns 0 and 2, and hour 1 must hold 1500001 from column 2, not 500001 from column 0.
    int station1_column, station2_column;  // -1: keeps its CSV series
  };
  const Case cases[] = {
      {"the later of two equal columns wins", "3", "02GA034 09ZZ999 02GA034", 3, -1, 2},
      {"an unmatched column is ignored", "2", "09ZZ999 02GA003", 2, 1, -1},
      {"ids on the following lines", "2", "\n02GA034\n02GA003", 2, 1, 0},
      {"twelve columns", "12",
       "01AA001 01AA002 01AA003 01AA004 01AA005 01AA006 01AA007 01AA008 01AA009 01AA010 02GA034 "
       "02GA003",
       12, 11, 10},
  };
  for (const auto& c : cases) {
    Watershed w;
    w.write("2020_PCdly.cfg", list("record_2020.txt", c.count, c.ids));
    w.write("record_2020.txt", record(kRows, c.columns, record_value));
    StateAfterIntake b({"02GA003", "02GA034"});
    merge_in(w, b.state);
    for (int k : {1, 2, 4000, kRows}) {
      const float s1 = c.station1_column < 0 ? csv_value(k, 1) : record_float(k, c.station1_column);
      const float s2 = c.station2_column < 0 ? csv_value(k, 2) : record_float(k, c.station2_column);
      EXPECT_EQ(b.state.hourly_levels.at(k, 1), s1) << c.name << " hour " << k;
      EXPECT_EQ(b.state.hourly_levels.at(k, 2), s2) << c.name << " hour " << k;
    }
  }
}

TEST(YearlyRecord, TwelveColumnsAreEchoed) {
  Watershed w;
  std::string ids, echo = padded("ids", 15);
  for (int u = 1; u <= 12; ++u) {
    // The extra zero keeps each identifier at 7 characters: 3 gives 01AA003 and 12 gives 01AA012.
    const std::string id = "01AA0" + std::string(u < 10 ? "0" : "") + std::to_string(u);
    ids += id + " ";
    echo += "   " + id;
  }
  w.write("2020_PCdly.cfg", list("missing.txt", "12", ids));
  StateAfterIntake b({"02GA003"});
  const auto console = lines_of(merge_in(w, b.state));
  // missing.txt is not written, so the output ends with the echo, and the twelve identifiers must
  // stand together on its sixth line.
  ASSERT_EQ(console.size(), 6u);
  EXPECT_EQ(console[4], " columns 12");
  EXPECT_EQ(console[5], echo);
}

// Reading ends with the year's last hour. The lines added after it hold no usable value and must
// neither stop the run nor change the last hour.
TEST(YearlyRecord, LinesAfterTheYearAreIgnored) {
  Watershed w;
  w.write("2020_PCdly.cfg", list("record_2020.txt", "1", "02GA003"));
  w.write("record_2020.txt", record(kRows, 1, record_value) + "not a record line\n\n x\n");
  StateAfterIntake b({"02GA003"});
  merge_in(w, b.state);
  EXPECT_EQ(b.state.hourly_levels.at(kRows, 1), record_float(kRows, 0));
}

TEST(YearlyRecord, ImpliedDecimalsAndShortLines) {
  Watershed w;
  w.write("2020_PCdly.cfg", list("record_2020.txt", "2", "02GA003 02GA034"));
  // Column 1 without a point; column 2 beyond the end of the short lines reads as blank.
  w.write("record_2020.txt",
          record(kRows, 1, [](int k, int) { return std::to_string(100000 + k); }));
  StateAfterIntake b({"02GA003", "02GA034"});
  merge_in(w, b.state);
  // In a field without a point the last three digits are decimals: 100001 reads as 100.001, and
  // 108784 at the last hour as 108.784.
  EXPECT_FLOAT_EQ(b.state.hourly_levels.at(1, 1), 100.001f);
  EXPECT_FLOAT_EQ(b.state.hourly_levels.at(kRows, 1), 108.784f);
  // A blank field counts as a value: 0.0 replaces the 20007 that the CSV series held here.
  EXPECT_EQ(b.state.hourly_levels.at(7, 2), 0.0f);
}

// Editors and scripts drop trailing blanks: a last field shorter than its 12
// columns is still a field, read from the columns it has.
TEST(YearlyRecord, ALastFieldWithoutItsTrailingBlanksIsRead) {
  struct Case {
    const char* name;
    std::string fields;  // what follows the 16 columns of the hour label
    float station1, station2;
  };
  // The missing columns do not act as zeros: "  15" is 15 with three implied decimals, 0.015, and
  // "7" is 0.007. Where the line ends before the second column begins, station 2 gets 0.
  const Case cases[] = {
      {"one short field", "    1.5", 1.5f, 0.0f},
      {"a whole field, then a short one", "         1.5  2.25", 1.5f, 2.25f},
      {"a short field without a point", "  15", 0.015f, 0.0f},
      {"one character", "7", 0.007f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed w;
    w.write("2020_PCdly.cfg", list("record_2020.txt", "2", "02GA003 02GA034"));
    // Built by hand because record() would fill each field up to 12 columns, and the short last
    // field would be gone.
    std::string text = "DateTime   levels of the year\n";
    for (int k = 1; k <= kRows; ++k)
      text += padded("hour " + std::to_string(k), 16) + c.fields + "\n";
    w.write("record_2020.txt", text);
    StateAfterIntake b({"02GA003", "02GA034"});
    merge_in(w, b.state);
    for (int k : {1, 4000, kRows}) {
      EXPECT_FLOAT_EQ(b.state.hourly_levels.at(k, 1), c.station1) << k;
      EXPECT_FLOAT_EQ(b.state.hourly_levels.at(k, 2), c.station2) << k;
    }
    // ... and the product holds it, 4 rows later.
    EXPECT_FLOAT_EQ(b.state.outarray.at(5, 1), c.station1);
  }
}

TEST(YearlyRecord, ANameStartingInColumn12LosesItsFirstCharacter) {
  Watershed w;
  w.write("2020_PCdly.cfg", "Yearly record\nfile:      yrecord.txt\ncolumns 1\nids 02GA003\n");
  // Both possible files exist and hold different levels, so the 2.0 expected below shows which one
  // was opened.
  w.write("yrecord.txt", record(kRows, 1, [](int, int) { return std::string("1."); }));
  w.write("record.txt", record(kRows, 1, [](int, int) { return std::string("2."); }));
  StateAfterIntake b({"02GA003"});
  const auto console = lines_of(merge_in(w, b.state));
  ASSERT_GE(console.size(), 4u);
  EXPECT_EQ(console[3], "file:      y" + padded("record.txt", 30));
  EXPECT_EQ(b.state.hourly_levels.at(10, 1), 2.0f);
}

TEST(YearlyRecord, RecordSizeFollowsTheRunYear) {
  struct Case {
    int year, lines;
    bool complete;
  };
  const Case cases[] = {
      {2020, 8784, true}, {2020, 8783, false}, {2021, 8760, true}, {2021, 8759, false},
      {2100, 8784, true}, {2100, 8783, false},  // every year divisible by 4 is a leap year
  };
  // Each case may return or stop, and both ways check `complete`, so a stop too many fails as
  // surely as a missing one. One line short of the year is enough to stop the run.
  for (const auto& c : cases) {
    Watershed w;
    const std::string list_name = std::to_string(c.year) + "_PCdly.cfg";
    w.write(list_name, list("record.txt", "1", "02GA003"));
    w.write("record.txt", record(c.lines, 1, record_value));
    StateAfterIntake b({"02GA003"}, 48, c.year);
    std::string console;
    try {
      console = merge_in(w, b.state);
      EXPECT_TRUE(c.complete) << c.year << ' ' << c.lines;
      EXPECT_EQ(b.state.hourly_levels.at(c.lines, 1), record_float(c.lines, 0));
      // A 2021 record ends at hour 8760; the rows from there to 8784 are outside the run year and
      // keep their CSV values.
      if (c.lines < kRows) {
        EXPECT_EQ(b.state.hourly_levels.at(kRows, 1), csv_value(kRows, 1));
      }
    } catch (const RunStop& stop) {
      EXPECT_FALSE(c.complete) << c.year << ' ' << c.lines;
      EXPECT_EQ(stop.text(), "program aborted @ 99");
    }
  }
}

TEST(YearlyRecord, UnreadableRecordStopsAt99) {
  struct Case {
    const char* name;
    std::string text;
  };
  // A full-length record in which one hour has a bad field, so the length cannot be the cause of
  // the stop.
  const auto bad_at = [](int bad_hour, std::string bad_field) {
    return record(kRows, 1,
                  [=](int k, int u) { return k == bad_hour ? bad_field : record_value(k, u); });
  };
  const Case cases[] = {
      {"one line short", record(kRows - 1, 1, record_value)},
      {"a value that is not a number", bad_at(5000, "17x.5")},
      {"a lone sign", bad_at(1, "-")},
      {"an empty file", ""},
  };
  for (const auto& c : cases) {
    Watershed w;
    const std::string name = "record_2020_thirty_characters.";  // the longest name line 2 holds
    w.write("2020_PCdly.cfg", list(name, "1", "02GA003"));
    w.write(name, c.text);
    StateAfterIntake b({"02GA003"});
    // merge_in gives the console text only on a normal return. This test needs what was printed
    // before the stop, so it keeps the console itself and changes the folder by hand.
    RunConsole console;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(w.dir());
    try {
      merge_and_shift(b.state, console);
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.text(), "program aborted @ 99") << c.name;
    }
    std::filesystem::current_path(previous);
    const auto lines = lines_of(console.str());
    ASSERT_FALSE(lines.empty());
    // The stop's text is the same for each cause; the last console line is what names the file.
    // The name is filled to 40 columns here, against 30 in the list's echo.
    EXPECT_EQ(lines.back(), " Problems reading " + padded(name, 40)) << c.name;
  }
}

TEST(YearlyRecord, MalformedListIsOneClearLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string where;
  };
  // Identifiers count up to the first empty item: "02GA003,,02GA034" gives 1 although another
  // follows, and "2*, 02GA003" gives 0. When a line holds too few, reading goes on to the next, so
  // a list that ends there is reported as cut short; even a count of 0 needs an identifier line.
  const Case cases[] = {
      {"negative count", list("r.txt", "-2", "02GA003"), "2020_PCdly.cfg, line 3: "},
      {"count not an integer", list("r.txt", "2.5", "02GA003 02GA034"), "2020_PCdly.cfg, line 3: "},
      {"count is a word", list("r.txt", "two", "02GA003 02GA034"), "2020_PCdly.cfg, line 3: "},
      {"ends before its ids", "Yearly\nfile:       r.txt\ncolumns 3\nids 02GA003 02GA034\n",
       "2020_PCdly.cfg, line "},
      {"no identifier line, even for no columns", "Yearly\nfile:       r.txt\ncolumns 0\n",
       "2020_PCdly.cfg, line "},
      {"ends before its count", "Yearly\nfile:       r.txt\n", "2020_PCdly.cfg, line "},
      {"ends before the name", "Yearly\n", "2020_PCdly.cfg, line 2: "},
      // Fewer identifiers than declared: a slash or empty items would stand
      // for the rest and leave their columns without a station.
      {"a slash for the rest", list("r.txt", "333333333", "02GA003 /"),
       "2020_PCdly.cfg, line 4: declares 333333333 station identifiers but gives 1: 02GA003 "},
      {"empty items", list("r.txt", "3", "02GA003,,02GA034"),
       "2020_PCdly.cfg, line 4: declares 3 station identifiers but gives 1: 02GA003 "},
      {"a repeat count of empty items", list("r.txt", "3", "2*, 02GA003"),
       "2020_PCdly.cfg, line 4: declares 3 station identifiers but gives 0 "},
  };
  for (const auto& c : cases) {
    Watershed w;
    w.write("2020_PCdly.cfg", c.text);
    // A complete record lies ready, so the stop must come from the list.
    w.write("r.txt", record(kRows, 3, record_value));
    StateAfterIntake b({"02GA003", "02GA034"});
    try {
      merge_in(w, b.state);
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const RunStop& stop) {
      // rfind from position 0 matches only at the start of the text, so the message must open with
      // the file and line.
      EXPECT_EQ(stop.text().rfind(c.where, 0), 0u) << c.name << ": " << stop.text();
      EXPECT_EQ(stop.text().find('\n'), std::string::npos) << c.name;
      EXPECT_GT(stop.text().size(), c.where.size() + 10) << c.name;  // says what is wrong
    }
    // The list is checked before any level is replaced: hour 1 of station 1 still holds 10001.
    EXPECT_EQ(b.state.hourly_levels.at(1, 1), csv_value(1, 1)) << c.name;
  }
}

}  // namespace
}  // namespace quellix
