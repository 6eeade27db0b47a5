/*
 * Turns an optional text file of named levels per station into warnings about stations whose
 * newest value has reached one of them. Reading goes from raw bytes to parsed lines, then to
 * `station_levels`, indexed like the station list; whatever is rejected becomes text in
 * `level_problems` and does not stop the run. The search for reached levels works later on
 * `outarray` and the rows that `review_new_rows` found, so it needs both steps done first. Its
 * results stay in `above_levels`, from which one sentence per station can be made.
 */
#include "Utilities/level_thresholds.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>
#include <unordered_map>

#include "Utilities/product_review.hpp"
#include "Utilities/run_state.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr const char* kExample = "as watch=170.10";

bool is_station_number(std::string_view item) {
  return item.size() == 7 && std::all_of(item.begin(), item.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
         });
}

// The byte is compared as unsigned: where char is signed, bytes from 0x80 up would be negative and
// count as control characters, and accented names would be refused.
bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// An item as a warning shows it, in quotes: control characters as '?' (they
// would reach a terminal), long ones cut.
std::string shown(std::string_view item) {
  constexpr std::size_t kShown = 40;
  std::string out(item.substr(0, kShown));
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  if (item.size() > kShown) out += "...";
  return "\"" + out + "\"";
}

// The items of a line, split at blanks and tabs.
std::vector<std::string_view> items_of(std::string_view line) {
  // The items are views into the caller's line, so they hold only as long as its bytes do.
  std::vector<std::string_view> items;
  std::size_t at = line.find_first_not_of(kBlanks);
  while (at != std::string_view::npos) {
    // An item that runs to the end of the line finds no blank after it; the minimum turns that
    // npos into the line's length.
    const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
    items.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(kBlanks, end);
  }
  return items;
}

// One level item; "" and `level` set when it is one, else what is wrong.
std::string read_level(std::string_view item, NamedLevel& level) {
  // The first '=' splits the item, so a name cannot hold one: "a=b=1" gives the name "a" and the
  // value "b=1", which is then refused as a number.
  const std::size_t eq = item.find('=');
  if (eq == std::string_view::npos) {
    return shown(item) + " is not a level (expected name=value, " + kExample + ")";
  }
  const std::string_view name = item.substr(0, eq);
  const std::string_view value = item.substr(eq + 1);
  if (name.empty()) return shown(item) + " has no name (expected name=value, " + kExample + ")";
  if (has_control(name)) return "the level name in " + shown(item) + " holds a control character";
  if (value.empty()) {
    return shown(item) + " has no value (expected a number in metres, " + kExample + ")";
  }
  float metres = 0.0f;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), metres);
  if (ec == std::errc::result_out_of_range) {
    return shown(item) + ": " + shown(value) + " is not a finite number of metres";
  }
  // A number followed by anything else is refused too: for "170,10" the conversion succeeds but
  // stops at the comma, before the end of the value.
  if (ec != std::errc() || end != value.data() + value.size()) {
    return shown(item) + ": " + shown(value) +
           " is not a number (expected metres with a decimal point, " + kExample + ")";
  }
  // from_chars accepts "inf" and "nan" as numbers, so they get this far without an error.
  if (!std::isfinite(metres)) {
    return shown(item) + ": " + shown(value) + " is not a finite number of metres";
  }
  level = {std::string(name), metres};
  return {};
}

}  // namespace

