// The run configuration file: projection, time step, output name, downloads.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/run_state.hpp"

namespace quellix {

// Reads the configuration named by `config_name`: counts its download entries,
// reads the header lines the projection calls for, the time step and the
// output name, keeps the entries (the last one moved to today's folder by the
// date rule) and sets the tb0 header and column metadata. Stops the run when
// the output-file line is not where the projection puts it.
void read_run_config(RunState& state, RunConsole& console);

// The download entries of a configuration's text (one-byte text, as
// take_as_text leaves it) as read_run_config reads them, in file order and
// before the date rule: the first item of each line whose first item begins
// with ..\..\ (quotes undone). What wscfetch checks its rewrite against.
std::vector<std::string> download_entries(std::string_view text);

}  // namespace quellix
