#include "Utilities/run_config.hpp"

#include <string>
#include <string_view>

#include "Utilities/date_rule.hpp"
#include "Utilities/run_inputs.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/free_format.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

bool failed(ff::Status s) { return s == ff::Status::end_of_file || s == ff::Status::bad_value; }

[[noreturn]] void read_error(const RunState& state, std::size_t line, std::string_view expected) {
  raise_error(state.cfgfile + ", line " + std::to_string(line) + ": " + std::string(expected));
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A first item that names a download but is not counted as one: a relative
// name written another way (../, ./, .\, a single ..\, a drive letter), or
// any name with a folder separator and an 8-digit date in it.
bool looks_like_entry(std::string_view item) {
  if (item.empty() || item[0] == ':' || item[0] == '#') return false;
  if (starts_with(item, "../") || starts_with(item, "./") || starts_with(item, ".\\") ||
      starts_with(item, "..\\")) {
    return true;
  }
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (item.size() >= 3 && letter(item[0]) && item[1] == ':' &&
      (item[2] == '\\' || item[2] == '/')) {
    return true;
  }
  if (item.find_first_of("\\/") == std::string_view::npos) return false;
  int digits = 0;
  for (char c : item) {
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits == 8) return true;
  }
  return false;
}

// One line on standard error before the stop: which line was read as the
// output-file line, what it held, and the header the projection calls for.
void explain_header_order(const RunState& state, RunConsole& console, std::size_t line,
                          std::string_view found, bool ellipsoid_line, bool utm) {
  std::string header = "the projection line";
  if (ellipsoid_line || utm) header += ", the ellipsoid line";
  if (utm) header += ", the zone line";
  header += ", the time-step line, then :outputFile";
  const std::string projection(trim_right(state.coordsys_temp));
  console.warnings() << state.cfgfile << ", line " << line
                     << ": expected the output-file line (:outputFile and the dated level "
                        "file's name), found \""
                     << trim_right(found.substr(0, 60)) << "\"; with the projection \""
                     << projection << "\" the header lines are " << header
                     << " (projections are LATLONG, LatLong, latlong, Lambert, UTM or any "
                        "other text without an ellipsoid line)\n";
}

// Counts the download entries, every line whose first item begins with ..\..\,
// and keeps each line that looks like an entry written another way for a
// warning: it names a download the run would silently leave out.
void count_entries(RunState& state, ff::Lines& lines) {
  std::string first;
  state.ndown = 0;
  state.uncounted_entries.clear();
  while (!lines.at_end()) {
    ff::ListRead read(lines);
    if (read.take_text(first, std::string::npos) == ff::Status::end_of_file) break;
    if (starts_with(first, "..\\..\\")) {
      ++state.ndown;
      continue;
    }
    // The raw first word: a free-format read stops at the first slash, so
    // "../../wsc/..." reads as "..".
    const std::size_t number = read.line_number();
    std::string_view word = lines.lines[number - 1];
    word.remove_prefix(std::min(word.find_first_not_of(" \t"), word.size()));
    word = word.substr(0, word.find_first_of(" \t,"));
    if (looks_like_entry(word)) {
      state.uncounted_entries.emplace_back(static_cast<int>(number), std::string(word));
    }
  }
}

// What the projection line calls for after it.
struct HeaderShape {
  bool ellipsoid_line = false;
  bool utm = false;
};

// The projection, ellipsoid and zone lines, as many as the projection calls for.
HeaderShape read_projection_lines(RunState& state, ff::Lines& lines) {
  std::string junk(20, ' ');
  {
    ff::ListRead read(lines);
    read.take_text(junk, 20);
    if (failed(read.take_text(state.coordsys_temp, 10))) {
      read_error(state, read.line_number(), "end of file where the projection line was expected");
    }
  }
  const std::string_view proj7 = std::string_view(state.coordsys_temp).substr(0, 7);
  HeaderShape shape;
  shape.ellipsoid_line =
      proj7 == "LATLONG" || proj7 == "LatLong" || proj7 == "latlong" || proj7 == "Lambert";
  shape.utm = std::string_view(state.coordsys_temp).substr(0, 3) == "UTM";
  if (shape.ellipsoid_line || shape.utm) {
    ff::ListRead read(lines);
    read.take_text(junk, 20);
    if (failed(read.take_text(state.ellipsoid, 10))) {
      read_error(state, read.line_number(), "end of file where the ellipsoid line was expected");
    }
  }
  if (shape.utm) {
    ff::ListRead read(lines);
    read.take_text(junk, 20);
    const ff::Status s = read.take(state.zone);
    if (s == ff::Status::end_of_file) {
      read_error(state, read.line_number(), "end of file where the zone line was expected");
    }
    if (s == ff::Status::bad_value) {
      read_error(state, read.line_number(), "the zone must be a whole number");
    }
  }
  return shape;
}

