#include "common/calendar.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace quellix {
namespace {

TEST(JulianDay, LeapRuleHasNoCenturyException) {
  struct Case {
    int y, m, d, want;
  };
  const Case cases[] = {
      {2020, 3, 15, 75}, {2020, 12, 31, 366}, {2020, 3, 1, 61},    {2100, 3, 1, 61},
      {2021, 3, 1, 60},  {2021, 1, 1, 1},     {2020, 2, 29, 60},   {2021, 12, 31, 365},
      {2020, 1, 0, 1},   // a day before the month's first still counts as day 1
      {2021, 13, 5, 5},  // months 13 to 24 continue into the next year
      {1900, 3, 1, 61},  {1900, 12, 31, 366}, {2100, 12, 31, 366}, {2000, 12, 31, 366},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(julian_day(c.y, c.m, c.d), c.want) << c.y << "-" << c.m << "-" << c.d;
  }
}

// The run's rule and the civil one part only on the centuries not divisible by 400.
TEST(LeapYears, TheRunsRuleAndTheCivilOne) {
  struct Case {
    int year;
    bool every_fourth, civil;
  };
  const Case cases[] = {
      {1900, true, false}, {2100, true, false}, {2200, true, false},  {2000, true, true},
      {2400, true, true},  {2024, true, true},  {2023, false, false}, {2101, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_leap_year_every_fourth(c.year), c.every_fourth) << c.year;
    EXPECT_EQ(civil::is_leap_year(c.year), c.civil) << c.year;
    EXPECT_EQ(days_in_month_every_fourth(c.year, 2), c.every_fourth ? 29 : 28) << c.year;
    EXPECT_EQ(civil::days_in_month(c.year, 2), c.civil ? 29 : 28) << c.year;
    EXPECT_EQ(julian_day(c.year, 12, 31), c.every_fourth ? 366 : 365) << c.year;
  }
  for (const int m : {1, 3, 4, 12}) {
    EXPECT_EQ(days_in_month_every_fourth(2100, m), civil::days_in_month(2100, m)) << m;
  }
}

TEST(DateTime, FormatsTheClock) {
  std::string today_yyyymmdd;
  date_time([] { return LocalTime{2020, 3, 5, 7, 8, 9, 12}; }, today_yyyymmdd);
  EXPECT_EQ(today_yyyymmdd, "20200305");
}

// Instants use the civil calendar: 2100 is no leap year there.
TEST(UtcMinutes, CivilDaysAndTheOffset) {
  struct Case {
    int y, m, d;
    long long want;
  };
  const Case cases[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},  {2000, 2, 29, 11016},  {2000, 3, 1, 11017},
      {2026, 12, 13, 20800}, {2100, 3, 1, 47541}, {2100, 2, 28, 47540},  {1900, 3, 1, -25508},
      {1999, 12, 31, 10956}, {2000, 1, 1, 10957}, {2099, 12, 31, 47481}, {2100, 12, 31, 47846},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utc_minutes(c.y, c.m, c.d, 0, 0, 0), c.want * 1440)
        << c.y << "-" << c.m << "-" << c.d;
    // And back: the civil date of the day count.
    const civil::Date back = civil::civil_from_days(c.want);
    EXPECT_TRUE(back.year == c.y && back.month == c.m && back.day == c.d) << c.want;
  }
  // 14:05 at -05:00 is 19:05 UTC.
  EXPECT_EQ(utc_minutes(2026, 12, 13, 14, 5, -300), 20800 * 1440 + 19 * 60 + 5);
  LocalTime t{2026, 12, 13, 14, 5, 0, 0};
  t.utc_offset_minutes = -300;
  EXPECT_EQ(utc_minutes(t), 20800 * 1440 + 19 * 60 + 5);
}

// The system clock's local time and offset give back the instant it was read.
TEST(UtcMinutes, TheSystemClockKnowsItsOffset) {
  const long long before = static_cast<long long>(std::time(nullptr)) / 60;
  const long long read = utc_minutes(system_local_time());
  const long long after = static_cast<long long>(std::time(nullptr)) / 60;
  EXPECT_GE(read, before);
  EXPECT_LE(read, after);
}

}  // namespace
}  // namespace quellix
