// One data line of the provider's daily hydrometric CSV files: the reading it
// holds or why it is passed over. Pure: no I/O, no run state, never throws.
#pragma once

#include <string>
#include <string_view>

#include "common/tb0_state.hpp"

namespace quellix {

// One data line as read: the reading's date and clock hour, and its level.
struct CsvReading {
  int year = 0, month = 0, day = 0, hour = 0;
  int minute = 0;         // as written; only the run summary shows it
  float level = kNoData;  // -999.0 when the level column is empty
  // The level's text still to convert (fast path), else empty. It points into
  // the line that was read: valid only while that line's bytes are.
  std::string_view pending;
};

// Why a data line was passed over; `none` for a reading.
enum class LineFault {
  none,
  few_items,    // fewer than ten items
  not_integer,  // text where a whole number is expected (date, time or offset)
  not_number,   // text where the level is expected
  bad_month,
  bad_day,
  bad_hour,
};

const char* describe(LineFault fault) noexcept;

// Reads one data line (without its line end) into `out`.
//
// The line is read as the provider writes it: station, date-time, level. Its
// "-", ":" and "T" are blanked so that the date-time splits into year, month,
// day, hour, minute, second and the offset's hours and minutes; the first item
// (the station, which may hold a T) and a "-" that begins an item (a negative
// level) are left as they are. The first ten items are needed; later items are
// never used. `scratch` is a reused buffer. Never reads outside `line`.
//
// When the line has the provider's usual layout the level may be left as text
// in `out.pending`, already checked, so that a reading of an hour that is
// already filled costs no conversion; `level_of` converts it. `shortcut` false
// forces the general reading (tests compare the two).
LineFault read_csv_line(std::string_view line, std::string& scratch, CsvReading& out,
                        bool shortcut = true) noexcept;

// The level of a reading, converting `pending` when needed.
float level_of(const CsvReading& reading) noexcept;

// True when the line holds only blanks and tabs (it holds no reading to lose).
bool all_blank(std::string_view line) noexcept;

// True when `line` (a file's first line, without its line end) is the
// provider's heading: an optional UTF-8 byte-order mark, then "ID," or " ID,",
// and "Date" further on. An HTML page or an error text saved by a failed
// download is not.
bool is_provider_heading(std::string_view line) noexcept;

}  // namespace quellix
