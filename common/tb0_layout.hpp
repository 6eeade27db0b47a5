// The bytes of a tb0 file: its header lines and its data lines.
//
// Both read only the run state the writer is given and write through an open
// `Tb0Output`; neither opens, closes or names a file (write_tb0.hpp does).
#pragma once

#include "common/tb0_output.hpp"
#include "common/tb0_state.hpp"

namespace quellix {

// The number layouts of the data lines, by the format code the toolset's
// programs pass. Codes 0 to 6 give as many decimals as the code; the others
// follow no rule. Any code not listed writes the exponent layout 12.6.
namespace tb0 {
enum Format : int {
  f5_0 = 0,
  f5_1 = 1,
  f5_2 = 2,
  f6_3 = 3,
  f7_4 = 4,
  f8_5 = 5,
  f9_6 = 6,
  e10_3 = 8,
  f10_0 = 10,
  f8_3 = 11,
  f9_3_alt = 12,  // the same layout as 13
  f9_3 = 13,
  f11_3 = 14,
  e12_6 = 15,  // also every other code
};
}  // namespace tb0

// Writes the header, from the "####" line to ":endHeader", with
// `header_columns` columns. Rewrites nothing in `state` (the caller has
// already put the projection in capitals). Throws RunStop with one line when a
// per-column table holds fewer than `header_columns` entries.
void write_header(const Tb0State& state, Tb0Output& out, int header_columns);

// Writes `num_rows` data lines of `num_columns` values of `outarray` in the
// layout of `format` (any value of the code, listed or not). Throws RunStop
// with one line when the matrix is smaller than those counts (nothing is read
// outside it).
void write_data(const Tb0State& state, Tb0Output& out, tb0::Format format);

}  // namespace quellix
