#include "common/calendar.hpp"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(JulianDay, LeapRuleHasNoCenturyException) {
  struct Case {
    int y, m, d, want;
  };
  const Case cases[] = {
      {2020, 3, 15, 75}, {2020, 12, 31, 366}, {2020, 3, 1, 61},  {2100, 3, 1, 61},
      {2021, 3, 1, 60},  {2021, 1, 1, 1},     {2020, 2, 29, 60}, {2021, 12, 31, 365},
      {2020, 1, 0, 1},   // a day before the month's first still counts as day 1
      {2021, 13, 5, 5},  // months 13 to 24 continue into the next year
  };
  for (const auto& c : cases) {
    EXPECT_EQ(julian_day(c.y, c.m, c.d), c.want) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(DateTime, FormatsTheClock) {
  std::string cday;
  date_time([] { return LocalTime{2020, 3, 5, 7, 8, 9, 12}; }, cday);
  EXPECT_EQ(cday, "20200305");
}

}  // namespace
}  // namespace quellix
