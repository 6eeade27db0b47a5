// The hourly series shifted to Universal Time and thinned to the time step.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Fills `outarray` rows 1 to nhours / deltat from `outarray_temp`. Row r is
// dated (r - 1) * deltat hours after 00:00 on 1 January in Universal Time and
// takes the series' row (r - 1) * deltat + 1 - utc_shift: the clock hour in
// the provider's local standard time that began utc_shift hours before the
// row's time. Where that row comes before 1 January 01:00 (the first rows, as
// many as utc_shift / deltat rounded up), the row holds the reading of that
// clock hour of 31 December of the year before or of 1 January 00:00 to 00:59
// (the eve rows of hourly_series.hpp), or the no-data value; those rows are
// written even when nhours / deltat is smaller. Rows beyond both are left as
// they were. With deltat 1 and utc_shift 4: rows 1 to 4 hold the hours from
// 21:00 on 31 December of the year before to 00:59 on 1 January, and row r
// (5 <= r <= nhours) the series' row r - 4.
// REQUIRES: deltat > 0, utc_shift >= 0, nhours <= the series' rows, tables
// allocated.
void shift_to_utc(RunState& state);

}  // namespace quellix
