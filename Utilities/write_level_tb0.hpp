// The run frame: one level run from its argument to "Normal ending".
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Utilities/run_state.hpp"

namespace quellix {

// Runs the program with its command-line arguments (without the program name)
// and returns the process exit status: 0 after "Normal ending", 1 after any
// stop text or error, 2 when the argument is missing.
int run_main(const std::vector<std::string>& args, std::ostream& console,
             const Clock& clock = system_local_time);

// The main routine: all phases once, in order. Throws RunStop on any stop.
void write_level_tb0(RunState& state, std::ostream& console, const std::string& argument);

}  // namespace quellix
