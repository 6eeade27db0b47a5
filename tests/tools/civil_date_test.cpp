// The tools' calendar: day numbers, leap years and YYYY-MM-DD dates.
#include "civil_date.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

// A date and its day number, counted from 1970-01-01 as day 0 and negative before it.
struct Known {
  std::int64_t year;
  int month, day;
  std::int64_t days;
};

TEST(CivilDate, KnownDayNumbers) {
  // Each row is checked in both directions. 29 February and 1 March 2000 must be neighbours, 11016
  // and 11017, and the rows of years 1 and 9999 cover dates far from day 0.
  const Known cases[] = {
      {1970, 1, 1, 0},        {1969, 12, 31, -1},   {2000, 2, 29, 11016},
      {2000, 3, 1, 11017},    {2020, 2, 29, 18321}, {2100, 3, 1, 47541},
      {1600, 2, 29, -135081}, {1, 1, 1, -719162},   {9999, 12, 31, 2932896},
  };
  for (const Known& k : cases) {
    SCOPED_TRACE(testing::Message() << k.year << "-" << k.month << "-" << k.day);
    EXPECT_EQ(civil::days_from_civil(k.year, k.month, k.day), k.days);
    const civil::Date c = civil::civil_from_days(k.days);
    EXPECT_EQ(c.year, k.year);
    EXPECT_EQ(c.month, k.month);
    EXPECT_EQ(c.day, k.day);
  }
}

// Day after day across century years with and without 29 February, the
// conversion back gives the next date of the calendar.
TEST(CivilDate, ConsecutiveDaysAcrossCenturies) {
  // Each start covers three years, so 1599 takes in the leap year 1600 and 1899 the common year
  // 1900.
  for (const std::int64_t year : {1599, 1899, 1969, 1999, 2099}) {
    SCOPED_TRACE(year);
    // Only this first number comes from the function under test; from here z is counted up by one
    // a day.
    std::int64_t z = civil::days_from_civil(year, 1, 1);
    for (std::int64_t y = year; y < year + 3; ++y) {
      for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= civil::days_in_month(y, m); ++d, ++z) {
          // Stops at the first wrong day, since one slip would make all later days fail too.
          ASSERT_EQ(civil::days_from_civil(y, m, d), z) << y << "-" << m << "-" << d;
          const civil::Date c = civil::civil_from_days(z);
          ASSERT_TRUE(c.year == y && c.month == m && c.day == d) << z;
        }
      }
    }
  }
}

TEST(CivilDate, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(civil::is_leap_year(2000));
  EXPECT_TRUE(civil::is_leap_year(2024));
  EXPECT_FALSE(civil::is_leap_year(1900));
  EXPECT_FALSE(civil::is_leap_year(2100));
  EXPECT_FALSE(civil::is_leap_year(2023));
  EXPECT_EQ(civil::days_in_month(2024, 2), 29);
  EXPECT_EQ(civil::days_in_month(2100, 2), 28);
  EXPECT_EQ(civil::days_in_month(2023, 4), 30);
  EXPECT_EQ(civil::days_in_month(2023, 12), 31);
}

// Plain C++ division cuts toward zero: -1 / 1440 gives 0, where floor_div must give -1.
TEST(CivilDate, FloorDivRoundsDown) {
  EXPECT_EQ(civil::floor_div(7, 2), 3);
  EXPECT_EQ(civil::floor_div(-7, 2), -4);
  EXPECT_EQ(civil::floor_div(-8, 2), -4);
  EXPECT_EQ(civil::floor_div(-1, 1440), -1);
  EXPECT_EQ(civil::floor_div(0, 1440), 0);
  EXPECT_EQ(civil::floor_div(7, -2), -4);
}

TEST(CivilDate, ParseDate) {
  EXPECT_EQ(civil::parse_date("1970-01-01"), 0);
  EXPECT_EQ(civil::parse_date("2024-02-29"), civil::days_from_civil(2024, 2, 29));
  EXPECT_EQ(civil::parse_date("2023-12-31"), civil::days_from_civil(2023, 12, 31));
  // The first entries have the right form but name no real day. Others break the form, some at the
  // full ten characters, such as a sign in place of a digit.
  for (const std::string_view bad :
       {"2023-02-29", "2100-02-29", "2023-04-31", "2023-13-01", "2023-00-10", "2023-01-00",
        "2023-1-10", "2023/01/10", "2023-01-10T", "23-01-10", "", "+023-01-10", "2023-+1-10",
        "2023-01-1x"}) {
    EXPECT_FALSE(civil::parse_date(bad)) << '"' << bad << '"';
  }
}

}  // namespace
