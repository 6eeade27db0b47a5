// level_station_list.xyz with any content: the run either knows every station
// (one per line up to the last line that is not blank, every table sized for
// them) or stops with one of its texts.
#include <set>
#include <string>

#include "Utilities/phases.hpp"
#include "common/free_format.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz::as_text(data, size));
  // A list saved as UTF-16 is read as one-byte text when every character fits.
  std::string text = bytes;
  from_utf16(text);
  // Lines of only blanks and tabs at the end are not stations.
  const ff::Lines split = ff::split_lines(text);
  std::size_t nlines = split.lines.size();
  while (nlines > 0 && split.lines[nlines - 1].find_first_not_of(" \t") == std::string_view::npos) {
    --nlines;
  }
  // Each station costs three 8784-row columns: a few hundred stations already
  // make each run slow without reaching any new path.
  if (nlines > 64) return -1;

  const fuzz::ScratchDir scratch;
  fuzz::write_file("level_station_list.xyz", bytes);
  static const std::set<std::string> kStops = {
      "in Quellix at 241",
      "Warning: error with allocation in Quellix @ 239",
      "Warning: error with allocation of coeff`s arrays in Quellix",
      "Warning: error with allocation of outarray in Quellix ",
  };
  RunState state;
  fuzz::NullConsole console;
  try {
    read_station_list(state, console);
  } catch (const RunStop& stop) {
    FUZZ_CHECK(kStops.count(stop.text()) == 1);
    return 0;
  }
  const auto n = static_cast<std::size_t>(state.station_count);
  FUZZ_CHECK(n == nlines);
  FUZZ_CHECK(state.xsta.size() == n && state.ysta.size() == n && state.station_ids.size() == n);
  FUZZ_CHECK(state.gname.size() == n && state.column_units.size() == n);
  FUZZ_CHECK(state.data_flag.rows == kYearHours && state.data_flag.cols == state.station_count);
  FUZZ_CHECK(state.outarray.rows == kYearHours && state.outarray.cols == state.station_count);
  FUZZ_CHECK(state.hourly_levels.rows == kYearHours &&
             state.hourly_levels.cols == state.station_count);
  for (const auto& id : state.station_ids) FUZZ_CHECK(id.size() == 7);
  return 0;
}
