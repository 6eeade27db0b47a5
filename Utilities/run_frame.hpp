// The run frame: one level run from its argument to "Normal ending".
#pragma once

#include <string>

#include "Utilities/outcome.hpp"
#include "Utilities/run_state.hpp"

namespace quellix {

// The main routine: the preamble, then every phase once, in order, and the
// run summary on the console's warning stream. Returns Outcome::normal, or
// Outcome::no_reading when the dated rows hold no reading at all; throws
// RunStop on any stop. The last line ("Normal ending") is the caller's.
Outcome run_level(RunState& state, RunConsole& console, const std::string& argument);

}  // namespace quellix
