// debug\run_summary.txt: what a run told on standard error, kept for a person
// who did not see it (a run started by a drag onto the program, whose window
// closed, or by a scheduled task).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendar.hpp"
#include "common/replace_file.hpp"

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

// The record's text up to its status line: its first line and, when `whole`,
// what it told and its last console line.
std::string run_record_head(const RunRecord& record, bool whole);

// From now on, an interrupt that ends the run leaves debug\run_summary.txt
// saying so: the record's head (run_record_head), "Stopped by <the interrupt>"
// and `when`, then "exit status <the status the process ends with>". A later
// call takes the place of an earlier one. Nothing when there is no debug
// folder.
void record_interrupts(const RunRecord& record, bool whole, std::string_view when);

// Replaces debug\run_summary.txt with the record, whole (a reader sees the
// last run's record or this one, never a mix). Nothing when there is no debug
// folder, as for the other debug files. "" when written or left out, else what
// kept it from being written.
std::string write_run_record(const RunRecord& record);

// The same in two steps, so that the record can be made beside other work
// and put in place after it: the first writes it whole beside the record and
// on disk, the second renames it over the last one. An interrupt before the
// second removes it, as any temporary file.
struct RecordDraft {
  std::unique_ptr<ReplacingFile> file;  // none: nothing to put in place
  std::string problem;                  // what kept it from being written
};
RecordDraft draft_run_record(const RunRecord& record);
std::string put_run_record(RecordDraft& draft);

// A temporary file of the record or of the morning page left by a run that
// no longer runs: its name as the run names its file, followed by its suffix
// ("debug\\run_summary.txt.tmp26690_0"), and its platform path.
struct LeftEndFile {
  std::string name;
  std::string path;
};

// Those of the record and of the page at `page` (its name as the run takes
// it; "" for no page), found by left_temporaries' rule.
std::vector<LeftEndFile> left_end_temporaries(const std::string& page);

// Removes them and names those removed in one warning on `warnings`.
void remove_end_temporaries(const std::string& page, std::ostream& warnings);

}  // namespace quellix