// The time-step line and the output-file line. An unreadable time-step line is
// let pass here: deltat keeps its value and is checked once the whole file has
// been read. The output-file line must follow it, or the run stops.
void read_step_and_output(RunState& state, RunConsole& console, ff::Lines& lines,
                          const HeaderShape& shape) {
  std::string junk(20, ' ');
  {
    ff::ListRead read(lines);
    read.take_text(junk, 20);
    read.take(state.deltat);
  }
  std::string output_name = state.fln[999];
  bool output_ok;
  std::size_t output_line = 0;
  {
    ff::ListRead read(lines);
    const ff::Status key = read.take_text(junk, 20);
    output_line = read.line_number();
    const ff::Status name = read.take_text(output_name, std::string::npos);
    output_ok = !failed(key) && !failed(name) && starts_with(junk, ":outputFile");
  }
  if (!output_ok) {
    const std::string_view found = output_line >= 1 && output_line <= lines.lines.size()
                                       ? lines.lines[output_line - 1]
                                       : std::string_view{};
    explain_header_order(state, console, output_line, found, shape.ellipsoid_line, shape.utm);
    raise_stop(console, stops::output_line_missing);
  }
  state.output_line = static_cast<int>(output_line);
  state.fln[999] = output_name;
}

// The entries follow the output-file line, one per line. An entry that cannot
// be read (the file ends first, or its item is empty) names no file. The last
// one is then moved by the date rule.
void read_entries(RunState& state, RunConsole& console, ff::Lines& lines) {
  for (int j = 1; j <= state.ndown; ++j) {
    std::string entry;
    ff::ListRead read(lines);
    if (read.take_text(entry, std::string::npos) != ff::Status::ok) entry.clear();
    state.entries.push_back(std::move(entry));
  }
  state.entries_written = state.entries;
  state.last_entry_redated =
      !state.entries.empty() && date_rule_moves(state.entries.back(), state.cday);
  if (state.last_entry_redated) {
    state.entries.back() = entry_on_day(state.entries.back(), state.cday);
    for (int i = 1; i <= state.nsta; ++i) say_fixed(console, state.entries.back());
  }
}

// The tb0 header texts and the columns' metadata of the products.
void set_product_header(RunState& state) {
  state.zone = 17;
  state.source_file = "ON_nnAAnnn_daily_hydrometric.csv";
  state.written_by = fixed_text("Quellix = Quellix.exe", 40);
  state.data_name = fixed_text("WSC provisional flows", 40);
  state.nodata_value = kNoData;
  state.unit_conversion = 1.0f;
  state.num_columns = state.nsta;
  state.time_step = state.deltat;
  state.second_locations = false;
  for (int i = 0; i < state.nsta; ++i) {
    const auto k = static_cast<std::size_t>(i);
    state.column_units[k] = fixed_text("cms", 10);
    state.column_type[k] = fixed_text("float", 10);
    state.gname[k] = fixed_text(state.idsta[k], 12);
    state.value1[k] = 1.0f;
    state.coeff1[k] = state.coeff2[k] = state.coeff3[k] = state.coeff4[k] = 0.0f;
  }
  state.coeff_lines = true;
}

// Checked after the whole file, so that a file with a header line too many or
// too few still stops at the output-file test first. A time step of 0 or less
// would divide by zero when the series is thinned to it.
void check_time_step(const RunState& state) {
  if (state.nsta == 0) {
    // Without stations the header lines are never read, so there is no time step either.
    raise_error(state.cfgfile +
                ": the time-step line was not read because level_station_list.xyz lists no "
                "station; the products need a positive whole number of hours");
  }
  if (state.deltat <= 0) {
    raise_error(state.cfgfile +
                ": the time-step line (after the projection lines) must give a positive "
                "whole number of hours; read " +
                std::to_string(state.deltat));
  }
}

}  // namespace

void read_run_config(RunState& state, RunConsole& console) {
  say_empty(console);

  std::string bytes;
  if (!read_file(state.cfgfile, bytes)) {
    raise_error("Cannot read the run configuration file " + state.cfgfile);
  }
  take_as_text(state.cfgfile, bytes, console);
  ff::Lines lines = ff::split_lines(bytes);

  count_entries(state, lines);
  say(console, "# entires in config file =", state.ndown);
  say(console, "Creating the input file names");

  // The header and the entries are read once from the top of the file; only
  // the console line of the date rule is repeated per station.
  state.entries.clear();
  state.entries_written.clear();
  if (state.nsta > 0) {
    lines.next = 0;
    const HeaderShape shape = read_projection_lines(state, lines);
    read_step_and_output(state, console, lines, shape);
    read_entries(state, console, lines);
  }
  set_product_header(state);
  check_time_step(state);
}

}  // namespace quellix
