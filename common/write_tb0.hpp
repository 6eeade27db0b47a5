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
//
// Products that belong together change together: with `hold_completed` set
// in the state, `close_tb0` completes each file but leaves it under its
// temporary name, and `commit_tb0` puts them all in place once every one is
// written, after checking that every product can be replaced.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/tb0_layout.hpp"
#include "common/tb0_state.hpp"

namespace quellix {

// The values of `header_switch`: 1 opens the file and writes the header,
// any other value writes the data lines.
namespace tb0 {
enum Switch : int { data = 0, header = 1 };
}  // namespace tb0

// Opens the file named by state.fln[name_index] (header_switch == 1) and writes
// the header, or writes the data lines (any other header_switch).
//
// Header call: prints " Opened unit= <unit> filename=<first 40 characters of
// the name>". On an open failure prints the writer's failure lines to `console`
// and throws RunStop("Program aborted in write_tb0 @ 52"); nothing is created.
// A unit that still holds a file is closed first, as close_tb0 would.
// Data call: REQUIRES a header call on `unit_number`, num_rows <= outarray.rows
// and num_columns <= outarray.cols; otherwise throws RunStop with one line
// saying which (nothing is read outside the matrix).
// `format_code` chooses the data lines' number layout: a tb0::Format
// (tb0_layout.hpp), or any other code, which writes the exponent layout 12.6.
// Any RunStop thrown while a file is open discards that file's temporary file.
void write_tb0(Tb0State& state, RunConsole& console, int unit_number, int name_index,
               int header_switch, int header_columns, int format_code);

// Completes the file open on `unit_number`: flushes it and puts it in place of
// the product. Throws RunStop with one clear line naming the file when the
// bytes cannot be written (disk full). Does nothing when the unit is not open.
// With state.hold_completed set, the file is completed (every byte on disk
// under its temporary name) and kept in state.completed instead.
void close_tb0(Tb0State& state, int unit_number);

// Puts every file of state.completed in place of its product, in the order
// they were closed, and empties the list. Every product is first checked to
// be replaceable (not a folder, not read-only, not held open by another
// program): when one is not, the run stops as when a product cannot be opened
// (a line on the console's warnings, the writer's failure lines, "Program
// aborted in write_tb0 @ 52") and no product has changed. When a rename still
// fails after that, the warnings name the products already replaced and those
// left as they were, and the run stops as close_tb0 would.
void commit_tb0(Tb0State& state, RunConsole& console);

}  // namespace quellix
