#include "Utilities/yearly_record.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "common/fields.hpp"
#include "common/files.hpp"
#include "common/free_format.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {

namespace {

[[noreturn]] void list_error(const std::string& list, std::size_t line, std::string_view what) {
  raise_error(list + ", line " + std::to_string(line) + ": " + std::string(what));
}

// The line of station identifiers: each record column's identifier, echoed,
// and the column each station of the run takes (`list.source`).
void match_record_ids(const RunState& state, RunConsole& console, ff::Lines& lines,
                      RecordList& list) {
  // The identifiers are not kept: each is echoed and matched as it is read, so
  // that a list declaring a vast number of columns (a repeat count makes that
  // cheap) costs time in proportion to its echo, not memory. Each station takes
  // its values from the last column that carries its identifier.
  std::unordered_map<std::string, std::vector<int>> stations_by_name;
  for (int m = 0; m < state.station_count; ++m) {
    stations_by_name[std::string(trim_right(state.gname[static_cast<std::size_t>(m)]))].push_back(
        m);
  }
  std::vector<std::int64_t>& source = list.source;
  source.assign(static_cast<std::size_t>(state.station_count), -1);
  const std::int32_t nsta_yr = list.nsta_yr;
  const std::string& list_name = list.name;
  std::string label(20, ' ');
  {
    ff::ListRead read(lines);
    if (read.take_text(label, 20) == ff::Status::end_of_file) {
      list_error(list_name, read.line_number(),
                 "the list ends before its line of station identifiers");
    }
    std::string echo = fixed_text(label, 15);
    std::string id(7, ' ');
    std::string found;  // the first identifiers, for the message of a list that gives too few
    for (std::int32_t u = 0; u < nsta_yr; ++u) {
      const ff::Status status = read.take_text(id, 7);
      if (failed(status)) {
        list_error(list_name, read.line_number(),
                   "the list ends before its " + std::to_string(nsta_yr) + " station identifiers");
      }
      if (status != ff::Status::ok) {
        // A slash or empty items stand for the rest: the record's columns
        // would have no station, and the echo would be blanks by the million.
        list_error(list_name, read.line_number(),
                   "declares " + std::to_string(nsta_yr) + " station identifiers but gives " +
                       std::to_string(u) + (u == 0 ? "" : ":" + found) + (u > 20 ? " ..." : "") +
                       " (a slash or an empty item ends them); give one identifier per column");
      }
      if (u < 20) found.append(" ").append(trim_right(id));
      echo.append("   ");
      echo.append(id);
      if (echo.size() >= (1u << 16)) {
        console << echo;
        echo.clear();
      }
      const auto it = stations_by_name.find(std::string(trim_right(id)));
      if (it != stations_by_name.end()) {
        for (int m : it->second) source[static_cast<std::size_t>(m)] = u;
      }
    }
    echo.push_back('\n');
    console << echo;
  }
}

// Reads the record's `nhrs_yr` hourly lines into `flow`: the columns in
// `kept` (column, slot), each slot a year of values side by side.
void read_record_values(ff::Lines& lines, std::int32_t nsta_yr, int nhrs_yr,
                        const std::vector<std::pair<std::int64_t, int>>& kept,
                        std::vector<float>& flow, const std::function<void()>& problems_reading) {
  for (int k = 1; k <= nhrs_yr; ++k) {
    if (lines.at_end()) problems_reading();
    const std::string_view data = lines.lines[lines.next++];
    // Fields past the end of a short line read as blank, that is 0.0: only the
    // fields the line holds need reading.
    const std::int64_t present =
        data.size() > 16 ? static_cast<std::int64_t>((data.size() - 16 + 11) / 12) : 0;
    const std::int64_t fields = std::min<std::int64_t>(nsta_yr, present);
    std::size_t next_kept = 0;
    for (std::int64_t u = 0; u < fields; ++u) {
      const std::string_view field = data.substr(16 + 12 * static_cast<std::size_t>(u), 12);
      float value = 0.0f;
      if (!fields::read_fixed_real(field, 3, value)) problems_reading();
      if (next_kept < kept.size() && kept[next_kept].first == u) {
        flow[static_cast<std::size_t>(kept[next_kept].second) * static_cast<std::size_t>(nhrs_yr) +
             static_cast<std::size_t>(k - 1)] = value;
        ++next_kept;
      }
    }
  }
}

// The record file named by the list, read whole into `bytes`, its name
// echoed. False when there is none; stops the run when it cannot be read.
bool read_record_file(RunConsole& console, const std::string& record_name, std::string& bytes) {
  const std::string record_path(trim_right(record_name));
  if (!file_exists(record_path)) return false;
  say_empty(console);
  say(console, "Reading ", fixed_text(record_name, 128));
  if (int error = 0; !read_file(record_path, bytes, error)) {
    console.warnings() << input_problem(record_path, error) << '\n';
    raise_stop(console, stops::record_not_opened, fixed_text(record_name, 40));
  }
  return true;
}

// The record columns some station takes (`source`), in column order, each
// with its slot in the values read (0, 1, ...).
std::vector<std::pair<std::int64_t, int>> kept_columns(const std::vector<std::int64_t>& source) {
  std::vector<std::pair<std::int64_t, int>> kept;
  for (std::int64_t u : source) {
    if (u >= 0) kept.emplace_back(u, 0);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  for (std::size_t slot = 0; slot < kept.size(); ++slot) kept[slot].second = static_cast<int>(slot);
  return kept;
}

}  // namespace

bool read_record_list(const RunState& state, RunConsole& console, RecordList& list) {
  std::string list_name;
  fields::put_int(list_name, state.year_run, 4);
  list_name.append("_PCdly.cfg");
  say(console, list_name.substr(0, 14));
  list.name = list_name;
  if (!file_exists(list_name)) return false;
  say_empty(console);
  say(console, "Reading ", fixed_text(list_name, 20));

  std::string bytes;
  // A folder, a pipe or a device of that name is not read (a pipe would wait
  // for ever), and is named: a list that is there but cannot be read stops the run.
  if (int error = 0; !read_file(list_name, bytes, error)) {
    console.warnings() << input_problem(list_name, error) << '\n';
    raise_error("Cannot read the yearly record list " + list_name);
  }
  ff::Lines lines = ff::split_lines(bytes);

  // Line 2 in fixed columns: a label in 1 to 12, the record file's name in 13 to 42.
  if (lines.lines.size() < 2)
    list_error(list_name, lines.lines.size() + 1,
               "the list ends before the record file's name (line 2)");
  const std::string_view line2 = lines.lines[1];
  const std::string junk = fixed_text(line2.substr(0, 12), 12);
  const std::string record_name = fixed_text(line2.size() > 12 ? line2.substr(12, 30) : "", 30);
  say_fixed(console, junk + record_name);
  lines.next = 2;

  std::string label(20, ' ');
  std::int32_t nsta_yr = 0;
  {
    ff::ListRead read(lines);
    read.take_text(label, 20);
    const ff::Status s = read.take(nsta_yr);
    if (failed(s)) {
      list_error(list_name, read.line_number(),
                 "expected a label and the number of record columns (a whole number)");
    }
  }
  if (nsta_yr < 0) list_error(list_name, 3, "the number of record columns must not be negative");
  say(console, label.substr(0, 8), nsta_yr);

  list.nsta_yr = nsta_yr;
  list.record_name = record_name;
  match_record_ids(state, console, lines, list);
  return true;
}

void merge_yearly_record(RunState& state, RunConsole& console) {
  state.record_replaced.assign(static_cast<std::size_t>(state.station_count), 0);
  RecordList list;
  if (!read_record_list(state, console, list)) return;
  std::string bytes;
  if (!read_record_file(console, list.record_name, bytes)) return;
  ff::Lines lines = ff::split_lines(bytes);
  const std::string& record_name = list.record_name;
  const auto problems_reading = [&] {
    raise_stop(console, stops::record_unreadable, fixed_text(record_name, 40));
  };
  {
    // The header's first word is read and discarded (blank lines before it are passed over).
    ff::ListRead read(lines);
    std::string word;
    if (read.take_text(word, 20) == ff::Status::end_of_file) problems_reading();
  }

  // The record is the run year's: a leap year has 8784 hours, others 8760.
  const int nhrs_yr = is_leap_year_every_fourth(state.year_run) ? 8784 : 8760;
  const std::vector<std::pair<std::int64_t, int>> kept = kept_columns(list.source);
  std::vector<float> flow(static_cast<std::size_t>(nhrs_yr) * kept.size());
  read_record_values(lines, list.nsta_yr, nhrs_yr, kept, flow, problems_reading);

  // Every hour of the year is replaced, also hours the CSV files had filled.
  for (int m = 1; m <= state.station_count; ++m) {
    const std::int64_t u = list.source[static_cast<std::size_t>(m - 1)];
    if (u < 0) continue;
    const int slot = std::lower_bound(kept.begin(), kept.end(), std::make_pair(u, 0))->second;
    const float* column =
        flow.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(nhrs_yr);
    std::copy(column, column + nhrs_yr, state.hourly_levels.line(m));
    state.record_replaced[static_cast<std::size_t>(m - 1)] = 1;
  }
}

}  // namespace quellix
