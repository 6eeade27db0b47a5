#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "common/console.hpp"
#include "common/fields.hpp"
#include "common/files.hpp"
#include "common/free_format.hpp"
#include "common/stop.hpp"
#include "Utilities/phases.hpp"

namespace quellix {
namespace {

constexpr const char* kStationList = "level_station_list.xyz";

}  // namespace

void allocate_tables(RunState& state, int nsta) {
  const auto n = static_cast<std::size_t>(nsta);
  // Each step creates all of its tables or stops the run with its own text.
  // The largest table of a step comes first, so that a station count too large
  // for the machine fails at once instead of after filling the smaller ones.
  try {
    state.data_flag.assign(kYearHours, nsta, 0);
    state.xsta.assign(n, 0.0f);
    state.ysta.assign(n, 0.0f);
    state.gname.assign(n, std::string(12, ' '));
    state.idsta.assign(n, std::string(7, ' '));
    // The download entries take the place of the fixed table of file names:
    // names are built when a file is opened, so there is nothing to size here.
  } catch (const std::bad_alloc&) {
    throw RunStop("Warning: error with allocation in Quellix @ 239");
  } catch (const std::length_error&) {
    throw RunStop("Warning: error with allocation in Quellix @ 239");
  }
  try {
    state.coeff1.assign(n, 0.0f);
    state.coeff2.assign(n, 0.0f);
    state.coeff3.assign(n, 0.0f);
    state.coeff4.assign(n, 0.0f);
    state.coeff5.assign(n, 0.0f);
    state.value1.assign(n, 0.0f);
  } catch (const std::exception&) {
    throw RunStop("Warning: error with allocation of coeff`s arrays in Quellix");
  }
  try {
    state.outarray.assign(kYearHours, nsta, kNoData);
    state.outarray_temp.assign(kYearHours, nsta, kNoData);
    state.column_units.assign(n, std::string(10, ' '));
    state.column_type.assign(n, std::string(10, ' '));
  } catch (const std::exception&) {
    throw RunStop("Warning: error with allocation of outarray in Quellix ");
  }
}

void read_station_list(RunState& state, std::ostream& console) {
  if (!file_exists(kStationList)) {
    say(console, kStationList);
    say(console, " not found");
    say(console, "OR");
    say(console, "wrong directory?");
    throw RunStop("program aborted in Quellix @ 141");
  }
  state.sta_exists = true;
  say(console, "sta_exists(1)", state.sta_exists);

  std::string bytes;
  ff::Lines lines;
  if (!read_file(kStationList, bytes)) {
    const int status = errno != 0 ? errno : -1;
    say(console, "Problem opening level_station_list.xyz");
    say(console, "in the working dir");
    say(console, "ios= ", status);
  } else {
    lines = ff::split_lines(bytes);
  }

  // Every line counts as a station, blank lines too: the line count sizes the tables.
  std::string echo;
  for (std::string_view text : lines.lines) {
    // The echo shows the line left-aligned in 80 columns, as a fixed-width buffer holds it.
    const std::size_t shown = std::min<std::size_t>(text.size(), 80);
    echo.assign(text.substr(0, shown));
    echo.resize(80, ' ');
    echo.append("ios=");
    fields::put_int(echo, 0, 5);
    say_fixed(console, echo);
  }
  if (lines.lines.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw RunStop("level_station_list.xyz: too many lines");
  }
  state.nsta = static_cast<int>(lines.lines.size());
  say(console, "# level stations found =", state.nsta);

  allocate_tables(state, state.nsta);

  say(console, "Opened level_station_list.xyz");
  lines.next = 0;
  for (int i = 1; i <= state.nsta; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    ff::Status x_status, y_status, id_status;
    {
      ff::ListRead read(lines);
      x_status = read.take(state.xsta[k]);
      y_status = read.take(state.ysta[k]);
      id_status = read.take_text(state.idsta[k], 7);
    }
    say(console, state.xsta[k], state.ysta[k], state.idsta[k]);
    const auto failed = [](ff::Status s) {
      return s == ff::Status::end_of_file || s == ff::Status::bad_value;
    };
    if (failed(x_status) || failed(y_status) || failed(id_status)) {
      say(console, "error reading levelstationcoordinates");
      say(console, "line #", i);
      throw RunStop("in Quellix at 241");
    }
  }
}

}  // namespace quellix
