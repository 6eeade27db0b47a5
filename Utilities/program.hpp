// The quellix program: its options, and its one exit map.
#pragma once

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "common/calendar.hpp"

namespace quellix {

// Runs the program with its command-line arguments (without the program name)
// and returns the process exit status: 0 after "Normal ending", 1 after any
// stop text or error, 2 for a usage error, 3 after "Normal ending" when the
// dated rows hold no reading (--check: 0 or 1).
// `out` is standard output (Quellix's console lines and stop texts),
// `err` standard error (warnings, the run summary, explanations of a stop).
int run_main(const std::vector<std::string>& args, std::ostream& out,
             const Clock& clock = system_local_time, std::ostream& err = std::cerr);

// True when the command line asks for a quiet run (-q, --quiet among the
// options): a scheduled one, whose window is never held open at its end.
bool quiet_requested(const std::vector<std::string>& args);

}  // namespace quellix
