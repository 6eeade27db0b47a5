/*
 * Checks how the run's year and today's date decide the number of hourly rows to write, and what
 * the console says about it. Each case runs the calendar phase on a fresh state and compares the
 * day, the hours and the printed lines.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Utilities/phases.hpp"
#include "common/stop.hpp"

namespace quellix {
namespace {

struct Outcome {
  int today_day_of_year, hours_to_write;
  std::string console;
};

// The checks on the start date sit here so that they hold for each case: the rows begin on 1
// January of the run's year, whatever today is.
Outcome calendar(int year_run, const std::string& today_yyyymmdd) {
  RunState state;
  state.year_run = year_run;
  state.today_yyyymmdd = today_yyyymmdd;
  RunConsole console;
  run_calendar(state, console);
  EXPECT_EQ(state.start_year, year_run);  // the rows are the hours of the run's year
  EXPECT_EQ(state.start_month, 1);
  EXPECT_EQ(state.start_day, 1);
  EXPECT_EQ(state.start_day_of_year, 1);
  return {state.today_day_of_year, state.hours_to_write, console.str()};
}

const char* kNextYear =
    " Continuing into the next year no longer allowed\n"
    " Only one year will be processed\n"
    " Please set up new event files etc..\n";

// Hours are the full days before today: 15 March 2020 is day 75, so 74 * 24 = 1776. Once the run's
// year is over, the day stops at its length plus one: 367 after a leap year, giving 366 * 24 =
// 8784. The next-year message appears only when today falls in the year directly after.
TEST(RunCalendar, YearRule) {
  struct Case {
    const char* name;
    int year_run;
    std::string today_yyyymmdd;
    int jday, hours;
    bool next_year;
  };
  const Case cases[] = {
      {"inside the run year", 2020, "20200315", 75, 1776, false},
      {"on 1 January", 2020, "20200101", 1, 0, false},
      {"year after a leap year", 2020, "20210110", 367, 8784, true},
      {"year after a common year", 2019, "20200110", 366, 8760, true},
      {"two years after", 2019, "20210110", 366, 8760, false},
      {"two years after a leap year", 2016, "20260110", 367, 8784, false},
      {"run year in the future", 2030, "20200315", 75, 1776, false},
  };
  for (const auto& c : cases) {
    const Outcome o = calendar(c.year_run, c.today_yyyymmdd);
    EXPECT_EQ(o.today_day_of_year, c.jday) << c.name;
    EXPECT_EQ(o.hours_to_write, c.hours) << c.name;
    EXPECT_EQ(o.console.find(kNextYear) != std::string::npos, c.next_year) << c.name;
  }
}

// The printed julian_day stays within today's own year (10), while the state holds 367.
TEST(RunCalendar, ConsoleLines) {
  EXPECT_EQ(calendar(2020, "20210110").console,
            " day_now 10\n month_now 1\n year_now 2021\n julian_day 10\n" + std::string(kNextYear) +
                " OK = writing 8784 hours of data\n Starting on julian day 1\n\n");
  EXPECT_EQ(calendar(2020, "20200101").console,
            " day_now 1\n month_now 1\n year_now 2020\n julian_day 1\n"
            " OK = writing 0 hours of data\n Starting on julian day 1\n\n");
}

}  // namespace
}  // namespace quellix
