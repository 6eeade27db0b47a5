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

// The next year's configuration: this one's name with the year after the
// run's in place of its first four characters ("2026_level.cfg" gives
// "2027_level.cfg"), in the working folder.
std::string next_year_config(const RunState& state);

// True when the run's year has ended, the configuration is still in daily
// use (its last entry is of today's year, as wscfetch adds it) and the next
// year's configuration does not exist: the new year was not started, so
// today's readings are in no product. Once it exists, a run of the year
// that has ended only finishes that year from the late downloads.
bool new_year_forgotten(const RunState& state);

// The last entry's own folder when the date rule moved it to today's and
// that folder holds station files no entry reads: the folder, how many files
// and the remedy.
std::vector<std::string> moved_entry_warnings(const RunState& state);

}  // namespace quellix
