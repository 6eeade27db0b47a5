#include "Utilities/hourly_series.hpp"

#include <algorithm>

namespace quellix {

void init_hourly_series(RunState& state) {
  state.first_filled.assign(static_cast<std::size_t>(std::max(state.station_count, 0)),
                            kYearHours + 1);
  state.last_filled.assign(static_cast<std::size_t>(std::max(state.station_count, 0)), 0);
  const auto eve = static_cast<std::size_t>(std::max(state.station_count, 0)) *
                   static_cast<std::size_t>(std::max(state.utc_shift, 0));
  state.eve_levels.assign(eve, kNoData);
  state.eve_filled.assign(eve, 0);
  if (state.sparse_series) {
    // Fresh pages read as zero: no hour filled. hourly_levels counts only
    // where a flag is set, and outarray is written by the shift.
    state.data_flag.assign_zeroed(state.data_flag.rows, state.data_flag.cols);
    return;
  }
  state.data_flag.clear();
  std::fill(state.outarray.cells.begin(), state.outarray.cells.end(), kNoData);
  std::fill(state.hourly_levels.cells.begin(), state.hourly_levels.cells.end(), kNoData);
}

}  // namespace quellix
