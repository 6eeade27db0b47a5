// One data line of the provider's daily hydrometric CSV files: the reading it
// holds or why it is passed over. Pure: no I/O, no run state, never throws.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/tb0_layout.hpp"
#include "common/tb0_state.hpp"

namespace quellix {

// The layout the level products write a level in (the dated product and
// level\glb_lvl.tb0): a level this field cannot hold would reach the model
// as asterisks, so its line is passed over.
inline constexpr tb0::Format kLevelFormat = tb0::f11_3;

// One data line as read: the reading's date and clock hour, and its level.
struct CsvReading {
  int year = 0, month = 0, day = 0, hour = 0;
  int minute = 0;              // as written; only the run summary shows it
  int offset_minutes = 0;      // the date-time's offset from UTC (-300 for -05:00), unless `zone`
  const char* zone = nullptr;  // the offset's "hh:mm" still as text (fast path), else null
  float level = kNoData;       // -999.0 when the level column is empty
  // The level's text still to convert (fast path), else empty. `pending`,
  // `zone` and `station` are borrowed: they point into the line that was read
  // or into the reader's scratch buffer, valid only until the next line is
  // read. What keeps a reading longer copies them (FileEvents, intake_feed.hpp).
  std::string_view pending;
  std::string_view station;  // the first item as read (empty when it is empty)
};

// Why a data line was passed over; `none` for a reading.
enum class LineFault {
  none,
  few_items,    // fewer than ten items
  not_integer,  // text where a whole number is expected (date, time or offset)
  not_number,   // text where the level is expected
  too_wide,     // a level the products' field cannot hold (kLevelFormat)
  bad_month,
  bad_day,
  bad_hour,
  other_station,  // the first item names another station than the file's
  cut_line,       // the file's last line, without its line end and short of columns
  no_offset,      // a whole date-time without its offset from UTC (no zone is known)
  utc_offset,     // a date-time in UTC (Z, +00:00): the provider writes standard time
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
// `out.station`, `out.pending` and `out.zone` look into `line` or `scratch`:
// they hold until the next call. The offset's sign is lost with its "-" (as
// Quellix reads it), so the offset is taken as west of Greenwich, where
// every station of the provider lies; `offset_of` gives it.
//
// When the line has the provider's usual layout (usual_line.hpp) the level
// may be left as text in `out.pending`, already checked, so that a reading of an hour that is
// already filled costs no conversion; `level_of` converts it. `shortcut` false
// forces the general reading (tests compare the two).
LineFault read_csv_line(std::string_view line, std::string& scratch, CsvReading& out,
                        bool shortcut = true) noexcept;

// The level of a reading, converting `pending` when needed.
float level_of(const CsvReading& reading) noexcept;

// The offset of a reading's date-time from UTC in minutes (-300 for -05:00),
// converting `zone` when needed.
inline int offset_of(const CsvReading& reading) noexcept {
  if (reading.zone == nullptr) return reading.offset_minutes;
  const char* z = reading.zone;
  return -(((z[0] - '0') * 10 + (z[1] - '0')) * 60 + (z[3] - '0') * 10 + (z[4] - '0'));
}

// True when the line holds only blanks and tabs (it holds no reading to lose).
bool all_blank(std::string_view line) noexcept;

bool same_station_slow(std::string_view item, std::string_view station) noexcept;

// True when a line's first item (`item`, as read) names the station `station`
// (its number as the station list gives it): compared without case and
// without trailing blanks. Allocates nothing. Every line of a file asks, so
// the usual case, the number exactly as the list writes it (4 to 8
// characters), is two compares of 4 bytes.
inline bool same_station(std::string_view item, std::string_view station) noexcept {
  const std::size_t n = item.size();
  if (n == station.size() && n >= 4 && n <= 8) {
    std::uint32_t a, b, c, d;
    std::memcpy(&a, item.data(), 4);
    std::memcpy(&b, station.data(), 4);
    std::memcpy(&c, item.data() + n - 4, 4);
    std::memcpy(&d, station.data() + n - 4, 4);
    if (a == b && c == d) return true;
  }
  return same_station_slow(item, station);
}

// True when `line`, a file's last line that has no line end, was cut: it is
// not blank and holds fewer than the provider's ten columns (nine commas). A
// line that has its line end is never cut, however short.
bool is_cut_line(std::string_view line) noexcept;

// True when `line` (a file's first line, without its line end) is the
// provider's heading: an optional UTF-8 byte-order mark, then "ID," or " ID,",
// and "Date" further on. An HTML page or an error text saved by a failed
// download is not.
bool is_provider_heading(std::string_view line) noexcept;

}  // namespace quellix
