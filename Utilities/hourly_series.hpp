// The hour-by-station series: at most one level per station and clock hour,
// and `StationCells`, the one station's part of them that a thread reading
// that station's files may write.
#pragma once

#include <algorithm>
#include <string_view>

#include "Utilities/csv_line.hpp"
#include "Utilities/run_state.hpp"
#include "common/calendar.hpp"
#include "common/text.hpp"

namespace quellix {

// Sets the start values: no hour filled (and, when the matrices are not
// sparse, no-data in every hour of every station).
void init_hourly_series(RunState& state);

// Row of the hour that a reading of y-m-d at clock hour h (0..23) falls in,
// counted from 00:00 on 1 January of `year_run`; 0 when the reading is dropped.
//
// A reading taken from h:00 to h:59 belongs to the hour that ends at h+1:00,
// so an hour-0 reading closes the previous day (row 24 is 00:00 to 00:59 on
// 2 January). A reading of another year is dropped, except one from 00:00 to
// 00:59 on 1 January of the next year, which closes 31 December.
// REQUIRES: 1 <= m <= 12, 1 <= d <= days in that month, 0 <= h <= 23.
constexpr int hour_row(int year_run, int y, int m, int d, int h) noexcept {
  int day;
  if (y == year_run) {
    day = julian_day(y, m, d);
  } else if (y == year_run + 1 && m == 1 && d == 1 && h == 0) {
    day = (is_leap_year_every_fourth(year_run) ? 366 : 365) + 1;
  } else {
    return 0;
  }
  if (h == 0) {
    h = 24;
    day -= 1;
  }
  const int row = (day - 1) * 24 + h;
  return row >= 1 ? row : 0;
}

// Row (1 - shift .. 0) of the clock hours before row 1 that a reading of
// y-m-d at clock hour h falls in, for a run of `year_run` whose products are
// `shift` hours later than the readings: 00:00 to 00:59 on 1 January is row 0,
// 31 December of the year before at 23:xx row -1, and so on back to row
// 1 - shift. Their readings reach the products' first rows, which would
// otherwise hold no data while the year before's products end 4 hours short
// of its last clock hour. 1 for any other reading (no such row).
// REQUIRES: as hour_row.
constexpr int eve_row(int year_run, int shift, int y, int m, int d, int h) noexcept {
  int row;
  if (y == year_run && m == 1 && d == 1 && h == 0) {
    row = 0;
  } else if (y == year_run - 1 && m == 12 && d == 31 && h >= 1) {
    row = h - 24;
  } else {
    return 1;
  }
  return row >= 1 - shift ? row : 1;
}

// Index into the run state's eve tables of row `row` (1 - utc_shift .. 0) of
// station `station`, or -1 when the tables do not hold it.
inline long eve_index(const RunState& state, int row, int station) noexcept {
  const int slot = row + state.utc_shift;  // 1..utc_shift
  if (slot < 1 || slot > state.utc_shift || station < 1) return -1;
  const long k = static_cast<long>(station - 1) * state.utc_shift + (slot - 1);
  return k < static_cast<long>(state.eve_filled.size()) ? k : -1;
}

enum class Placement {
  placed,        // the reading filled its hour
  hour_taken,    // the hour already had its first reading
  no_level,      // the reading has no level: the hour stays open
  outside_year,  // the reading lies outside the run's year
};

// Places one reading of station `station` (1-based): the first reading of an
// hour wins, so a later one never overwrites it. A reading without a level
// (empty, or the no-data value -999.0) fills nothing: the hour stays open for
// the provider's next reading of it, in the same file or a later download,
// instead of keeping no data where data exists. The level is converted only
// when the hour is still open, which keeps the hot path of a file whose hours
// are already filled free of number conversions. `row` receives the hour's row:
// 1 - utc_shift .. 0 for the clock hours before 1 January 01:00 that the
// products' first rows hold (eve_row), 0 too when outside the year: tell
// them apart by the result.
// REQUIRES: `reading` passed read_csv_line; 1 <= station <= station_count.
inline Placement place_reading(RunState& state, int station, const CsvReading& reading,
                               int& row) noexcept {
  row = hour_row(state.year_run, reading.year, reading.month, reading.day, reading.hour);
  if (row == 0) {
    row = eve_row(state.year_run, state.utc_shift, reading.year, reading.month, reading.day,
                  reading.hour);
    const long k = row <= 0 ? eve_index(state, row, station) : -1;
    if (k < 0) {
      row = 0;
      return Placement::outside_year;
    }
    const auto at = static_cast<std::size_t>(k);
    if (state.eve_filled[at] != 0) return Placement::hour_taken;
    const float level = level_of(reading);
    if (level == kNoData) return Placement::no_level;
    state.eve_filled[at] = 1;
    state.eve_levels[at] = level;
    return Placement::placed;
  }
  if (state.data_flag.test(row, station)) return Placement::hour_taken;
  const float level = level_of(reading);
  if (level == kNoData) return Placement::no_level;
  state.data_flag.set(row, station);
  state.hourly_levels.at(row, station) = level;
  const auto k = static_cast<std::size_t>(station - 1);
  if (k < state.first_filled.size()) {
    state.first_filled[k] = std::min(state.first_filled[k], row);
    state.last_filled[k] = std::max(state.last_filled[k], row);
  }
  return Placement::placed;
}

// One station's cells of the hourly series, and the run's facts its files
// are read by: all that reading that station's files may touch. Files of
// different stations are read on different threads, each through the cells
// of its own station, so no two threads write the same cell (HourFlags keeps
// each station's bits in words of their own).
class StationCells {
 public:
  // REQUIRES: 1 <= station <= station_count, the tables allocated.
  StationCells(RunState& state, int station) noexcept : state_(state), station_(station) {}

  int station() const noexcept { return station_; }
  int year_run() const noexcept { return state_.year_run; }
  // The station's number as the station list gives it, trailing blanks dropped.
  std::string_view id() const noexcept {
    return trim_right(state_.station_ids[static_cast<std::size_t>(station_ - 1)]);
  }
  // True when a reading filled hour `row` (1..kYearHours).
  bool filled(int row) const noexcept { return state_.data_flag.test(row, station_); }
  // place_reading for this station.
  Placement place(const CsvReading& reading, int& row) noexcept {
    return place_reading(state_, station_, reading, row);
  }

 private:
  RunState& state_;
  int station_;
};

// The level of hour `row` (1 - utc_shift .. kYearHours) of station
// `station`'s series: the no-data value where no reading filled it.
inline float series_level(const RunState& state, int row, int station) noexcept {
  if (row <= 0) {
    const long k = eve_index(state, row, station);
    if (k < 0 || state.eve_filled[static_cast<std::size_t>(k)] == 0) return kNoData;
    return state.eve_levels[static_cast<std::size_t>(k)];
  }
  if (state.sparse_series) {
    // An hour no reading filled is never read: its page may never be touched.
    const auto k = static_cast<std::size_t>(station - 1);
    const bool replaced = k < state.record_replaced.size() && state.record_replaced[k] != 0;
    if (!replaced) {
      if (k < state.first_filled.size() &&
          (row < state.first_filled[k] || row > state.last_filled[k])) {
        return kNoData;
      }
      if (!state.data_flag.test(row, station)) return kNoData;
    }
  }
  return state.hourly_levels.at(row, station);
}

}  // namespace quellix
