// One way in: the run's inputs, opened the same way by a run, by --check and
// by wscfetch.
//
// The preamble takes the configuration's name and the run's year from the
// command line's argument and today's date from the run's clock, makes sure
// the configuration can be opened, and reads the calendar, the station list
// and the configuration (whose entries it leaves both as written and after the
// date rule). A run reads the configuration once, here. Only wscfetch
// --add-entry reads it a second time, as bytes and under the download
// folder's lock, because another wscfetch may have added today's entry
// since the first reading.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "Utilities/run_state.hpp"

namespace quellix {

// The year of the run from the first four characters of `argument`, read as an
// integer field of width 4 (blanks ignored, all blank reads 0). Throws RunStop
// with one clear line when those characters are not a number.
int read_run_year(const std::string& argument);

// Sets `config_name` (the argument cut to 80 characters, trailing blanks removed)
// and `year_run` from the command line's configuration name. Throws RunStop
// as read_run_year does.
void take_config_argument(RunState& state, const std::string& argument);

// A configuration named with its folder ("D:\\floods\\basin\\grand\\2026_level.cfg",
// ".\\2026_level.cfg", "basin/grand/2026_level.cfg"): makes that folder the
// working directory, says so on `err` ("<program>: working in <folder>"), and
// returns the file's name, so that the run goes on as if started there. An
// argument without a folder is returned as it is and nothing is said. Throws
// RunStop with one line, before anything is written, when the folder cannot
// be entered.
std::string enter_config_folder(const std::string& argument, std::ostream& err,
                                const char* program);

// What a caller does between the steps of the preamble.
struct PreambleSteps {
  // Called once the configuration file is known to be readable, before the
  // calendar and the readers (the run opens its debug files there).
  std::function<void()> config_found;
  // The run and --check need the hours to write; wscfetch does not.
  bool calendar = true;
  // The run and --check tell the stations at or above a level of
  // level_thresholds.txt; wscfetch does not.
  bool level_thresholds = true;
};

// The preamble: today's date into `today_yyyymmdd`, the argument, the configuration's
// readability (stops with "Quellix stopped @ 128" when it cannot be opened),
// then the calendar, the station list, level_thresholds.txt (never a stop)
// and the configuration. Prints the
// readers' console lines to `console`; throws RunStop on any stop.
void open_run_inputs(RunState& state, RunConsole& console, const std::string& argument,
                     const PreambleSteps& steps = {});

// The download root's lock (download_lock.hpp), held shared while a run or
// --check reads the download folders, so that it never reads today's folder
// while wscfetch is still writing it. The root is that of the last download
// entry (after the date rule): where wscfetch puts today's folder and its
// lock file. Where that file does not exist, no wscfetch ever ran there:
// nothing is created and nothing waited for. While wscfetch holds it, one
// line on standard error says so and the run waits, at most
// download_lock_wait_ms(), then goes on without it and warning() says so.
class DownloadReading {
 public:
  DownloadReading(const RunState& state, RunConsole& console);
  ~DownloadReading();
  DownloadReading(const DownloadReading&) = delete;
  DownloadReading& operator=(const DownloadReading&) = delete;

  // Empty, or the warning of a wait that ended with wscfetch still downloading.
  const std::string& warning() const noexcept { return warning_; }

 private:
  int fd_ = -1;
  std::string warning_;
};

}  // namespace quellix
