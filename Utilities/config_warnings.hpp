// What the configuration and the station list hold that a run would pass
// over or read other than as meant, found from the run state alone: the
// run summary tells these warnings, and --check tells them before any
// station file is read.
#pragma once

#include <string>
#include <vector>

#include "Utilities/run_state.hpp"

namespace quellix {

// Warnings about what the configuration and the station list hold, found
// without reading a CSV file: lines after the output-file line that are not
// entries, entries cut at a blank, entries out of date order or read twice,
// header lines read under another line's label, a zone other than the
// products', LATLONG stations whose x and y look swapped, station numbers
// longer than 7 characters. Each without its
// "warning: ".
std::vector<std::string> config_warnings(const RunState& state);

// The last entry's own folder when the date rule moved it to today's and
// that folder holds station files no entry reads: the folder, how many files
// and the remedy.
std::vector<std::string> moved_entry_warnings(const RunState& state);

}  // namespace quellix
