// level_thresholds.txt: the levels that matter at a station (a watch, a
// warning, the top of a dyke), and which stations' newest values in the dated
// product are at or above one of them.
//
// The file is optional and is news, never a fault: a missing file is silent,
// a bad line is skipped whole and named, and nothing here stops a run, makes
// its verdict not clean or changes an exit status. The run summary tells the
// stations at or above a level and the file's problems; --check tells both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quellix {

struct RunState;

// The file's name, in the working folder.
inline constexpr const char* kLevelThresholdsFile = "level_thresholds.txt";

// One named level of a station, in metres as the products hold levels.
struct NamedLevel {
  std::string name;
  float metres = 0.0f;
};

// What parse_level_thresholds found.
struct LevelThresholds {
  struct Station {
    std::string number;              // 7 digits and capital letters
    int line = 0;                    // the file's line that gave it, from 1
    std::vector<NamedLevel> levels;  // in the order the line writes them, at least one
  };
  std::vector<Station> stations;  // in file order, each number once
  // One per line skipped, in file order: its line and the text
  // "<file>, line <n>: <what was found and expected>; the line is skipped".
  struct Problem {
    int line = 0;
    std::string text;
  };
  std::vector<Problem> problems;
};

// Reads the bytes of a thresholds file. The rules:
// - a UTF-8 byte-order mark at the start is skipped; lines end with LF or
//   CRLF (the last one may have no line end);
// - `#` starts a comment that runs to the line's end; lines blank after that
//   are passed over;
// - items are separated by blanks or tabs; the first is a station number of
//   exactly 7 digits and capital letters (02GA016), each further item a
//   level `name=value`: a name of visible characters without `=`, a finite
//   number in metres (read with std::from_chars, so "170.10", "1.7e2"; no
//   sign '+', no decimal comma);
// - a line with any item that breaks these rules, with no level, with a
//   level name used twice, or with a station number given on an earlier
//   line kept is skipped whole and gives one problem naming `file_name`, the
//   line and what was expected; a station number's first good line is kept.
// Pure: no I/O, never throws except std::bad_alloc; any bytes are accepted.
LevelThresholds parse_level_thresholds(std::string_view bytes, std::string_view file_name);

// Reads kLevelThresholdsFile from the working folder, when it is there, into
// state.station_levels (sized station_count, by station index from 0, in the file's
// order) and state.level_problems: the file's problems and each of its
// stations that level_station_list.xyz does not list (numbers compared
// without regard to case, as the list may write small letters), in the
// file's line order. A file that
// is there but cannot be read is one problem. A missing file leaves both
// empty. Never stops the run.
// REQUIRES: the station list read (station_count, station_ids).
void read_level_thresholds(RunState& state);

// The warnings' texts of state.level_problems (without "warning: "), at
// most kLevelProblemsTold, then how many more: a file gone wrong throughout
// (decimal commas) would otherwise bury the run's other warnings.
inline constexpr std::size_t kLevelProblemsTold = 10;
std::vector<std::string> level_problem_warnings(const RunState& state);

// A station whose newest value in the dated product is at or above one of its levels.
struct AboveLevel {
  int station = 0;         // 1-based, as the product's columns
  std::string level;       // the name of the highest level reached
  float level_metres = 0;  // its value
  // The first row of the stretch of rows at or above that level that ends
  // with the newest value; rows without a value inside the stretch do not
  // end it (a hole of readings is no sign that the river fell).
  int since_row = 0;
  // The newest value minus the value kChangeHours before it (or the earliest
  // value after that within those hours), in metres; NaN when there is none.
  float change_metres = 0;
  int change_hours = 0;  // the hours those rows span (6 when :deltaT divides 6)
};
inline constexpr int kChangeHours = 6;

// Fills state.above_levels, in list order, from state.station_levels and the
// dated rows of `outarray`. REQUIRES: review_products done, and `outarray`
// still holding the dated rows (before the placeholders reuse it).
void find_above_levels(RunState& state);

// The summary's line for one station: "02GA003 is above its warning level
// 275.30 m since 2026-12-14 03:00, rising 12 cm in 6 hours" ("falling 3 cm",
// "steady" under half a centimetre, nothing after the date without a change).
std::string above_level_text(const RunState& state, const AboveLevel& above);

}  // namespace quellix
