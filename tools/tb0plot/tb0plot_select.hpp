// tb0plot's selection: which columns and which rows of a tb0 table are drawn.
//
// Times are whole minutes since 1970-01-01 0:00 in Universal Time, the time
// the level products are written in: row r of a table is at its :StartDate
// plus r times :deltaT hours. Nothing here prints; a selection that cannot
// be made gives false and one line saying why, for the caller to report as
// a usage error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tb0_reader.hpp"

namespace tb0plot {

// A moment given on the command line: YYYY-MM-DD or YYYY-MM-DDTHH:MM.
struct Moment {
  std::int64_t minutes = 0;  // since 1970-01-01 0:00
  bool date_only = false;    // no time given: the day as a whole
};

// The moment of `text`, or nothing when it is not a valid date (and time).
std::optional<Moment> parse_moment(std::string_view text);

// The time window asked for: the last `days` days with data, or the rows from
// `from` to `to` (either end may be open). Nothing set: every row.
struct Window {
  std::optional<int> days;
  std::optional<Moment> from, to;
};

// Rows [begin, end) of a table.
struct Rows {
  std::size_t begin = 0, end = 0;
};

// Whether `v` is a value rather than the no-data value (-999 when the header
// does not say) or a value that cannot be drawn.
bool holds_value(const quellix::Tb0Table& table, float v);

// The minute of row 0. REQUIRES: table.start_date.
std::int64_t first_row_minute(const quellix::Tb0Table& table);

// "YYYY-MM-DD HH:MM" of a minute.
std::string minute_text(std::int64_t minutes);

// The columns named in `wanted` (a name, else a number from 1), in that
// order; all columns when `wanted` is empty.
bool select_columns(const quellix::Tb0Table& table, const std::vector<std::string>& wanted,
                    const std::string& source, std::vector<std::size_t>& columns,
                    std::string& error);

// The rows of `window`. With `days`, the window ends at the last row where
// one of `columns` holds a value (not the no-data value) and starts `days`
// times 24 hours before that row, both ends included. `from` includes its
// minute; `to` includes its minute, or its whole day when only a date is
// given. A window without rows is an error; with no window every row is
// selected, even none. REQUIRES: table.start_date, a :deltaT of 1 or more.
bool select_rows(const quellix::Tb0Table& table, const std::vector<std::size_t>& columns,
                 const Window& window, const std::string& source, Rows& rows, std::string& error);

}  // namespace tb0plot
