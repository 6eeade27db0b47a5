// tb0plot's selection of columns and rows.
#include "tb0plot/tb0plot_select.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/civil_date.hpp"

namespace tb0plot {
namespace {

// The quotient rounded up. REQUIRES: b > 0.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -quellix::civil::floor_div(-a, b); }

// The number of rows from row 0 whose minute is below `limit`.
std::size_t rows_before(std::int64_t limit, std::int64_t first, std::int64_t step,
                        std::size_t num_rows) {
  // Past this test the difference is positive, so the count cast to an unsigned type below can't
  // be negative.
  if (limit <= first) return 0;
  // Rounding up counts a row that starts before the limit and leaves out one exactly on it: with a
  // step of 60, a limit 90 minutes after the first row gives 2, and so does 120.
  const std::int64_t n = ceil_div(limit - first, step);
  return static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(num_rows)));
}

// Both characters must be digits of the number: "5:" stops short of the end pointer, and "-5"
// falls below lo. The caller checks first that the text reaches at + 2.
bool two_digits(std::string_view v, std::size_t at, int lo, int hi, int& x) {
  const auto r = std::from_chars(v.data() + at, v.data() + at + 2, x);
  return r.ec == std::errc{} && r.ptr == v.data() + at + 2 && x >= lo && x <= hi;
}

}  // namespace

std::optional<Moment> parse_moment(std::string_view text) {
  const std::optional<std::int64_t> day = quellix::civil::parse_date(text.substr(0, 10));
  if (!day) return std::nullopt;
  if (text.size() == 10) return Moment{*day * 1440, true};
  int hour = 0, minute = 0;
  // The length is tested first, so the fixed positions read after it exist. "1970-01-02T03:04"
  // gives 1440 + 180 + 4 = 1624.
  if (text.size() != 16 || text[10] != 'T' || text[13] != ':' ||
      !two_digits(text, 11, 0, 23, hour) || !two_digits(text, 14, 0, 59, minute)) {
    return std::nullopt;
  }
  return Moment{*day * 1440 + hour * 60 + minute, false};
}

// NaN and infinities count as missing, whatever no-data value the header names.
bool holds_value(const quellix::Tb0Table& table, float v) {
  return std::isfinite(v) && v != table.no_data_value.value_or(-999.0f);
}

std::int64_t first_row_minute(const quellix::Tb0Table& table) {
  const quellix::Tb0StartDate& s = *table.start_date;
  return (quellix::civil::days_from_civil(s.year, s.month, s.day) * 24 + s.hour) * 60;
}

std::string minute_text(std::int64_t minutes) {
  // Rounding down keeps the minute of the day in 0 to 1439 before 1970 too: -1 becomes day -1 and
  // minute 1439, 23:59.
  const std::int64_t day = quellix::civil::floor_div(minutes, 1440);
  const quellix::civil::Date c = quellix::civil::civil_from_days(day);
  const auto in_day = static_cast<int>(minutes - day * 1440);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(c.year),
                c.month, c.day, in_day / 60, in_day % 60);
  return buf;
}

// Columns keep the order asked for, repeats included. After a failure, the ones found before the
// bad entry remain in the list.
bool select_columns(const quellix::Tb0Table& table, const std::vector<std::string>& wanted,
                    const std::string& source, std::vector<std::size_t>& columns,
                    std::string& error) {
  columns.clear();
  for (const std::string& want : wanted) {
    const auto& names = table.column_names;
    const auto it = std::find(names.begin(), names.end(), want);
    std::size_t index = static_cast<std::size_t>(it - names.begin());
    // A name wins over a number: "2" means a column called "2" if there is one, else the second
    // column. An empty entry parses as 0 and is refused.
    if (it == names.end()) {
      char* end = nullptr;
      const long n = std::strtol(want.c_str(), &end, 10);
      if (*end != '\0' || n < 1 || static_cast<std::size_t>(n) > table.num_columns) {
        error = "no column \"" + want + "\" in " + source;
        return false;
      }
      index = static_cast<std::size_t>(n - 1);
    }
    columns.push_back(index);
  }
  if (columns.empty()) {
    for (std::size_t c = 0; c < table.num_columns; ++c) columns.push_back(c);
  }
  return true;
}

bool select_rows(const quellix::Tb0Table& table, const std::vector<std::size_t>& columns,
                 const Window& window, const std::string& source, Rows& rows, std::string& error) {
  const std::size_t n = table.num_rows;
  rows = {0, n};
  if (!window.days && !window.from && !window.to) return true;
  const std::int64_t first = first_row_minute(table);
  const std::int64_t step = 60 * static_cast<std::int64_t>(*table.delta_t);

  if (window.days) {
    std::size_t last = n;
    // Searches from the newest row back. n can't be a row index, so it marks "none found"; the
    // break leaves only the inner loop, and the changed last ends the outer one.
    for (std::size_t r = n; r-- > 0 && last == n;) {
      for (const std::size_t c : columns) {
        if (holds_value(table, table.at(r, c))) {
          last = r;
          break;
        }
      }
    }
    if (last == n) {
      error = source + ": no row of the drawn columns holds a value, so it has no last days";
      return false;
    }
    // The span counts back from the last row with a value, not from the end of the file. With
    // hourly rows, last 100 and 2 days, start is 6000 - 2880 = 3120 minutes after the first row,
    // so rows 52 to 100 are kept, 49 in all. A start before the file gives row 0.
    const std::int64_t start = first + static_cast<std::int64_t>(last) * step -
                               static_cast<std::int64_t>(*window.days) * 1440;
    rows = {rows_before(start, first, step, n), last + 1};
    return true;
  }

  // The window as minutes [lo, hi): a date alone as `to` stands for its whole day.
  const bool from = window.from.has_value(), to = window.to.has_value();
  const std::int64_t lo = from ? window.from->minutes : 0;
  // A time adds one minute so that a row exactly at it is kept. The 0 of an absent bound is never
  // used as a limit.
  const std::int64_t hi = to ? window.to->minutes + (window.to->date_only ? 1440 : 1) : 0;
  rows.begin = from ? rows_before(lo, first, step, n) : 0;
  rows.end = to ? rows_before(hi, first, step, n) : n;
  // A from later than to also fails here, as begin is then not below end.
  if (rows.begin < rows.end) return true;

  // hi - 1 is the last minute inside the window, so a date alone is reported as 23:59 of that day.
  const std::string asked = from && to ? "from " + minute_text(lo) + " to " + minute_text(hi - 1)
                            : from     ? "from " + minute_text(lo) + " on"
                                       : "up to " + minute_text(hi - 1);
  const std::string held = n == 0
                               ? "the file has no rows"
                               : "its rows run from " + minute_text(first) + " to " +
                                     minute_text(first + static_cast<std::int64_t>(n - 1) * step);
  error = source + ": no rows " + asked + " (UTC); " + held;
  return false;
}

}  // namespace tb0plot
