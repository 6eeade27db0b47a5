// The tb0 file writer shared by the toolset's programs.
//
// A caller fills the header fields, per-column tables and `outarray` of a
// `Tb0State`, sets `fln[name_index]`, then calls `write_tb0` twice on one unit:
// header_switch 1 opens the file and writes the header, any other value writes
// `num_rows` data lines. The caller ends the file with `close_tb0`.
//
// A product is never half-written: the header call opens a temporary file in
// the target folder, and `close_tb0` renames it over the product once every
// line is on disk. A run that stops earlier leaves the earlier product as it was.
#pragma once

#include <ostream>

#include "common/tb0_state.hpp"

namespace quellix {

// An open tb0 file: a temporary file in the target folder, renamed over the
// product when it is complete. (Placeholder until the writer lands.)
class Tb0Output {
 public:
  virtual ~Tb0Output() = default;
};

// Opens the file named by state.fln[name_index] (header_switch == 1) and writes
// the header, or writes the data lines (any other header_switch).
// On an open failure prints the writer's failure lines to `console` and throws
// RunStop("Program aborted in write_tb0 @ 52").
void write_tb0(Tb0State& state, std::ostream& console, int unit_number, int name_index,
               int header_switch, int header_columns, int format_code);

// Completes the file open on `unit_number`: flushes it and puts it in place of
// the product. Throws RunStop with one clear line naming the file when the
// bytes cannot be written (disk full). Does nothing when the unit is not open.
void close_tb0(Tb0State& state, int unit_number);

}  // namespace quellix
