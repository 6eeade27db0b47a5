// The optional yearly record: a whole year of hourly values for some stations.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Utilities/run_state.hpp"

namespace quellix {

// A yearly record list as read: its name, the record file it names (30
// characters), its column count, and for each station the record column it
// takes its values from (-1: none; the last column with its identifier wins).
struct RecordList {
  std::string name;
  std::string record_name;
  std::int32_t nsta_yr = 0;
  std::vector<std::int64_t> source;
};

// Reads the yearly record list named by the run year, printing its echo lines.
// False when there is no list. Stops the run with one clear line when the list
// is malformed or gives fewer identifiers than it declares. Reads no record.
bool read_record_list(const RunState& state, RunConsole& console, RecordList& list);

// Reads the yearly record list named by the run year ("2020_PCdly.cfg") and
// the record file it names, when they exist, and replaces the series in
// `hourly_levels` of every station the record lists, every hour of the year.
// Stops the run when the record cannot be opened or read.
void merge_yearly_record(RunState& state, RunConsole& console);

}  // namespace quellix
