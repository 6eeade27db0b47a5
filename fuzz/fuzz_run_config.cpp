// The run configuration file with any content, for a run of two stations:
// either a stop with a clear text, or a time step above 0 and one entry per
// download line counted.
#include <string>

#include "Utilities/phases.hpp"
#include "common/stop.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDir scratch;
  const std::string cfg = "2020_level.cfg";
  fuzz::write_file(cfg, fuzz::as_text(data, size));

  RunState state;
  state.config_name = cfg;
  state.year_run = 2020;
  state.today_yyyymmdd = "20200315";  // the date rule may redate the last entry
  state.station_count = 2;
  allocate_tables(state, state.station_count);
  state.station_ids = {"02GA003", "02GA034"};
  fuzz::NullConsole console;
  try {
    read_run_config(state, console);
  } catch (const RunStop& stop) {
    // Every stop names what went wrong: the output-file line's text, or the
    // file (with its line) and what was expected there.
    FUZZ_CHECK(stop.text() == "Program aborted in Quellix @ 291" ||
               stop.text().rfind(cfg + ", line ", 0) == 0 || stop.text().rfind(cfg + ": ", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(state.step_hours > 0);
  FUZZ_CHECK(state.download_count >= 0);
  FUZZ_CHECK(state.entries.size() == static_cast<std::size_t>(state.download_count));
  FUZZ_CHECK(state.time_step == state.step_hours);
  FUZZ_CHECK(state.gname.size() == 2 && state.gname[0].size() == 12);
  return 0;
}