// Each line is taken whole or not at all: its first problem is recorded with the line number and
// none of its levels are kept, while the lines after it are still read.
LevelThresholds parse_level_thresholds(std::string_view bytes, std::string_view file_name) {
  LevelThresholds out;
  // A UTF-8 byte order mark would otherwise stick to the first station number and make it ten
  // bytes long.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  int number = 0;
  std::unordered_map<std::string, int> kept;  // a station's number, its line
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    // Counted before blank and comment lines are passed over, so the numbers in the warnings match
    // those an editor shows.
    ++number;
    // The carriage return of a Windows line end is not among the blanks items are split at; left
    // in place it would make "170.10" at the end of a line an invalid number.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> items = items_of(line);
    if (items.empty()) continue;

    std::string problem;
    LevelThresholds::Station station;
    station.number = std::string(items.front());
    station.line = number;
    if (!is_station_number(items.front())) {
      problem = shown(items.front()) +
                " is not a station number (expected 7 digits and capital letters, as 02GA016)";
    } else if (items.size() == 1) {
      problem = "station " + station.number + " has no level (expected name=value after it, " +
                kExample + ")";
    } else if (const auto first = kept.find(station.number); first != kept.end()) {
      problem = "station " + station.number + " again (first on line " +
                std::to_string(first->second) + ")";
    }
    for (std::size_t k = 1; k < items.size() && problem.empty(); ++k) {
      NamedLevel level;
      problem = read_level(items[k], level);
      if (!problem.empty()) break;
      if (std::any_of(station.levels.begin(), station.levels.end(),
                      [&](const NamedLevel& l) { return l.name == level.name; })) {
        problem = "the level name " + shown(level.name) + " is used twice";
        break;
      }
      station.levels.push_back(std::move(level));
    }
    if (problem.empty()) {
      // Only an accepted line claims its station: after a refused line for 02GA016, a later
      // correct one still counts and is not called a repeat.
      kept.emplace(station.number, number);
      out.stations.push_back(std::move(station));
    } else {
      out.problems.push_back({number, std::string(file_name) + ", line " + std::to_string(number) +
                                          ": " + problem + "; the line is skipped"});
    }
  }
  return out;
}

void read_level_thresholds(RunState& state) {
  // Emptied before anything can fail, so each early return below leaves every station without
  // levels and nothing from an earlier reading.
  state.station_levels.assign(static_cast<std::size_t>(std::max(state.station_count, 0)), {});
  state.level_problems.clear();
  const std::string name = kLevelThresholdsFile;
  int error = input_status(name);
  // The file is optional: its absence gives no levels and no warning.
  if (is_absent(error)) return;
  std::string bytes;
  // A failed read that sets no error code is given EIO, so that the check below still reports it.
  if (error == 0 && !read_file(name, bytes, error)) error = error != 0 ? error : EIO;
  if (error != 0) {
    state.level_problems.push_back(input_problem(name, error) + ": no level is looked at");
    return;
  }
  if (from_utf16(bytes) == Utf16::unconvertible) {
    state.level_problems.push_back(name +
                                   ": saved as UTF-16 (\"Unicode\") with characters beyond "
                                   "one-byte text; save it as UTF-8: no level is looked at");
    return;
  }
  LevelThresholds file = parse_level_thresholds(bytes, name);
  // The parser's problems are taken over so that stations missing from the list can join them
  // before the sort.
  std::vector<LevelThresholds::Problem> problems = std::move(file.problems);
  // The list may write a number in small letters; the provider, and this
  // file, in capitals.
  std::unordered_multimap<std::string, std::size_t> listed;
  for (int i = 1; i <= state.station_count; ++i) {
    std::string id = station_id(state, i);
    for (char& c : id) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    listed.emplace(std::move(id), static_cast<std::size_t>(i - 1));
  }
  for (LevelThresholds::Station& s : file.stations) {
    // An empty range means the station is not in the list, which is reported below.
    const auto [first, last] = listed.equal_range(s.number);
    // A station listed twice has both its columns looked at.
    for (auto it = first; it != last; ++it) state.station_levels[it->second] = s.levels;
    if (first == last) {
      problems.push_back({s.line, name + ", line " + std::to_string(s.line) + ": station " +
                                      s.number +
                                      " is not in level_station_list.xyz: its levels are not "
                                      "looked at"});
    }
  }
  // Told in the file's order, as a person editing it goes down its lines.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const auto& a, const auto& b) { return a.line < b.line; });
  for (LevelThresholds::Problem& p : problems) state.level_problems.push_back(std::move(p.text));
}

