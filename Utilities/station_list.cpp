#include "Utilities/station_list.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "Utilities/input_text.hpp"
#include "common/console.hpp"
#include "common/fields.hpp"
#include "common/files.hpp"
#include "common/free_format.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

constexpr const char* kStationList = "level_station_list.xyz";

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// One line on standard error before the stop: which line of the list, what
// it held and what a station line looks like.
void explain_station_line(RunConsole& console, const ff::Lines& lines, std::size_t line,
                          bool end_of_file, int station, std::string_view why = {}) {
  std::string what;
  if (end_of_file) {
    int blank = 0;
    for (std::string_view l : lines.lines) blank += is_blank(l) ? 1 : 0;
    what = "the list ends before station " + std::to_string(station) + "'s values";
    if (blank > 0) {
      what += " (" + std::to_string(blank) +
              " blank line(s) between stations count as stations; remove them)";
    }
    line = lines.lines.size();
  } else {
    const std::string_view text =
        line >= 1 && line <= lines.lines.size() ? lines.lines[line - 1] : std::string_view{};
    std::string shown(text.substr(0, 80));
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    }
    const bool heading = line == 1 && !text.empty() &&
                         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    what = std::string(heading ? "a heading, " : "") + "found \"" + shown + "\"";
    if (!why.empty()) what += ": " + std::string(why);
  }
  console.warnings() << kStationList << ", line " << line << ": " << what
                     << "; expected \"x y station\" (for example -80.31575 43.35311 "
                        "02GA003), one station per line, no heading\n";
}

// True unless the lines a station was read from (first to last, counted
// from 1) hold a semicolon, or its number reads as a number: the marks of
// coordinates written with decimal commas.
bool coordinates_read_as_written(const ff::Lines& lines, std::size_t first, std::size_t last,
                                 std::string_view id) {
  for (std::size_t n = first; n <= last && n <= lines.lines.size(); ++n) {
    if (lines.lines[n - 1].find(';') != std::string_view::npos) return false;
  }
  id = id.substr(0, id.find_last_not_of(' ') + 1);
  return id.empty() || id.find_first_not_of("0123456789.+-") != std::string_view::npos;
}

// The list's lines, echoed as Quellix echoes them; `bytes` holds the text
// they point into. A list that cannot be read has no line.
ff::Lines station_lines(RunConsole& console, std::string& bytes) {
  ff::Lines lines;
  if (!read_file(kStationList, bytes)) {
    const int status = errno != 0 ? errno : -1;
    say(console, "Problem opening level_station_list.xyz");
    say(console, "in the working dir");
    say(console, "ios= ", status);
  } else {
    take_as_text(kStationList, bytes, console);
    lines = ff::split_lines(bytes);
  }
  // Blank lines at the end are not stations (editors add one); a blank line
  // between two stations still counts, as it always has.
  while (!lines.lines.empty() && is_blank(lines.lines.back())) lines.lines.pop_back();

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
  return lines;
}

// Station i's line: its coordinates and number, or the stop that names what
// is wrong with it.
void read_station_line(RunState& state, RunConsole& console, ff::Lines& lines, int i) {
  const auto k = static_cast<std::size_t>(i - 1);
  ff::Status x_status, y_status, id_status;
  std::size_t line = 0;
  const std::size_t first_line = lines.next + 1;
  {
    ff::ListRead read(lines);
    x_status = read.take(state.xsta[k]);
    y_status = read.take(state.ysta[k]);
    std::string written;
    id_status = read.take_text(written, std::string::npos);
    line = read.line_number();
    // The list's rule keeps a number's first 7 characters; a longer one
    // then names another station's files, so it is kept for a warning.
    if (!ff::failed(id_status)) {
      if (trim_right(written).size() > 7) {
        state.long_station_numbers.emplace_back(i, std::string(trim_right(written)));
      }
      written.resize(7, ' ');
      state.station_ids[k] = std::move(written);
    }
  }
  say(console, state.xsta[k], state.ysta[k], state.station_ids[k]);
  if (ff::failed(x_status) || ff::failed(y_status) || ff::failed(id_status)) {
    const bool end_of_file = x_status == ff::Status::end_of_file ||
                             y_status == ff::Status::end_of_file ||
                             id_status == ff::Status::end_of_file;
    explain_station_line(console, lines, line, end_of_file, i);
    raise_stop(console, stops::station_line_unreadable, std::to_string(i));
  }
  // A list saved by a spreadsheet with decimal commas reads as other
  // numbers and other stations ("-80,31575;43,35311;02GA003" as x -80 and
  // a station "43"): the coordinates must be two numbers written with points.
  if (!coordinates_read_as_written(lines, first_line, line, state.station_ids[k])) {
    explain_station_line(console, lines, line, false, i,
                         "the coordinates are not two numbers with decimal points (decimal "
                         "commas or semicolons, as a spreadsheet may save them?)");
    raise_stop(console, stops::station_line_unreadable, std::to_string(i));
  }
  state.station_lines[k] = static_cast<int>(line);
}

}  // namespace

void read_station_list(RunState& state, RunConsole& console) {
  if (!file_exists(kStationList)) {
    raise_stop(console, stops::station_list_missing);
  }
  // A folder, a pipe or a device of that name is not the list: reading a pipe
  // would wait for ever.
  if (input_status(kStationList) == platform::kNotAFile) {
    console.warnings() << input_problem(kStationList, platform::kNotAFile) << '\n';
    raise_stop(console, stops::station_list_missing);
  }
  state.station_list_read = true;
  say(console, "sta_exists(1)", state.station_list_read);

  std::string bytes;
  ff::Lines lines = station_lines(console, bytes);
  if (lines.lines.size() > static_cast<std::size_t>(INT32_MAX)) {
    raise_error("level_station_list.xyz: too many lines");
  }
  state.station_count = static_cast<int>(lines.lines.size());
  say(console, "# level stations found =", state.station_count);

  allocate_tables(state, state.station_count, MatrixStart::sparse);
  state.station_lines.assign(static_cast<std::size_t>(state.station_count), 0);

  say(console, "Opened level_station_list.xyz");
  lines.next = 0;
  for (int i = 1; i <= state.station_count; ++i) read_station_line(state, console, lines, i);
}

}  // namespace quellix
