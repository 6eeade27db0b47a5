// A whole station file with any content, read as the one station file of a
// one-station watershed, in the run's sparse matrices: every hour filled lies
// in the year's table and holds a finite level or the no-data value; hours not
// filled read as the no-data value and were never written.
// Looking only at the lines of filled hours tells, counts and fills exactly
// what reading every line in full does.
#include <cmath>
#include <string>

#include "Utilities/hourly_series.hpp"
#include "Utilities/phases.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/Utilities/intake_transcript.hpp"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDir scratch;
  fuzz::write_file("wsc/ON_02GA003_daily_hydrometric.csv", fuzz::as_text(data, size));

  FUZZ_CHECK(testing::read_file_alone(fuzz::as_text(data, size), true) ==
             testing::read_file_alone(fuzz::as_text(data, size), false));

  RunState state;
  state.year_run = 2020;
  state.hours_to_write = 1800;
  state.step_hours = 1;
  state.station_count = 1;
  allocate_tables(state, state.station_count);
  state.station_ids = {"02GA003"};
  state.download_count = 1;
  state.entries = {"wsc\\ON_"};
  RunConsole console;
  IntakeReporter reporter;
  read_csv_files(state, console, reporter);

  FUZZ_CHECK(state.data_flag.rows == kYearHours && state.hourly_levels.rows == kYearHours);
  // Rows outside the first and the last filled are known empty (series_level).
  for (int row = state.first_filled[0]; row <= state.last_filled[0]; ++row) {
    const float v = series_level(state, row, 1);
    if (state.data_flag.test(row, 1)) {
      FUZZ_CHECK(std::isfinite(v) || v == kNoData);
    } else {
      FUZZ_CHECK(v == kNoData && state.hourly_levels.at(row, 1) == 0.0f);
    }
  }
  return 0;
}
