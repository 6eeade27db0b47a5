// quellix --check: a dry run that tells, before the real run, whether it
// would find its inputs and could write its products.
#pragma once

#include <string>

#include "Utilities/outcome.hpp"
#include "Utilities/run_state.hpp"

namespace quellix {

// Opens the run's inputs as a run does (the configuration named by
// `argument`, with the date rule of today from `state.clock`, the station
// list), reads the yearly record list, and prints to the console's stop lines
// (standard output) each download folder with the station files found and
// missing, whether the products' folders exist and can be written and whether
// debug\ exists. Reads no CSV file and writes nothing at all. Returns
// Outcome::check_usable when a run would find at least one station file and
// could write its products, else Outcome::check_unusable with the reasons
// printed; throws RunStop where a run would stop.
Outcome run_check(RunState& state, RunConsole& console, const std::string& argument);

}  // namespace quellix
