// The phases of a level run, in the order the run frame calls them. Each takes
// the run state and the console, reads what earlier phases left and leaves its
// own results there. A fatal condition prints its lines and throws RunStop.
#pragma once

#include <ostream>

#include "Utilities/csv_intake.hpp"      // read_csv_files
#include "Utilities/level_products.hpp"  // review_level_rows, write_level_products
#include "Utilities/run_calendar.hpp"    // run_calendar
#include "Utilities/run_config.hpp"      // read_run_config
#include "Utilities/run_state.hpp"
#include "Utilities/station_list.hpp"   // read_station_list
#include "Utilities/utc_shift.hpp"      // shift_to_utc
#include "Utilities/yearly_record.hpp"  // merge_yearly_record

namespace quellix {

// The optional yearly record, then the shift to Universal Time and the time step.
inline void merge_and_shift(RunState& state, RunConsole& console) {
  merge_yearly_record(state, console);
  shift_to_utc(state);
}

}  // namespace quellix
