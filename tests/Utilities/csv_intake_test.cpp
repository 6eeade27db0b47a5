// The intake of one station file: which lines become readings and which are
// passed over, as the reporter is told. One station, 02GA003, one download
// whose file is written by each case; the run's year is 2020.
#include "Utilities/csv_intake.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Utilities/hourly_series.hpp"
#include "common/text.hpp"
#include "tests/Utilities/intake_transcript.hpp"
#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

// Keeps what the intake tells.
struct Recorder : IntakeReporter {
  std::vector<std::pair<long, LineFault>> passed;  // line number, fault
  FileCounts counts;
  void line_passed_over(int, int, const std::string&, long line_number, LineFault fault,
                        std::string_view) override {
    passed.emplace_back(line_number, fault);
  }
  void file_read(int, int, const std::string&, const FileCounts& c) override { counts = c; }
};

struct Intake {
  RunState state;
  Recorder seen;
};

// Reads `csv` as the file of the station numbered `id` in the list.
void read_one_file(Intake& in, const std::string& csv, const std::string& id = "02GA003") {
  testing::Watershed w;
  w.write("wsc/ON_" + id + "_daily_hydrometric.csv", csv);
  RunState& state = in.state;
  state.year_run = 2020;
  state.hours_to_write = 48;
  state.step_hours = 1;
  state.station_count = 1;
  allocate_tables(state, 1);
  state.station_ids = {fixed_text(id, 7)};
  state.download_count = 1;
  state.entries = {"wsc\\ON_"};
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(w.dir());
  RunConsole console;
  read_csv_files(state, console, in.seen);
  std::filesystem::current_path(previous);
}

// The level placed in the hour of 2 January 2020 at `hour`, or -999.0.
float level_at(const Intake& in, int hour) { return series_level(in.state, 24 + hour, 1); }

std::string line(const std::string& station, int hour, const std::string& level) {
  return station + ",2020-01-02T" + (hour < 10 ? "0" : "") + std::to_string(hour) +
         ":05:00-05:00," + level + ",,,1,,,,";
}

const std::string& kHeading = testing::kProviderHeading;

