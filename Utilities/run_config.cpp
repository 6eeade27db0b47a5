#include "Utilities/run_config.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/date_rule.hpp"
#include "Utilities/input_text.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/free_format.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

using ff::failed;

[[noreturn]] void read_error(const RunState& state, std::size_t line, std::string_view expected) {
  raise_error(state.config_name + ", line " + std::to_string(line) + ": " + std::string(expected));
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
  const std::string projection(trim_right(state.projection));
  console.warnings() << state.config_name << ", line " << line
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
  state.download_count = 0;
  state.uncounted_entries.clear();
  state.entry_lines.clear();
  while (!lines.at_end()) {
    ff::ListRead read(lines);
    if (read.take_text(first, std::string::npos) == ff::Status::end_of_file) break;
    if (starts_with(first, "..\\..\\")) {
      ++state.download_count;
      state.entry_lines.push_back(static_cast<int>(read.line_number()));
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

// Keeps what a header line held for the warnings about it.
void note_header_line(RunState& state, std::size_t line, const char* expected,
                      const std::string& junk, std::string value) {
  state.header_lines_read.push_back(
      {static_cast<int>(line), expected, std::string(trim_right(junk)), std::move(value)});
}

// The items of a line as written, up to `n` of them, separated as a
// free-format read separates them (blanks, commas); quotes are not undone.
std::vector<std::string_view> raw_items(std::string_view line, std::size_t n) {
  std::vector<std::string_view> items;
  std::size_t at = 0;
  while (items.size() < n) {
    at = line.find_first_not_of(" \t,", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t,", at), line.size());
    items.push_back(line.substr(at, end - at));
    at = end;
  }
  return items;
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
    if (failed(read.take_text(state.projection, 10))) {
      read_error(state, read.line_number(), "end of file where the projection line was expected");
    }
    note_header_line(state, read.line_number(), ":Projection", junk,
                     std::string(trim_right(state.projection)));
  }
  const std::string_view proj7 = std::string_view(state.projection).substr(0, 7);
  HeaderShape shape;
  shape.ellipsoid_line =
      proj7 == "LATLONG" || proj7 == "LatLong" || proj7 == "latlong" || proj7 == "Lambert";
  shape.utm = std::string_view(state.projection).substr(0, 3) == "UTM";
  if (shape.ellipsoid_line || shape.utm) {
    ff::ListRead read(lines);
    read.take_text(junk, 20);
    if (failed(read.take_text(state.ellipsoid, 10))) {
      read_error(state, read.line_number(), "end of file where the ellipsoid line was expected");
    }
    note_header_line(state, read.line_number(), ":Ellipsoid", junk,
                     std::string(trim_right(state.ellipsoid)));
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
    note_header_line(state, read.line_number(), ":Zone", junk,
                     s == ff::Status::ok ? std::to_string(state.zone) : std::string());
  }
  return shape;
}

// The time-step line and the output-file line. An unreadable time-step line is
// let pass here: step_hours keeps its value and is checked once the whole file has
// been read. The output-file line must follow it, or the run stops.
void read_step_and_output(RunState& state, RunConsole& console, ff::Lines& lines,
                          const HeaderShape& shape) {
  std::string junk(20, ' ');
  {
    ff::ListRead read(lines);
    read.take_text(junk, 20);
    const ff::Status step = read.take(state.step_hours);
    const std::size_t line = read.line_number();
    if (step == ff::Status::bad_value && line <= lines.lines.size()) {
      // Kept for the stop's line: "read 0" would not say what was wrong.
      const auto items = raw_items(lines.lines[line - 1], 2);
      if (items.size() == 2) state.deltat_item = items[1];
    }
    if (step != ff::Status::end_of_file) {
      note_header_line(
          state, line, ":deltaT", junk,
          step == ff::Status::ok ? std::to_string(state.step_hours) : state.deltat_item);
    }
  }
  std::string output_name;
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
  state.output = OutputName(std::move(output_name), static_cast<int>(output_line),
                            std::string(lines.lines[output_line - 1]));
}

// The first item of line `number` (1-based) as an entry is read: empty when
// it cannot be read.
std::string entry_at(ff::Lines& lines, int number) {
  std::string entry;
  lines.next = static_cast<std::size_t>(number - 1);
  ff::ListRead read(lines);
  if (read.take_text(entry, std::string::npos) != ff::Status::ok) entry.clear();
  return entry;
}

// The entries are the lines the count counted, in file order; every other
// line after the output-file line is passed over (and named in a warning), so
// that a comment or an entry written another way never shifts the entries.
// An entry that cannot be read (its item is empty) names no file. The last
// one is then moved by the date rule.
void read_entries(RunState& state, RunConsole& console, ff::Lines& lines) {
  const std::size_t after_output = lines.next;
  for (const int number : state.entry_lines) {
    std::string entry = entry_at(lines, number);
    // A second item holding a backslash is the rest of a folder name that a
    // blank cut off: the entry read is not the one written.
    const auto items = raw_items(lines.lines[static_cast<std::size_t>(number - 1)], 2);
    // A slash ends the items of a line: "..\\..\\wsc/20261104\\ON_" reads as
    // "..\\..\\wsc", a folder of no download.
    if (!items.empty() && items[0].front() != '\'' && items[0].front() != '"' &&
        items[0].find('/') != std::string_view::npos) {
      state.slashed_entries.emplace_back(number, std::string(items[0]));
    }
    if (items.size() == 2 && items[0].front() != '\'' && items[0].front() != '"' &&
        items[1].find('\\') != std::string_view::npos) {
      const std::string_view line = lines.lines[static_cast<std::size_t>(number - 1)];
      const std::size_t from = static_cast<std::size_t>(items[0].data() - line.data());
      const std::size_t to =
          static_cast<std::size_t>(items[1].data() - line.data()) + items[1].size();
      state.cut_entries.emplace_back(number, std::string(line.substr(from, to - from)));
    }
    state.entries.push_back(std::move(entry));
  }
  // The other lines after the output-file line, unless already named as
  // entries written another way.
  for (std::size_t k = after_output; k < lines.lines.size(); ++k) {
    const int number = static_cast<int>(k + 1);
    const std::string_view text = trim_right(lines.lines[k]);
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) continue;
    if (std::find(state.entry_lines.begin(), state.entry_lines.end(), number) !=
        state.entry_lines.end()) {
      continue;
    }
    const bool named = std::any_of(state.uncounted_entries.begin(), state.uncounted_entries.end(),
                                   [number](const auto& u) { return u.first == number; });
    if (!named) state.other_lines.emplace_back(number, std::string(text.substr(start)));
  }
  state.entries_written = state.entries;
  state.last_entry_redated =
      !state.entries.empty() &&
      date_rule_moves(state.entries.back(), state.today_yyyymmdd, state.year_run);
  if (state.last_entry_redated) {
    state.entries.back() = entry_on_day(state.entries.back(), state.today_yyyymmdd);
    for (int i = 1; i <= state.station_count; ++i) say_fixed(console, state.entries.back());
  }
}

// The tb0 header texts and the columns' metadata of the products.
void set_product_header(RunState& state) {
  state.coordsys_temp = state.projection;
  state.zone = 17;
  state.source_file = "ON_nnAAnnn_daily_hydrometric.csv";
  state.written_by = fixed_text("Quellix = Quellix.exe", 40);
  state.data_name = fixed_text("WSC provisional flows", 40);
  state.nodata_value = kNoData;
  state.unit_conversion = 1.0f;
  state.num_columns = state.station_count;
  state.time_step = state.step_hours;
  state.second_locations = false;
  for (int i = 0; i < state.station_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    state.column_units[k] = fixed_text("cms", 10);
    state.column_type[k] = fixed_text("float", 10);
    state.gname[k] = fixed_text(state.station_ids[k], 12);
    state.value1[k] = 1.0f;
    state.coeff1[k] = state.coeff2[k] = state.coeff3[k] = state.coeff4[k] = 0.0f;
  }
  state.coeff_lines = true;
}

// Checked after the whole file, so that a file with a header line too many or
// too few still stops at the output-file test first. A time step of 0 or less
// would divide by zero when the series is thinned to it.
void check_time_step(const RunState& state) {
  if (state.station_count == 0) {
    // Without stations the header lines are never read, so there is no time step either.
    raise_error(state.config_name +
                ": the time-step line was not read because level_station_list.xyz lists no "
                "station; the products need a positive whole number of hours");
  }
  if (state.step_hours <= 0) {
    raise_error(state.config_name +
                ": the time-step line (after the projection lines) must give a positive "
                "whole number of hours; read " +
                (state.deltat_item.empty()
                     ? std::to_string(state.step_hours)
                     : "\"" + state.deltat_item + "\", which is not a whole number"));
  }
}

}  // namespace

std::vector<std::string> download_entries(std::string_view text) {
  ff::Lines lines = ff::split_lines(text);
  RunState state;
  count_entries(state, lines);
  std::vector<std::string> entries;
  for (const int number : state.entry_lines) entries.push_back(entry_at(lines, number));
  return entries;
}

void read_run_config(RunState& state, RunConsole& console) {
  say_empty(console);

  std::string bytes;
  if (!read_file(state.config_name, bytes)) {
    raise_error("Cannot read the run configuration file " + state.config_name);
  }
  take_as_text(state.config_name, bytes, console);
  ff::Lines lines = ff::split_lines(bytes);

  count_entries(state, lines);
  say(console, "# entires in config file =", state.download_count);
  say(console, "Creating the input file names");

  // The header and the entries are read once from the top of the file; only
  // the console line of the date rule is repeated per station.
  state.entries.clear();
  state.entries_written.clear();
  state.header_lines_read.clear();
  state.other_lines.clear();
  state.cut_entries.clear();
  state.slashed_entries.clear();
  state.deltat_item.clear();
  if (state.station_count > 0) {
    lines.next = 0;
    const HeaderShape shape = read_projection_lines(state, lines);
    read_step_and_output(state, console, lines, shape);
    read_entries(state, console, lines);
  }
  set_product_header(state);
  check_time_step(state);
}

}  // namespace quellix
