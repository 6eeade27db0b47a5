#include "Utilities/utc_shift.hpp"

#include <algorithm>

#include "Utilities/hourly_series.hpp"

namespace quellix {

void shift_to_utc(RunState& state) {
  // The provider stamps local standard time; the products are in Universal
  // Time, utc_shift hours later, thinned to one value every step_hours hours. The
  // shift is a number of hours whatever the time step, so that a row's value
  // is always the hour that its date names, not one utc_shift steps earlier.
  const int step_hours = state.step_hours;
  const int shift = state.utc_shift;
  const int rows = std::min(state.hours_to_write / step_hours, state.outarray.rows);
  const int nodata_rows = std::min((shift + step_hours - 1) / step_hours, state.outarray.rows);
  const auto source = [&](int r) { return (r - 1) * step_hours + 1 - shift; };
  // The first rows hold the last clock hours before 1 January, those that
  // the downloads of this run hold; earlier than those, no data.
  for (int i = 1; i <= nodata_rows; ++i) {
    float* out = state.outarray.line(i);
    const int k = source(i);
    for (int j = 1; j <= state.station_count; ++j) out[j - 1] = series_level(state, k, j);
  }
  // The series are station-major and outarray hour-major: copy in tiles so
  // that both sides stay in cache for wide tables.
  constexpr int kTile = 64;
  for (int j0 = 1; j0 <= state.station_count; j0 += kTile) {
    const int j1 = std::min(state.station_count, j0 + kTile - 1);
    for (int i0 = nodata_rows + 1; i0 <= rows; i0 += kTile) {
      const int i1 = std::min(rows, i0 + kTile - 1);
      for (int i = i0; i <= i1; ++i) {
        float* out = state.outarray.line(i);
        const int k = source(i);
        for (int j = j0; j <= j1; ++j) out[j - 1] = series_level(state, k, j);
      }
    }
  }
}

}  // namespace quellix
