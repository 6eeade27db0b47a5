#include "Utilities/run_state.hpp"

#include <algorithm>

#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {

RunState::RunState() = default;

std::string station_id(const RunState& state, int station) {
  return std::string(trim_right(state.station_ids[static_cast<std::size_t>(station - 1)]));
}

void allocate_tables(RunState& state, int station_count, MatrixStart start) {
  const auto n = static_cast<std::size_t>(station_count);
  // Each step creates all of its tables or stops the run with its own text.
  // The largest table of a step comes first, so that a station count too large
  // for the machine fails at once instead of after filling the smaller ones.
  const bool sparse = start == MatrixStart::sparse;
  state.sparse_series = sparse;
  try {
    // Sparse, the matrices are only reserved here: no page is touched until a
    // phase writes it, so --check and wscfetch never fill them.
    state.data_flag.assign_zeroed(kYearHours, station_count);
    state.xsta.assign(n, 0.0f);
    state.ysta.assign(n, 0.0f);
    state.gname.assign(n, std::string(12, ' '));
    state.station_ids.assign(n, std::string(7, ' '));
    // The download entries take the place of the fixed table of file names:
    // names are built when a file is opened, so there is nothing to size here.
  } catch (const std::bad_alloc&) {
    raise_stop(stops::tables_not_allocated);
  } catch (const std::length_error&) {
    raise_stop(stops::tables_not_allocated);
  }
  try {
    state.coeff1.assign(n, 0.0f);
    state.coeff2.assign(n, 0.0f);
    state.coeff3.assign(n, 0.0f);
    state.coeff4.assign(n, 0.0f);
    state.value1.assign(n, 0.0f);
  } catch (const std::exception&) {
    raise_stop(stops::coeffs_not_allocated);
  }
  try {
    if (sparse) {
      state.outarray.assign_zeroed(kYearHours, station_count, Pages::huge);
      state.hourly_levels.assign_zeroed(kYearHours, station_count);
    } else {
      state.outarray.assign(kYearHours, station_count, kNoData);
      state.hourly_levels.assign(kYearHours, station_count, kNoData);
    }
    const auto eve = n * static_cast<std::size_t>(std::max(state.utc_shift, 0));
    state.eve_levels.assign(eve, kNoData);
    state.eve_filled.assign(eve, 0);
    state.column_units.assign(n, std::string(10, ' '));
    state.column_type.assign(n, std::string(10, ' '));
  } catch (const std::exception&) {
    raise_stop(stops::matrices_not_allocated);
  }
}

}  // namespace quellix
