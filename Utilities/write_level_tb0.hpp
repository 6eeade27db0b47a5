// The run frame: one level run from its argument to "Normal ending".
#pragma once

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "Utilities/run_state.hpp"

namespace quellix {

// Runs the program with its command-line arguments (without the program name)
// and returns the process exit status: 0 after "Normal ending", 1 after any
// stop text or error, 2 when the argument is missing.
// `out` is standard output (the system's console lines and stop texts),
// `err` standard error (warnings, the run summary, explanations of a stop).
int run_main(const std::vector<std::string>& args, std::ostream& out,
             const Clock& clock = system_local_time, std::ostream& err = std::cerr);

// The year of the run from the first four characters of `argument`, read as an
// integer field of width 4 (blanks ignored, all blank reads 0). Throws RunStop
// with one clear line when those characters are not a number.
int read_run_year(const std::string& argument);

// Sets `cfgfile` (the argument cut to 80 characters, trailing blanks removed)
// and `year_run` from the command line's configuration name. Throws RunStop
// as read_run_year does.
void take_config_argument(RunState& state, const std::string& argument);

// The main routine: all phases once, in order. Throws RunStop on any stop.
void write_level_tb0(RunState& state, std::ostream& console, const std::string& argument);

}  // namespace quellix
