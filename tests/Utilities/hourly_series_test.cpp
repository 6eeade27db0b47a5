#include "Utilities/hourly_series.hpp"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(HourRow, PlacesByTheRealDateWithTheHourZeroRule) {
  struct Case {
    const char* name;
    int y, m, d, h, row;
  };
  const Case cases[] = {
      {"15 March 2020 14:05", 2020, 3, 15, 14, 1790},
      {"2 March 00:30 closes 1 March", 2020, 3, 2, 0, 1464},
      {"1 January 00:xx is dropped", 2020, 1, 1, 0, 0},
      {"1 January 01:00 is row 1", 2020, 1, 1, 1, 1},
      {"31 December 2020 23:10", 2020, 12, 31, 23, 8783},
      {"1 January next year 00:xx closes the year", 2021, 1, 1, 0, 8784},
      {"1 January next year 01:00 is dropped", 2021, 1, 1, 1, 0},
      {"5 January of the next year is dropped", 2021, 1, 5, 10, 0},
      {"31 December of the year before is dropped", 2019, 12, 31, 23, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(hour_row(2020, c.y, c.m, c.d, c.h), c.row) << c.name;
  EXPECT_EQ(hour_row(2021, 2022, 1, 1, 0), 8760);
  EXPECT_EQ(hour_row(2021, 2021, 12, 31, 23), 8759);
}

// The clock hours that the shift of 4 hours carries into a run's first rows:
// 31 December of the year before from 21:00, and 1 January 00:00 to 00:59.
TEST(EveRow, TheLastHoursBeforeRowOneAreTheProductsFirstRows) {
  struct Case {
    const char* name;
    int y, m, d, h, row;  // row 1: none of them
  };
  const Case cases[] = {
      {"31 December 21:xx", 2019, 12, 31, 21, -3},
      {"31 December 23:xx", 2019, 12, 31, 23, -1},
      {"1 January 00:xx", 2020, 1, 1, 0, 0},
      {"31 December 20:xx is before the first row", 2019, 12, 31, 20, 1},
      {"31 December 00:xx closes 30 December", 2019, 12, 31, 0, 1},
      {"1 January 01:xx is row 1 itself", 2020, 1, 1, 1, 1},
      {"31 December two years before", 2018, 12, 31, 23, 1},
      {"31 December of the run's year", 2020, 12, 31, 23, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(eve_row(2020, 4, c.y, c.m, c.d, c.h), c.row) << c.name;

  // Placed like any hour: the first reading with a level wins.
  RunState state;
  allocate_tables(state, 2);
  state.year_run = 2020;
  const auto at = [](int y, int m, int d, int h, int minute, std::string_view level) {
    CsvReading r;
    r.year = y;
    r.month = m;
    r.day = d;
    r.hour = h;
    r.minute = minute;
    r.pending = level;
    return r;
  };
  int row = 7;
  EXPECT_EQ(place_reading(state, 2, at(2019, 12, 31, 22, 0, ""), row), Placement::no_level);
  EXPECT_EQ(row, -2);
  EXPECT_EQ(place_reading(state, 2, at(2019, 12, 31, 22, 5, "12.5"), row), Placement::placed);
  EXPECT_EQ(place_reading(state, 2, at(2019, 12, 31, 22, 10, "13.5"), row), Placement::hour_taken);
  EXPECT_EQ(place_reading(state, 2, at(2020, 1, 1, 0, 30, "14.5"), row), Placement::placed);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(place_reading(state, 2, at(2019, 12, 31, 20, 0, "15.5"), row), Placement::outside_year);
  EXPECT_EQ(series_level(state, -2, 2), 12.5f);
  EXPECT_EQ(series_level(state, 0, 2), 14.5f);
  EXPECT_EQ(series_level(state, -1, 2), kNoData);
  EXPECT_EQ(series_level(state, -2, 1), kNoData);  // another station's cell
  EXPECT_EQ(series_level(state, -4, 2), kNoData);
}

TEST(Placement, AReadingWithoutALevelLeavesItsHourOpen) {
  // The provider's line with an empty level, or the no-data value, is no
  // reading of the hour: the next reading with a level, in the same file or a
  // later download, fills it; after that the first reading wins as always.
  RunState state;
  allocate_tables(state, 1);
  state.year_run = 2020;
  const auto at_10 = [](int minute, std::string_view level) {
    CsvReading r;
    r.year = 2020;
    r.month = 3;
    r.day = 15;
    r.hour = 10;
    r.minute = minute;
    r.pending = level;
    return r;
  };
  struct Step {
    CsvReading reading;
    Placement want;
    float value_after;
  };
  const Step steps[] = {
      {at_10(0, ""), Placement::no_level, kNoData},  // empty level
      {at_10(5, "-999.0"), Placement::no_level, kNoData},
      {at_10(10, "-999"), Placement::no_level, kNoData},
      {at_10(15, "175.5"), Placement::placed, 175.5f},
      {at_10(20, "176"), Placement::hour_taken, 175.5f},
      {at_10(25, ""), Placement::hour_taken, 175.5f},
  };
  const int row = hour_row(2020, 2020, 3, 15, 10);
  for (const auto& step : steps) {
    int placed_row = 0;
    EXPECT_EQ(place_reading(state, 1, step.reading, placed_row), step.want) << step.reading.minute;
    EXPECT_EQ(placed_row, row);
    EXPECT_EQ(series_level(state, row, 1), step.value_after) << step.reading.minute;
    EXPECT_EQ(state.data_flag.test(row, 1), step.value_after != kNoData);
  }
}

}  // namespace
}  // namespace quellix
