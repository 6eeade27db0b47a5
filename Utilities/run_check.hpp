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
// debug\ exists and whether each existing product could be replaced. Reads
// no CSV file and writes nothing at all. Returns Outcome::check_unusable with
// the reasons printed when a run would find no station file or could not
// write its products; else Outcome::check_findings when it would not read
// every download as written (a folder missing, a download without station
// files, the run summary's warnings about the configuration), with those
// printed, or Outcome::check_usable; on 1 January of the run's year, when
// nothing else is wrong, Outcome::check_first_day: there is no row to write
// until tomorrow. Throws RunStop where a run would stop.
Outcome run_check(RunState& state, RunConsole& console, const std::string& argument);

}  // namespace quellix
