#include "Utilities/run_inputs.hpp"

#include <cerrno>
#include <cstring>

#include "Utilities/level_thresholds.hpp"
#include "Utilities/run_calendar.hpp"
#include "Utilities/run_config.hpp"
#include "Utilities/station_list.hpp"
#include "common/download_lock.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

[[noreturn]] void not_a_year(const std::string& field) {
  raise_error("The first four characters of the argument, \"" + field +
              "\", must be the year of the run (for example 2020_level.cfg)");
}

// Before the stop of a configuration that cannot be opened: what is in its
// place (something that is not a file, a file the operating system refuses), or where
// it was looked for and the name Notepad gives a file saved with "Save as"
// and the default type.
void explain_missing_config(const std::string& name, int error, RunConsole& console) {
  std::ostream& err = console.warnings();
  if (!is_absent(error)) {
    err << input_problem(name, error) << '\n';
    return;
  }
  err << name << ": not found in " << platform::current_directory()
      << " (run in the watershed's folder, or name the configuration with its folder)\n";
  if (input_status(name + ".txt") == 0) {
    err << name << ".txt is there: an editor added .txt to the name; rename it " << name << '\n';
  }
}

}  // namespace

int read_run_year(const std::string& argument) {
  std::string field = argument.substr(0, 4);
  field.resize(4, ' ');
  int value = 0;
  bool negative = false;
  bool seen_sign = false;
  bool seen_digit = false;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '-' || c == '+') && !seen_sign && !seen_digit) {
      negative = c == '-';
      seen_sign = true;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      seen_digit = true;
    } else {
      not_a_year(field);
    }
  }
  if (seen_sign && !seen_digit) not_a_year(field);
  return negative ? -value : value;
}

void take_config_argument(RunState& state, const std::string& argument) {
  // The argument as an 80-character line: longer names are cut to 80.
  std::string line = argument.substr(0, 80);
  line.resize(80, ' ');
  state.config_name = std::string(trim_right(line));
  state.year_run = read_run_year(line);
}

std::string enter_config_folder(const std::string& argument, std::ostream& err,
                                const char* program) {
  std::size_t cut = argument.find_last_of("\\/");
  // A drive with no folder ("D:2026_level.cfg") names that drive's working folder.
  if (cut == std::string::npos && platform::kBackslashIsSeparator && argument.size() > 2 &&
      argument[1] == ':') {
    cut = 1;
  }
  if (cut == std::string::npos) return argument;
  std::string folder = argument.substr(0, cut + 1);
  if (const int e = platform::change_directory(folder_path(folder)); e != 0) {
    raise_error(std::string(program) + ": cannot work in the configuration's folder " + folder +
                ": " + std::strerror(e));
  }
  err << program << ": working in " << folder << '\n';
  err.flush();
  return argument.substr(cut + 1);
}

void open_run_inputs(RunState& state, RunConsole& console, const std::string& argument,
                     const PreambleSteps& steps) {
  date_time(state.clock, state.today_yyyymmdd);
  take_config_argument(state, argument);
  if (const int error = input_status(state.config_name); error != 0) {
    explain_missing_config(state.config_name, error, console);
    raise_stop(console, stops::config_not_opened, state.config_name);
  }
  if (steps.config_found) steps.config_found();
  if (steps.calendar) run_calendar(state, console);
  read_station_list(state, console);
  if (steps.level_thresholds) read_level_thresholds(state);
  read_run_config(state, console);
}

DownloadReading::DownloadReading(const RunState& state, RunConsole& console) {
  if (state.entries.empty() || state.entries.back().empty()) return;
  const std::string root = download_root(folder_of(state.entries.back()));
  const int wait_ms = download_lock_wait_ms();
  int error = 0;
  fd_ = wait_for_lock(
      native_path(download_lock_file(root)), true, wait_ms,
      [&] {
        console.warnings() << "quellix: wscfetch is downloading into " << root
                           << "; waiting for it to end (at most " << wait_text(wait_ms) << ")\n"
                           << std::flush;
      },
      error);
  // A missing lock file (no wscfetch ever ran there) or one that cannot be
  // opened leaves nothing to wait for.
  if (fd_ < 0 && error == EWOULDBLOCK) {
    warning_ = root +
               ": today's download was still in progress (wscfetch still downloading after " +
               wait_text(wait_ms) + "): the run read the files that were there";
  }
}

DownloadReading::~DownloadReading() { platform::unlock_file(fd_); }

}  // namespace quellix
