#include "Utilities/utc_shift.hpp"

#include <algorithm>

#include "Utilities/hourly_series.hpp"

namespace quellix {

void shift_to_utc(RunState& state) {
  // The provider stamps local standard time; the products are in Universal
  // Time, utc_shift hours later, thinned to one value every deltat hours.
  const int deltat = state.deltat;
  const int shift = state.utc_shift;
  const int n = state.nhours / deltat - shift;
  if (state.sparse_series) {
    // Empty matrices: the rows before the first shifted one hold no data.
    const int top = std::min({shift, state.nhours / deltat, state.outarray.rows});
    for (int i = 1; i <= top; ++i) {
      float* out = state.outarray.line(i);
      std::fill(out, out + state.nsta, kNoData);
    }
  }
  // The series are station-major and outarray hour-major: copy in tiles so
  // that both sides stay in cache for wide tables.
  constexpr int kTile = 64;
  for (int j0 = 1; j0 <= state.nsta; j0 += kTile) {
    const int j1 = std::min(state.nsta, j0 + kTile - 1);
    for (int i0 = 1; i0 <= n; i0 += kTile) {
      const int i1 = std::min(n, i0 + kTile - 1);
      for (int i = i0; i <= i1; ++i) {
        float* out = state.outarray.line(shift + i);
        for (int j = j0; j <= j1; ++j) out[j - 1] = series_level(state, deltat * i, j);
      }
    }
  }
  for (int i = 1; i <= shift / deltat; ++i) {
    float* out = state.outarray.line(i);
    std::fill(out, out + state.nsta, kNoData);
  }
}

}  // namespace quellix
