#include "Utilities/hourly_series.hpp"

#include <algorithm>

namespace quellix {

void init_hourly_series(RunState& state) {
  std::fill(state.data_flag.cells.begin(), state.data_flag.cells.end(), std::uint8_t{0});
  std::fill(state.outarray.cells.begin(), state.outarray.cells.end(), kNoData);
  std::fill(state.outarray_temp.cells.begin(), state.outarray_temp.cells.end(), kNoData);
}

}  // namespace quellix
