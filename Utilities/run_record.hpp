// debug\run_summary.txt: what a run told on standard error, kept for a person
// who did not see it (a run started by a drag onto the program, whose window
// closed, or by a scheduled task).
#pragma once

#include <optional>
#include <string>

#include "common/calendar.hpp"

namespace quellix {

inline constexpr const char* kRunRecord = "debug\\run_summary.txt";

// One run's record.
struct RunRecord {
  std::string config;  // the configuration's name, as the run took it
  // The date and time the run took as today; none when it could not take it.
  std::optional<LocalTime> clock;
  std::string told;       // what it wrote to standard error, in order
  std::string last_line;  // its last console line ("Normal ending", a stop text)
  int status = 0;         // its exit status
};

// The record's text, its lines ended as the platform's text files are.
std::string run_record_text(const RunRecord& record);

// Replaces debug\run_summary.txt with the record, whole (a reader sees the
// last run's record or this one, never a mix). Nothing when there is no debug
// folder, as for the other debug files. "" when written or left out, else what
// kept it from being written.
std::string write_run_record(const RunRecord& record);

}  // namespace quellix
