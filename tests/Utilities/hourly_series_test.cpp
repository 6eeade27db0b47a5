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

}  // namespace
}  // namespace quellix
