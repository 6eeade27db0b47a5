// The parts of a wscfetch run that its files share: how a run ends, the
// steps every command starts with, and the commands themselves. options.cpp
// reads the command line; shared_steps.cpp reads the inputs, takes today's
// entry and holds the download folder; download_day.cpp makes the day's
// download and day_report.cpp reports it; config_commands.cpp adds today's
// entry to CONFIG (--add-entry, --entry-only) and starts a new year
// (--new-year); wscfetch.cpp runs the command and gives the exit status.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "Utilities/run_state.hpp"
#include "common/calendar.hpp"
#include "common/console.hpp"
#include "wscfetch/fetch_run.hpp"
#include "wscfetch/today_entry.hpp"
#include "wscfetch/wscfetch.hpp"

namespace quellix::wscfetch::detail {

// The usage text: the --ca-file option is shown only where a certificate
// file can be named.
const std::string& usage_text();

// How a run of wscfetch ends. finish turns each into the exit status.
enum class Outcome {
  answered,         // --help or --version
  normal,           // every station ended new, unchanged or missing
  station_failed,   // a station failed: its line says why
  nothing_found,    // every station missing: most likely a wrong address or prefix
  not_clean,        // --strict: all done, but a station missing or without readings today
  entry_not_added,  // --add-entry could not rewrite CONFIG (the stations were fetched)
  inputs_unusable,  // a reader stopped, no dated last entry, today's folder not made
  folder_busy,      // another wscfetch kept today's folder past the wait
  not_written,      // --new-year: a file of the next year could not be written
  usage,            // a wrong command line: nothing read or written
  product_unnamed,  // --new-year needs --product: nothing written, the line says what to run
  failed,           // anything else: no HTTP client, out of memory
};

// How the run ends and its last words (may be empty): thrown by a step that
// ends it before any station is reported, returned by the report.
struct Ending {
  Outcome outcome;
  std::string last_words;
};

// The configuration and the station list through the run's own preamble
// (without the calendar, which a download does not need), their console lines
// into `console`. A reader that stops throws its RunStop. Leaves today's date
// in `state.today_yyyymmdd` and the entries both as written and after the date rule.
// A configuration named with its folder is read in that folder, and today's
// files go where its entries lead from there.
void read_inputs(const Options& opt, const Clock& clock, RunConsole& console, RunState& state,
                 std::ostream& err);

// Today's entry and folder, from CONFIG's last download entry.
TodayEntry today_target(const RunState& state, const std::string& today_yyyymmdd);

// Today's year, from the clock's date that the run's preamble keeps.
int today_year(const RunState& state);

// Holds the download folder (the one that holds the dated folders) for this
// run: one wscfetch at a time writes into it and rewrites its configuration,
// and no run reads it meanwhile (runs hold it shared while they read their
// downloads, download_lock.hpp). The lock file lies beside the dated folders,
// which hold only the provider's files; the operating system drops the lock when the
// process ends, however it ends.
class FolderLock {
 public:
  // Waits for the lock as long as the environment says; throws the ending of
  // a folder that stays in use or cannot be locked.
  FolderLock(const TodayEntry& target, const Environment& env, std::ostream& err);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// What adding today's entry came to.
enum class EntryStep {
  not_wanted,    // no --add-entry (or no entry at all)
  already_last,  // CONFIG's last entry is today's
  added,         // today's entry added, and said
  not_added,     // CONFIG could not be read again, kept as written or rewritten: said
};

// With --add-entry, adds today's entry to CONFIG when its last entry as
// written is another, and says so. Called under the folder's lock. CONFIG
// keeps its encoding, line ends and quotes; one that cannot keep them is left
// as it was (not_added, said on `err`).
EntryStep add_today_entry(const Options& opt, const RunState& state, const TodayEntry& target,
                          std::ostream& err);

// The last line of a run whose entry could not be added: status 3.
std::string entry_not_added_text(const TodayEntry& target, const RunState& state);

// The stations to fetch: one job per distinct listed station. A listed number
// that is not a station number gets its failed report here, and no job.
struct Plan {
  std::vector<StationReport> reports;  // one per distinct station, in the list's order
  std::vector<StationJob> jobs;
  std::vector<std::size_t> job_of;  // report index -> job index, or npos
};

// The run's clock as seconds since 1970 UTC (the clock gives local time).
long long utc_seconds(const LocalTime& now);

// One line per station on `out` (--quiet: failures only), each gauge that
// seems to have stopped reporting and the total on `err`; how the run ends.
Ending report(const Plan& plan, const TodayEntry& target, const Options& opt, const RunState& state,
              long long now, bool entry_added, std::ostream& out, std::ostream& err);

// The commands, after the command line. Each returns how the run ends or
// throws it; `console` receives the readers' console lines.
//
// The day's download: the inputs, today's folder and entry, the stations,
// the report.
Ending fetch_today(Options opt, const Environment& env, RunConsole& console, std::ostream& out,
                   std::ostream& err);
// --entry-only: today's entry added to CONFIG, and nothing downloaded.
Ending add_entry_only(Options opt, const Environment& env, RunConsole& console, std::ostream& err);
// --new-year: the next year's configuration and yearly record list.
Ending start_new_year(const Options& opt, const Environment& env, RunConsole& console,
                      std::ostream& out, std::ostream& err);

}  // namespace quellix::wscfetch::detail
