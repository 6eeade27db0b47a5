// The civil calendar: day numbers, leap years and YYYY-MM-DD dates.
#include "common/civil_date.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace quellix::civil {
namespace {

struct Known {
  std::int64_t year;
  int month, day;
  std::int64_t days;
};

TEST(CivilDate, KnownDayNumbers) {
  const Known cases[] = {
      {1970, 1, 1, 0},
      {1969, 12, 31, -1},
      {2000, 2, 29, 11016},
      {2000, 3, 1, 11017},
      {2020, 2, 29, 18321},
      {2100, 3, 1, 47541},
      {1600, 2, 29, -135081},
      {1, 1, 1, -719162},
      {9999, 12, 31, 2932896},
      // Year ends, and the century years where 28 February is followed by 1 March.
      {1899, 12, 31, -25568},
      {1900, 1, 1, -25567},
      {1900, 2, 28, -25509},
      {1900, 3, 1, -25508},
      {1999, 12, 31, 10956},
      {2000, 1, 1, 10957},
      {2000, 12, 31, 11322},
      {2099, 12, 31, 47481},
      {2100, 1, 1, 47482},
      {2100, 2, 28, 47540},
      {2100, 12, 31, 47846},
      {2400, 2, 29, 157113},
  };
  for (const Known& k : cases) {
    SCOPED_TRACE(testing::Message() << k.year << "-" << k.month << "-" << k.day);
    EXPECT_EQ(days_from_civil(k.year, k.month, k.day), k.days);
    const Date c = civil_from_days(k.days);
    EXPECT_EQ(c.year, k.year);
    EXPECT_EQ(c.month, k.month);
    EXPECT_EQ(c.day, k.day);
  }
}

// Day after day across century years with and without 29 February, the
// conversion back gives the next date of the calendar.
TEST(CivilDate, ConsecutiveDaysAcrossCenturies) {
  for (const std::int64_t year : {1599, 1899, 1969, 1999, 2099}) {
    SCOPED_TRACE(year);
    std::int64_t z = days_from_civil(year, 1, 1);
    for (std::int64_t y = year; y < year + 3; ++y) {
      for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= days_in_month(y, m); ++d, ++z) {
          ASSERT_EQ(days_from_civil(y, m, d), z) << y << "-" << m << "-" << d;
          const Date c = civil_from_days(z);
          ASSERT_TRUE(c.year == y && c.month == m && c.day == d) << z;
        }
      }
    }
  }
}

TEST(CivilDate, LeapYearsAndMonthLengths) {
  struct Case {
    std::int64_t year;
    bool leap;
  };
  // The centuries are leap years only every fourth one.
  const Case years[] = {{2000, true},  {2024, true},  {2023, false}, {1900, false},
                        {2100, false}, {2200, false}, {2400, true},  {1600, true}};
  for (const Case& c : years) {
    EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
    EXPECT_EQ(days_in_month(c.year, 2), c.leap ? 29 : 28) << c.year;
  }
  EXPECT_EQ(days_in_month(2023, 4), 30);
  EXPECT_EQ(days_in_month(2023, 12), 31);
  EXPECT_EQ(days_in_month(2023, 1), 31);
}

// A day outside its month counts on from the month's first: the run checks
// dates by its own leap rule, so 29 February 2100 reaches the civil count.
TEST(CivilDate, DaysOutsideTheMonthCountOn) {
  struct Case {
    std::int64_t year;
    int month, day;
    std::int64_t year2;
    int month2, day2;
  };
  const Case cases[] = {
      {2100, 2, 29, 2100, 3, 1}, {1900, 2, 29, 1900, 3, 1},  {2000, 3, 0, 2000, 2, 29},
      {2001, 3, 0, 2001, 2, 28}, {1970, 1, 0, 1969, 12, 31}, {2023, 4, 31, 2023, 5, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), days_from_civil(c.year2, c.month2, c.day2))
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(CivilDate, FloorDivRoundsDown) {
  EXPECT_EQ(floor_div(7, 2), 3);
  EXPECT_EQ(floor_div(-7, 2), -4);
  EXPECT_EQ(floor_div(-8, 2), -4);
  EXPECT_EQ(floor_div(-1, 1440), -1);
  EXPECT_EQ(floor_div(0, 1440), 0);
  EXPECT_EQ(floor_div(7, -2), -4);
}

TEST(CivilDate, ParseDate) {
  EXPECT_EQ(parse_date("1970-01-01"), 0);
  EXPECT_EQ(parse_date("2024-02-29"), days_from_civil(2024, 2, 29));
  EXPECT_EQ(parse_date("2023-12-31"), days_from_civil(2023, 12, 31));
  for (const std::string_view bad :
       {"2023-02-29", "2100-02-29", "2023-04-31", "2023-13-01", "2023-00-10", "2023-01-00",
        "2023-1-10", "2023/01/10", "2023-01-10T", "23-01-10", "", "+023-01-10", "2023-+1-10",
        "2023-01-1x"}) {
    EXPECT_FALSE(parse_date(bad)) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace quellix::civil
