// level_station_list.xyz: the stations of a run, their coordinates and numbers.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Counts and echoes the list's lines, allocates the run state's tables for
// that many stations and loads each station's x, y and number. Stops the run
// when the list is missing or a station line cannot be read.
void read_station_list(RunState& state, RunConsole& console);

}  // namespace quellix
