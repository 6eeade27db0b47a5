// The yearly record list and record file with any content, merged into the
// run's sparse matrices. The input is the list, then a 0xFF byte, then the
// record file (named rec.txt by the seeds). The merge either stops with one
// of its texts or completes; the shifted series starts with the no-data hours,
// and a station the record did not replace (no CSV file filled any hour)
// holds the no-data value in every row.
#include <algorithm>
#include <cstring>
#include <string>

#include "Utilities/phases.hpp"
#include "common/files.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::size_t cut = input.find('\xff');
  const std::string_view list = input.substr(0, cut);
  const std::string_view record = cut == std::string_view::npos ? "" : input.substr(cut + 1);

  // The list names the record file: keep it in the scratch folder, away from
  // devices such as /dev/zero that would never end.
  const std::size_t line2 = list.find('\n');
  if (line2 != std::string_view::npos) {
    const std::string_view name =
        list.substr(line2 + 1).substr(0, list.find('\n', line2 + 1) - line2 - 1);
    if (name.find_first_of("/\\") != std::string_view::npos) return -1;
  }

  const fuzz::ScratchDir scratch;
  fuzz::write_file("2020_PCdly.cfg", list);
  fuzz::write_file("rec.txt", record);

  RunState state;
  state.year_run = 2020;
  state.hours_to_write = 1800;
  state.step_hours = 1 + static_cast<int>(size % 3);
  state.station_count = 2;
  allocate_tables(state, state.station_count);
  state.station_ids = {"02GA003", "02GA034"};
  state.gname = {fixed_text("02GA003", 12), fixed_text("02GA034", 12)};
  fuzz::NullConsole console;
  try {
    merge_and_shift(state, console);
  } catch (const RunStop& stop) {
    FUZZ_CHECK(stop.text() == "Program aborted @ 42" || stop.text() == "program aborted @ 99" ||
               stop.text().rfind("2020_PCdly.cfg, line ", 0) == 0);
    return 0;
  }
  const int rows = std::min(state.hours_to_write / state.step_hours, state.outarray.rows);
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= state.utc_shift / state.step_hours; ++i)
      FUZZ_CHECK(state.outarray.at(i, j) == kNoData);
    if (state.record_replaced[static_cast<std::size_t>(j - 1)] != 0) continue;
    for (int i = 1; i <= rows; ++i) FUZZ_CHECK(state.outarray.at(i, j) == kNoData);
  }
  return 0;
}
