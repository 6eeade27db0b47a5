// The run's calendar: the clock, and the day of the year by the run's own
// leap rule. The civil (Gregorian) calendar is common/civil_date.hpp.
//
// The clock is the one seam to the operating system's time: a run asks `date_time` (or a
// `Clock`) for the local date, so tests can fix "today".
#pragma once

#include <array>
#include <functional>
#include <string>

#include "common/civil_date.hpp"

namespace quellix {

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  // Minutes the local time is ahead of Universal Time (-300 in Ontario in
  // winter); 0 for a clock that keeps Universal Time.
  int utc_offset_minutes = 0;
};

using Clock = std::function<LocalTime()>;

// The system clock's local date and time.
LocalTime system_local_time();

// "YYYY-MM-DD hh:mm:ss (UTC+hh:mm)": the clock as a run's record and its page show it.
std::string clock_text(const LocalTime& t);

// Fills `today_yyyymmdd` with the local date as 8 digits (yyyymmdd).
void date_time(const Clock& clock, std::string& today_yyyymmdd);

// Day of the year on which each month begins in a year of 365 days, twice over
// so that months 13 to 24 continue into a following year.
inline constexpr std::array<int, 24> month_first_day = {1,   32,  60,  91,  121, 152, 182, 213,
                                                        244, 274, 305, 335, 1,   32,  60,  91,
                                                        121, 152, 182, 213, 244, 274, 305, 335};

// The run's leap rule: every year divisible by 4 is a leap year, with no
// century exception, so 1900 and 2100 are leap years here though not in the
// civil calendar (civil::is_leap_year). Quellix keeps it because its tables
// are laid out by it: a run year divisible by 4 has 8784 hourly rows and a
// 29 February, and a yearly record of such a year holds 8784 lines; the toolset
// counts 2100 as a leap year and every table follows that rule. From 1901 to
// 2099 the two rules agree.
constexpr bool is_leap_year_every_fourth(int year) noexcept { return year % 4 == 0; }

// Day of the year (1 = 1 January) of year/month/day by the run's leap rule; a
// result below 1 becomes 1. REQUIRES: 1 <= month <= 24.
constexpr int julian_day(int year, int month, int day) noexcept {
  int d = day + month_first_day[static_cast<std::size_t>(month - 1)] - 1;
  if (d <= 0) d = 1;
  if (is_leap_year_every_fourth(year) && month >= 3) d += 1;
  return d;
}

// Minutes from 1 January 1970 00:00 UTC to a local date and time whose offset
// from Universal Time is `offset_minutes` (local = UTC + offset). Instants
// count in the civil calendar, not by the run's leap rule.
// REQUIRES: 1 <= month <= 12.
constexpr long long utc_minutes(int year, int month, int day, int hour, int minute,
                                int offset_minutes) noexcept {
  return civil::days_from_civil(year, month, day) * 1440 + hour * 60 + minute - offset_minutes;
}

// The clock's time in minutes from 1 January 1970 00:00 UTC.
constexpr long long utc_minutes(const LocalTime& t) noexcept {
  return utc_minutes(t.year, t.month, t.day, t.hour, t.minute, t.utc_offset_minutes);
}

// Number of days in a month of a year, by the run's leap rule (29 February
// 2100 is a day here). REQUIRES: 1 <= month <= 12.
constexpr int days_in_month_every_fourth(int year, int month) noexcept {
  constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year_every_fourth(year) ? 29
                                                       : days[static_cast<std::size_t>(month - 1)];
}

}  // namespace quellix
