#include "Utilities/run_inputs.hpp"

#include "Utilities/run_calendar.hpp"
#include "Utilities/run_config.hpp"
#include "Utilities/station_list.hpp"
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

bool can_open_for_reading(const std::string& name) {
  const std::string path = native_path(name);
  return !path.empty() && platform::readable_file(path);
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
  state.cfgfile = std::string(trim_right(line));
  state.year_run = read_run_year(line);
}

void open_run_inputs(RunState& state, RunConsole& console, const std::string& argument,
                     const PreambleSteps& steps) {
  date_time(state.clock, state.cday);
  take_config_argument(state, argument);
  if (!can_open_for_reading(state.cfgfile)) {
    raise_stop(console, stops::config_not_opened, state.cfgfile);
  }
  if (steps.config_found) steps.config_found();
  if (steps.calendar) run_calendar(state, console);
  read_station_list(state, console);
  read_run_config(state, console);
}

}  // namespace quellix
