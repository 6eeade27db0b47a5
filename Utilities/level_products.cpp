#include "Utilities/level_products.hpp"

#include <string>

#include "common/console.hpp"
#include "common/filecode.hpp"
#include "common/files.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/write_tb0.hpp"

namespace quellix {
namespace {

constexpr int kUnit = 999;

// How many of the dated product's rows hold a value, per station. The
// placeholders overwrite the top rows of outarray afterwards.
void count_rows_with_data(RunState& state) {
  state.dated_rows = state.num_rows;
  state.rows_with_data.assign(static_cast<std::size_t>(state.nsta), 0);
  for (int r = 1; r <= state.num_rows && r <= state.outarray.rows; ++r) {
    const float* row = state.outarray.line(r);
    for (int j = 0; j < state.nsta; ++j) {
      state.rows_with_data[static_cast<std::size_t>(j)] += row[j] != kNoData ? 1 : 0;
    }
  }
}

// Writes one product from outarray's first num_rows rows and puts it in place.
void write_product(RunState& state, RunConsole& console, int format_code) {
  write_tb0(state, console, kUnit, 999, 1, state.nsta, format_code);
  write_tb0(state, console, kUnit, 999, 0, state.nsta, format_code);
  close_tb0(state, kUnit);
  say(console, "Closed ", fixed_text(state.fln[999], 72));
}

// A placeholder product: `rows` rows of the no-data value for every station.
void write_placeholder(RunState& state, RunConsole& console, const char* name, int rows,
                       int format_code) {
  state.fln[999] = name;
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= state.nsta; ++j) state.outarray.at(i, j) = kNoData;
  }
  state.num_rows = rows;
  write_product(state, console, format_code);
}

}  // namespace

void write_level_products(RunState& state, RunConsole& console) {
  state.num_rows = state.nhours / state.deltat;
  state.start_hour = 0;
  count_rows_with_data(state);

  const std::string filetype = find_filetype(state.fln[999]);
  if (filetype == "tb0") {
    write_product(state, console, 14);
  } else if (filetype.compare(0, 2, "nc") == 0) {
    // No writer for that type is part of this program: only the placeholders are written.
  } else {
    console.warnings() << state.cfgfile << ", line " << state.output_line << ": the output name \""
                       << trim_right(state.fln[999]) << "\" has the type \"" << filetype
                       << "\" (the three characters after its first point); expected tb0, "
                          "in small letters, or nc\n";
    raise_stop(console, stops::unknown_file_type, filetype);
  }

  write_placeholder(state, console, "level\\regl_lvl.tb0", 48, 13);
  write_placeholder(state, console, "level\\glb_lvl.tb0", 192, 14);

  say_empty(console);
  say(console, "NOTE: WSC flows shifted", state.utc_shift, "hrs to Universal Time");
}

}  // namespace quellix
