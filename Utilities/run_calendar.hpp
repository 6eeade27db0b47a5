// The run calendar: how much of the year a run covers.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Reads today's date from `today_yyyymmdd`, applies the year rule (a run made after its
// year covers the whole year), sets `hours_to_write`, `today_day_of_year`, `start_day_of_year` and
// the tb0 start date, and prints the calendar's console lines.
void run_calendar(RunState& state, RunConsole& console);

}  // namespace quellix
