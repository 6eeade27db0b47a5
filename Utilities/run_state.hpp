// The run state of one level run: everything the phases leave for each other.
//
// Phases are free functions over this struct, called once each in a fixed
// order by the run frame. The tb0 header fields, per-column tables and
// `outarray` come from `Tb0State`, which the tb0 writer reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "common/calendar.hpp"
#include "common/tb0_state.hpp"

namespace quellix {

// A diagnostic file under debug\: created at the start of a run when missing,
// its content replaced only when the run has something to write to it.
// When it could not be opened at start (no debug folder), its lines are dropped.
class DebugFile {
 public:
  explicit DebugFile(std::string name) : name_(std::move(name)) {}
  ~DebugFile();
  DebugFile(const DebugFile&) = delete;
  DebugFile& operator=(const DebugFile&) = delete;

  // Creates the file when missing; leaves an existing one as it is.
  void open_at_start();
  // Writes one line; the first line of a run replaces the earlier content.
  void write_line(std::string_view text);
  const std::string& name() const noexcept { return name_; }

 private:
  std::string name_;  // as the system writes it, e.g. "debug\quellix_info.txt"
  bool usable_ = false;
  std::FILE* file_ = nullptr;
};

struct RunState : Tb0State {
  RunState();

  // Run scalars.
  std::string cfgfile;  // configuration file name, trailing blanks removed
  int year_run = 0;
  int utc_shift = 4;
  std::string cday = "00000000";
  int year_now = 0, month_now = 0, day_now = 0;
  int jday_now = 0;
  int nhours = 0;
  int jday_start = 1;
  int deltat = 0;
  int nsta = 0;
  int ndown = 0;
  int year_csv = 0;
  bool sta_exists = false;

  // Per-station: the provider's station number, 7 characters.
  std::vector<std::string> idsta;

  // Download entries of the configuration, after the date rule; the file of
  // station i in entry j is entry + idsta(i) + "_daily_hydrometric.csv".
  // An entry that could not be read is empty and names no file.
  std::vector<std::string> entries;

  // Hourly series in the provider's local time (filled from the CSV files).
  StationSeries<float> outarray_temp;
  StationSeries<std::uint8_t> data_flag;

  DebugFile info_file{"debug\\quellix_info.txt"};
  DebugFile problems_file{"debug\\wsc_problems reading.txt"};
};

// Creates the run state's tables for `nsta` stations, in four steps, each
// stopping the run with its own text when its tables cannot be created.
void allocate_tables(RunState& state, int nsta);

}  // namespace quellix
