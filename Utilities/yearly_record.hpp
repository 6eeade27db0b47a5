// The optional yearly record: a whole year of hourly values for some stations.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Reads the yearly record list named by the run year ("2020_PCdly.cfg") and
// the record file it names, when they exist, and replaces the series in
// `outarray_temp` of every station the record lists, every hour of the year.
// Stops the run when the record cannot be opened or read.
void merge_yearly_record(RunState& state, std::ostream& console);

}  // namespace quellix