TEST(CsvIntake, AnotherStationsLinesArePassedOver) {
  struct Case {
    const char* name;
    std::string list_id;     // the station as level_station_list.xyz gives it
    std::string first_item;  // of the line of 10:05
    bool read;               // the line of 10:05 is read as 02GA003's
    std::string other;       // the other station named in the counts
  };
  const Case cases[] = {
      {"the file's own station", "02GA003", "02GA003", true, ""},
      {"another station", "02GA003", "02AB006", false, "02AB006"},
      {"small letters in the file", "02GA003", "02ga003", true, ""},
      {"small letters in the list", "02ga003", "02GA003", true, ""},
      {"quoted with trailing blanks", "02GA003", "'02GA003  '", true, ""},
      {"an empty first item reads as today", "02GA003", "", true, ""},
      {"a blank first item reads as today", "02GA003", "  ", true, ""},
      {"quoted another station", "02GA003", "\"02AB006\"", false, "02AB006"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Intake in;
    read_one_file(in,
                  kHeading + line(c.list_id, 9, "9.5") + "\n" + line(c.first_item, 10, "10.5") +
                      "\n" + line(c.list_id, 11, "11.5") + "\n",
                  c.list_id);
    EXPECT_EQ(level_at(in, 9), 9.5f);
    EXPECT_EQ(level_at(in, 11), 11.5f);
    EXPECT_EQ(level_at(in, 10), c.read ? 10.5f : kNoData);
    EXPECT_EQ(in.seen.counts.other_station, c.other);
    if (c.read) {
      EXPECT_TRUE(in.seen.passed.empty());
    } else {
      ASSERT_EQ(in.seen.passed.size(), 1u);
      EXPECT_EQ(in.seen.passed[0], std::make_pair(3L, LineFault::other_station));
      EXPECT_EQ(in.seen.counts.passed_over, 1);
    }
  }
}

TEST(CsvIntake, TheFirstOtherStationIsNamed) {
  Intake in;
  read_one_file(in, kHeading + line("02GA003", 8, "1") + "\n" + line("02AB006", 9, "2") + "\n" +
                        line("02AB008", 10, "3") + "\n" + line("02AB006", 11, "4") + "\n");
  EXPECT_EQ(in.seen.counts.other_station, "02AB006");
  EXPECT_EQ(in.seen.counts.passed_over, 3);
  EXPECT_EQ(in.seen.counts.placed, 1);
  EXPECT_EQ(in.seen.counts.readings, 1);
}

TEST(CsvIntake, OnlyALastLineWithoutLineEndIsCut) {
  const std::string good = line("02GA003", 9, "289.27");
  struct Case {
    const char* name;
    std::string after;  // what follows the line of 9:05 and its line end
    float level_at_16;  // what the hour of 16:00 holds
    bool cut;
  };
  const Case cases[] = {
      {"the level cut short", "02GA003,2020-01-02T16:00:00-05:00,28", kNoData, true},
      {"cut with a carriage return", "02GA003,2020-01-02T16:00:00-05:00,28\r", kNoData, true},
      {"cut after eight commas", "02GA003,2020-01-02T16:00:00-05:00,289.27,,,1,,,", kNoData, true},
      {"a short line with its line end", "02GA003,2020-01-02T16:00:00-05:00,28\n", 28.0f, false},
      {"a short line with CRLF", "02GA003,2020-01-02T16:00:00-05:00,28\r\n", 28.0f, false},
      {"a whole last line without line end", "02GA003,2020-01-02T16:00:00-05:00,289.27,,,1,,,,",
       289.27f, false},
      {"a short line, then a blank last line", "02GA003,2020-01-02T16:00:00-05:00,28\n   ", 28.0f,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Intake in;
    read_one_file(in, kHeading + good + "\n" + c.after);
    EXPECT_EQ(level_at(in, 9), 289.27f);
    EXPECT_EQ(level_at(in, 16), c.level_at_16);
    EXPECT_EQ(in.seen.counts.cut, c.cut);
    if (c.cut) {
      ASSERT_EQ(in.seen.passed.size(), 1u);
      EXPECT_EQ(in.seen.passed[0], std::make_pair(3L, LineFault::cut_line));
    } else {
      EXPECT_TRUE(in.seen.passed.empty());
    }
  }
}

// A file of one line cut in its station: nothing read, the line listed.
TEST(CsvIntake, AFileCutInItsFirstLine) {
  Intake in;
  read_one_file(in, kHeading + "02GA0");
  EXPECT_TRUE(in.seen.counts.cut);
  EXPECT_EQ(in.seen.counts.readings, 0);
  EXPECT_EQ(in.seen.passed, (std::vector<std::pair<long, LineFault>>{{2L, LineFault::cut_line}}));
}

// A line of a filled hour is only looked at, which must tell, count and
// fill exactly what reading it in full does: every line below comes twice
// (the second finds its hour filled), around every edge of the look.
TEST(CsvIntake, LookingAtALineAgreesWithReadingItInFull) {
  const std::string date = "02GA003,2020-01-02T10:05:00-05:00,";
  const std::string lines[] = {
      date + "10.5,,,1,,,,",
      date + "10.5,,,1,,,,\r",
      date + "10.5",
      date + "10.5\r",
      date + "10.5\r\r",
      date + ",,,1,,,,",
      date,
      date + "-3.25,,,1,,,,",
      date + "-,,,1,,,,",
      date + ".,,,1,,,,",
      date + "-.5,,,1,,,,",
      date + "5.,,,1,,,,",
      date + "1.2.3,,,1,,,,",
      date + "1e5,,,1,,,,",
      date + "+1,,,1,,,,",
      date + "1-2,,,1,,,,",
      date + "10.5 ,,,1,,,,",
      date + "10\r5,,,1,,,,",
      date + "-999,,,1,,,,",
      date + "-999.0",
      date + std::string(38, '7') + ",,,1,,,,",
      date + std::string(39, '7') + ",,,1,,,,",
      date + "0." + std::string(40, '1') + ",,,1,,,,",
      "02GA003,2020-01-02T24:05:00-05:00,1,,,1,,,,",
      "02GA003,2020-13-02T10:05:00-05:00,1,,,1,,,,",
      "02GA003,2020-02-30T10:05:00-05:00,1,,,1,,,,",
      "02GA003,2020-02-29T10:05:00-05:00,2.5,,,1,,,,",
      "02GA003,2020-00-29T10:05:00-05:00,2.5,,,1,,,,",
      "02GA003,2020-01-00T10:05:00-05:00,2.5,,,1,,,,",
      "02GA003,2020/01/02T10:05:00-05:00,1,,,1,,,,",
      "02GA003,2020-01-02 10:05:00-05:00,1,,,1,,,,",
      "02GA003,2020-01-02T10:05:00+05:00,1,,,1,,,,",
      "02ga003,2020-01-02T11:05:00-05:00,11.5,,,1,,,,",
      "02GA003 ,2020-01-02T12:05:00-05:00,12.5,,,1,,,,",
      "'02GA003',2020-01-02T13:05:00-05:00,13.5,,,1,,,,",
      "02GA0033,2020-01-02T14:05:00-05:00,14.5,,,1,,,,",
      "02GA00,2020-01-02T14:05:00-05:00,14.5,,,1,,,,",
      "02GA003X2020-01-02T10:05:00-05:00,10.5,,,1,,,,",
      ",2020-01-02T15:05:00-05:00,15.5,,,1,,,,",
      "02AB006,2020-01-02T16:05:00-05:00,16.5,,,1,,,,",
      "02GA003,2020-01-01T00:30:00-05:00,1,,,1,,,,",
      "02GA003,2020-01-01T01:30:00-05:00,1,,,1,,,,",
      "02GA003,2019-12-31T23:30:00-05:00,1,,,1,,,,",
      "02GA003,2020-12-31T23:30:00-05:00,3,,,1,,,,",
      "02GA003,2021-01-01T00:30:00-05:00,4,,,1,,,,",
      "02GA003,2021-01-01T01:30:00-05:00,5,,,1,,,,",
      "02GA003,2021-01-02T00:30:00-05:00,6,,,1,,,,",
      "02GA003,2022-01-01T00:30:00-05:00,7,,,1,,,,",
      "02GA003,2020-03-01T00:00:00-05:00,8,,,1,,,,",
      "",
      "   ",
      "garbage",
  };
  const auto at = [](const char* day, int hour) {
    char text[128];
    std::snprintf(text, sizeof text, "02GA003,2020-%sT%02d:20:00-05:00,%d.25,,,1,,,,\n", day, hour,
                  hour);
    return std::string(text);
  };
  std::string file = testing::kProviderHeading;
  // Filled first: the days after a day's hour 24 and after 30 February.
  for (int h = 0; h < 24; ++h) file += at("01-03", h) + at("03-01", h);
  for (const std::string& l : lines) file += l + "\n" + l + "\n";
  // Hours next to filled ones, forward and backward, across midnight.
  for (int h : {22, 23, 0, 1}) file += at(h > 1 ? "04-10" : "04-11", h);
  for (int h : {1, 0, 23, 22}) file += at(h > 1 ? "04-12" : "04-13", h);
  file += lines[0] + "\n";  // a date of the run's year after those of the next
  for (const std::string& last :
       {std::string(), date + "10", date + "10.5,,,1", date + "10.5,,,1,,,,", date + "10.5",
        std::string("02GA003,2020-01-02T10:05:00-05:0")}) {
    SCOPED_TRACE(last);
    const std::string looked = testing::read_file_alone(file + last, true);
    EXPECT_EQ(looked, testing::read_file_alone(file + last, false));
    EXPECT_NE(looked.find("counts "), std::string::npos);
  }
}

}  // namespace
}  // namespace quellix
