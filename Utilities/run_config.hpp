// The run configuration file: projection, time step, output name, downloads.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Reads the configuration named by `cfgfile`: counts its download entries,
// reads the header lines the projection calls for, the time step and the
// output name, keeps the entries (the last one moved to today's folder by the
// date rule) and sets the tb0 header and column metadata. Stops the run when
// the output-file line is not where the projection puts it.
void read_run_config(RunState& state, RunConsole& console);

}  // namespace quellix