std::vector<std::string> level_problem_warnings(const RunState& state) {
  const std::vector<std::string>& all = state.level_problems;
  std::vector<std::string> out(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              all.size(), kLevelProblemsTold)));
  if (all.size() > kLevelProblemsTold) {
    out.push_back(std::string(kLevelThresholdsFile) + ": " +
                  std::to_string(all.size() - kLevelProblemsTold) + " more problem(s) not shown");
  }
  return out;
}

// Reads the dated rows from `outarray`, so it must run before `write_level_products` fills the top
// rows with the no-data value for the placeholders.
void find_above_levels(RunState& state) {
  state.above_levels.clear();
  const ProductReview& review = state.review;
  const int rows = std::min(review.rows, state.outarray.rows);
  const int step = std::max(state.step_hours, 1);
  // Whole rows in the period; a step longer than `kChangeHours` gives 0, the loop over earlier
  // rows does not run, and the change stays unknown.
  const int change_rows = kChangeHours / step;
  // Bounded by the shorter list, so a state whose levels were not read gives no result instead of
  // an index past the end.
  const auto n = std::min(state.station_levels.size(), review.newest_row.size());
  for (std::size_t k = 0; k < n; ++k) {
    const std::vector<NamedLevel>& levels = state.station_levels[k];
    const int newest = review.newest_row[k];
    if (levels.empty() || newest < 1 || newest > rows) continue;
    const int station = static_cast<int>(k) + 1;
    const float value = state.outarray.at(newest, station);
    const NamedLevel* reached = nullptr;
    // Picks the highest level reached, whatever the order on the line; a value equal to a level
    // reaches it. With watch=170.10 and flood=171.00, a value of 170.50 gives watch.
    for (const NamedLevel& l : levels) {
      if (value >= l.metres && (reached == nullptr || l.metres > reached->metres)) reached = &l;
    }
    if (reached == nullptr) continue;

    AboveLevel above;
    above.station = station;
    above.level = reached->name;
    above.level_metres = reached->metres;
    above.since_row = newest;
    // Gaps do not end the stretch, but only a row with a value can start it. For a level of 170.10
    // and rows 5 to 9 holding 170.0, 170.2, no data, 170.3, 170.4, it goes back over the gap to
    // row 6 and stops at row 5.
    for (int r = newest - 1; r >= 1; --r) {
      const float v = state.outarray.at(r, station);
      if (v == kNoData) continue;
      if (v < reached->metres) break;
      above.since_row = r;
    }
    // NaN marks a change that could not be found, since 0 is a real change; `above_level_text`
    // then leaves the change out.
    above.change_metres = std::numeric_limits<float>::quiet_NaN();
    for (int back = change_rows; back >= 1; --back) {
      if (newest - back < 1) continue;
      const float v = state.outarray.at(newest - back, station);
      if (v == kNoData) continue;
      above.change_metres = value - v;
      above.change_hours = change_rows * step;
      break;
    }
    state.above_levels.push_back(std::move(above));
  }
}

std::string above_level_text(const RunState& state, const AboveLevel& above) {
  char metres[32];
  const auto end =
      std::to_chars(metres, metres + sizeof metres, static_cast<double>(above.level_metres),
                    std::chars_format::fixed, 2)
          .ptr;
  std::string text = station_id(state, above.station) + " is above its " + above.level + " level " +
                     std::string(metres, end) + " m since " + row_date_text(state, above.since_row);
  if (std::isnan(above.change_metres)) return text;
  const double cm = static_cast<double>(above.change_metres) * 100.0;
  const std::string hours = " in " + std::to_string(above.change_hours) + " hours";
  // Less than half a centimetre would round to "0 cm", so it is told as steady: 0.004 m is steady,
  // 0.126 m is told as 13 cm.
  if (std::fabs(cm) < 0.5) return text + ", steady" + hours;
  const long long whole = std::llround(std::fabs(cm));
  return text + (cm > 0 ? ", rising " : ", falling ") + std::to_string(whole) + " cm" + hours;
}

}  // namespace quellix
