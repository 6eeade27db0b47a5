// The intake phase: every download's station CSV files into the hourly series.
//
// Takes the station files in the order of intake_feed.hpp (the downloads in
// configuration order, within each the stations in list order), each read by
// station_file.hpp, so that the first reading of an hour wins in that order.
// What it sees is told to an `IntakeReporter` in that order, whatever thread
// read the file: the debug files are one reporter, the run summary another.
// The console lines are the phase's own.
#pragma once

#include "Utilities/run_state.hpp"
#include "Utilities/station_file.hpp"

namespace quellix {

// Every download's station CSV files into the hourly series, telling
// `reporter` what it sees. Prints the loop's console lines.
void read_csv_files(RunState& state, RunConsole& console, IntakeReporter& reporter);

}  // namespace quellix
