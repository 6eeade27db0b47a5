// A whole station file with any content, read as the one station file of a
// one-station watershed: every hour filled lies in the year's table and holds
// a finite level or the no-data value; hours not filled keep the no-data value.
// Looking only at the lines of filled hours tells, counts and fills exactly
// what reading every line in full does.
#include <cmath>
#include <cstring>
#include <string>

#include "Utilities/phases.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quellix;

namespace {

// What one reading of the file told, in order.
struct Transcript : IntakeReporter {
  std::string text;
  void line_passed_over(int, int, const std::string&, long line_number, LineFault fault,
                        std::string_view line) override {
    text += "passed " + std::to_string(line_number) + " " +
            std::to_string(static_cast<int>(fault)) + " [" + std::string(line) + "]\n";
  }
  void reading_placed(int, int row, const CsvReading& r) override {
    const float level = level_of(r);
    std::uint32_t bits;
    std::memcpy(&bits, &level, 4);
    text += "placed " + std::to_string(row) + " " + std::to_string(r.minute) + " " +
            std::to_string(offset_of(r)) + " " + std::to_string(bits) + " [" +
            std::string(r.station) + "]\n";
  }
};

std::string read_alone(std::string_view bytes, bool shortcut) {
  RunState state;
  state.year_run = 2020;
  state.nsta = 1;
  allocate_tables(state, 1);
  state.idsta = {"02GA003"};
  Transcript seen;
  std::string scratch;
  const FileCounts c = read_station_file(state, seen, 1, 1, "f", bytes, scratch, shortcut);
  seen.text += std::to_string(c.data_lines) + " " + std::to_string(c.passed_over) + " " +
               std::to_string(c.readings) + " " + std::to_string(c.in_year) + " " +
               std::to_string(c.placed) + " [" + c.other_station + "] " + (c.cut ? "cut" : "");
  return seen.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDir scratch;
  std::filesystem::create_directories("debug");
  fuzz::write_file("wsc/ON_02GA003_daily_hydrometric.csv", fuzz::as_text(data, size));

  FUZZ_CHECK(read_alone(fuzz::as_text(data, size), true) ==
             read_alone(fuzz::as_text(data, size), false));

  RunState state;
  state.year_run = 2020;
  state.nhours = 1800;
  state.deltat = 1;
  state.nsta = 1;
  allocate_tables(state, state.nsta);
  state.idsta = {"02GA003"};
  state.ndown = 1;
  state.entries = {"wsc\\ON_"};
  state.info_file.open_at_start();
  state.problems_file.open_at_start();
  RunConsole console;
  IntakeReporter reporter;
  read_csv_files(state, console, reporter);

  FUZZ_CHECK(state.data_flag.rows == kYearHours && state.outarray_temp.rows == kYearHours);
  for (int row = 1; row <= kYearHours; ++row) {
    const float v = state.outarray_temp.at(row, 1);
    if (state.data_flag.test(row, 1)) {
      FUZZ_CHECK(std::isfinite(v) || v == kNoData);
    } else {
      FUZZ_CHECK(v == kNoData);
    }
  }
  return 0;
}
