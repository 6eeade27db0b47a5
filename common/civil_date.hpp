// civil_date: the proleptic Gregorian calendar as day numbers, the one civil
// calendar of every program of the toolset: the run's instants (common/calendar.hpp
// builds `utc_minutes` on it), wscfetch's HTTP dates, the chart's and the page's
// dates, tb0plot's and wscgen's.
//
// Day 0 is 1970-01-01; days before it are negative. The conversions are exact
// for every date whose year fits an int, and `civil_from_days` undoes
// `days_from_civil` for every valid date. The leap rule is the full Gregorian
// one (2100 is not a leap year), as the provider's timestamps count. The run's
// rows follow another rule, every fourth year a leap year: that one is
// `is_leap_year_every_fourth` in common/calendar.hpp, not this file's.
//
// Header only, standard library only: wscgen builds without the rest of the
// repository (cmake -S tools), with the repository's root on its include path.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace quellix::civil {

struct Date {
  std::int64_t year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

// The quotient rounded toward minus infinity (b > 0 or b < 0, not 0).
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The Gregorian rule: every fourth year, but not the centuries, except every fourth century.
constexpr bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// REQUIRES: 1 <= m <= 12.
constexpr int days_in_month(std::int64_t y, int m) {
  if (m == 2) return is_leap_year(y) ? 29 : 28;
  return m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31;
}

// Days from 1970-01-01 to y-m-d. REQUIRES: 1 <= m <= 12. A day outside the
// month counts on from its first (0 is the day before it), as the arithmetic
// is signed throughout.
constexpr std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date of day number z.
constexpr Date civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const auto d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// The day number of "YYYY-MM-DD" (exactly ten characters, four-digit year),
// or nothing when the text is not such a date or names no real day.
inline std::optional<std::int64_t> parse_date(std::string_view v) {
  if (v.size() != 10 || v[4] != '-' || v[7] != '-') return std::nullopt;
  const auto part = [&](std::size_t at, std::size_t n, int& x) {
    const auto r = std::from_chars(v.data() + at, v.data() + at + n, x);
    return r.ec == std::errc{} && r.ptr == v.data() + at + n;
  };
  int y = 0, m = 0, d = 0;
  if (!part(0, 4, y) || !part(5, 2, m) || !part(8, 2, d) || m < 1 || m > 12 || d < 1 ||
      d > days_in_month(y, m)) {
    return std::nullopt;
  }
  return days_from_civil(y, m, d);
}

}  // namespace quellix::civil
