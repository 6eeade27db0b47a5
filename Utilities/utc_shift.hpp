// The hourly series shifted to Universal Time and thinned to the time step.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Fills `outarray` rows 1 to hours_to_write / step_hours from `hourly_levels`. Row r is
// dated (r - 1) * step_hours hours after 00:00 on 1 January in Universal Time and
// takes the series' row (r - 1) * step_hours + 1 - utc_shift: the clock hour in
// the provider's local standard time that began utc_shift hours before the
// row's time. Where that row comes before 1 January 01:00 (the first rows, as
// many as utc_shift / step_hours rounded up), the row holds the reading of that
// clock hour of 31 December of the year before or of 1 January 00:00 to 00:59
// (the eve rows of hourly_series.hpp), or the no-data value; those rows are
// written even when hours_to_write / step_hours is smaller. Rows beyond both are left as
// they were. With step_hours 1 and utc_shift 4: rows 1 to 4 hold the hours from
// 21:00 on 31 December of the year before to 00:59 on 1 January, and row r
// (5 <= r <= hours_to_write) the series' row r - 4.
// REQUIRES: step_hours > 0, utc_shift >= 0, hours_to_write <= the series' rows, tables
// allocated.
void shift_to_utc(RunState& state);

}  // namespace quellix
