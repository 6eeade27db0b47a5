// What the run summary's files share: the parts of a provider's dates and
// the summary's bound of a station not reporting. For the summary's own
// files only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/calendar.hpp"
#include "common/civil_date.hpp"

namespace quellix::summary_detail {

// A station's latest reading is old when it lies more than this many minutes
// before the run's clock or the run's newest reading.
inline constexpr long long kNotReporting = 24 * 60;

// Reads `n` digits at `at`; false when they are not all there.
inline bool digits(std::string_view text, std::size_t at, std::size_t n, int& value) {
  if (at + n > text.size()) return false;
  value = 0;
  for (std::size_t k = at; k < at + n; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    value = value * 10 + (text[k] - '0');
  }
  return true;
}

// Hours from 00:00 on 1 January of `year_run` to `year`-`month`-`day` `hour`:00,
// counted as the series counts its rows.
inline int hour_in_run_year(int year_run, int year, int month, int day, int hour) {
  if (year == year_run) return (julian_day(year, month, day) - 1) * 24 + hour;
  const long long days =
      civil::days_from_civil(year, month, day) - civil::days_from_civil(year_run, 1, 1);
  return static_cast<int>(std::clamp(days * 24 + hour, -(1LL << 30), 1LL << 30));
}

}  // namespace quellix::summary_detail
