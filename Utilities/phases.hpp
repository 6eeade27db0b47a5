// The phases of a level run, in the order the run frame calls them. Each takes
// the run state and the console, reads what earlier phases left and leaves its
// own results there. A fatal condition prints its lines and throws RunStop.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Today's date, the year rule, the number of hours to write and the tb0 start date.
void run_calendar(RunState& state, std::ostream& console);

// level_station_list.xyz: counts, echoes and loads the stations; allocates the tables.
void read_station_list(RunState& state, std::ostream& console);

// The run configuration file: header fields, output name, download entries.
void read_run_config(RunState& state, std::ostream& console);

// Every download's station CSV files into the hourly series.
void read_csv_files(RunState& state, std::ostream& console);

// The optional yearly record, then the shift to Universal Time and the time step.
void merge_and_shift(RunState& state, std::ostream& console);

// The dated level file and the two placeholders, then the note on the shift.
void write_level_products(RunState& state, std::ostream& console);

}  // namespace quellix
