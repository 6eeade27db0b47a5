// The hourly series shifted to Universal Time and thinned to the time step.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Fills `outarray` rows 1 to nhours / deltat from `outarray_temp`. Row r is
// dated (r - 1) * deltat hours after 00:00 on 1 January in Universal Time and
// takes the series' row (r - 1) * deltat + 1 - utc_shift: the clock hour in
// the provider's local standard time that began utc_shift hours before the
// row's time. Where that row would come before 1 January (the first rows, as
// many as utc_shift / deltat rounded up), the row holds the no-data value;
// those rows are written even when nhours / deltat is smaller. Rows beyond
// both are left as they were. With deltat 1 and utc_shift 4: rows 1 to 4 hold
// the no-data value and row r (5 <= r <= nhours) the series' row r - 4.
// REQUIRES: deltat > 0, utc_shift >= 0, nhours <= the series' rows, tables
// allocated.
void shift_to_utc(RunState& state);

}  // namespace quellix
