// The hourly series shifted to Universal Time and thinned to the time step.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Fills `outarray` rows 1 to nhours / deltat from `outarray_temp`: the value of
// row i is the series' value at hour deltat * (i - utc_shift), so the values
// move utc_shift rows later; the rows the shift leaves empty at the top hold
// the no-data value. REQUIRES: deltat > 0, tables allocated.
void shift_to_utc(RunState& state);

}  // namespace quellix
