// One station file read alone, everything its reading told written out as
// text: two ways of reading the same bytes must give the same text.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "Utilities/hourly_series.hpp"
#include "Utilities/station_file.hpp"

namespace quellix::testing {

// Every reporter call, in order; levels as their bits, so that no two
// levels print alike.
struct IntakeTranscript : IntakeReporter {
  std::string text;
  void line_passed_over(int, int, const std::string&, long line_number, LineFault fault,
                        std::string_view line) override {
    text += "passed " + std::to_string(line_number) + " " + describe(fault) + " [" +
            std::string(line) + "]\n";
  }
  void reading_placed(int station, int row, const CsvReading& r) override {
    text += "placed " + std::to_string(station) + " " + std::to_string(row) + " " +
            std::to_string(r.year) + "-" + std::to_string(r.month) + "-" + std::to_string(r.day) +
            " " + std::to_string(r.hour) + ":" + std::to_string(r.minute) + " " +
            std::to_string(offset_of(r)) + " " + bits(level_of(r)) + " [" + std::string(r.station) +
            "]\n";
  }
  static std::string bits(float v) { return std::to_string(std::bit_cast<std::uint32_t>(v)); }
};

// Reads `bytes` as the only file of station 02GA003 in 2020, looking only at
// the lines of filled hours (`shortcut`) or reading every line in full;
// returns what it told, its counts and the hours it filled.
inline std::string read_file_alone(std::string_view bytes, bool shortcut) {
  RunState state;
  state.year_run = 2020;
  state.station_count = 1;
  allocate_tables(state, 1);
  state.station_ids = {"02GA003"};
  IntakeTranscript seen;
  std::string scratch;
  const FileCounts c = read_station_file(StationCells(state, 1), seen, 1, "ON_02GA003.csv", bytes,
                                         scratch, shortcut);
  seen.text += "counts " + std::to_string(c.data_lines) + " " + std::to_string(c.passed_over) +
               " " + std::to_string(c.readings) + " " + std::to_string(c.in_year) + " " +
               std::to_string(c.placed) + " [" + c.other_station + "] " + (c.cut ? "cut" : "") +
               "\n";
  // The hours filled, found word by word in the station's flags.
  for (std::size_t w = 0; w < state.data_flag.cells.size(); ++w) {
    for (std::uint64_t set = state.data_flag.cells[w]; set != 0; set &= set - 1) {
      const int row = static_cast<int>(w * 64) + std::countr_zero(set) + 1;
      seen.text +=
          std::to_string(row) + "=" + IntakeTranscript::bits(state.hourly_levels.at(row, 1)) + "\n";
    }
  }
  return seen.text;
}

}  // namespace quellix::testing
