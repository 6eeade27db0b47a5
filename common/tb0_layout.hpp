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

// How the data lines lay out each value of a format: `decimals` after the
// point in a field of `width` characters, or the exponent layout (`decimals`
// significant digits) when `exponent`.
struct DataLayout {
  int width;
  int decimals;
  bool exponent;
};

constexpr DataLayout data_layout(Format format) noexcept {
  switch (format) {
    case f5_0:
      return {5, 0, false};
    case f5_1:
      return {5, 1, false};
    case f5_2:
      return {5, 2, false};
    case f6_3:
      return {6, 3, false};
    case f7_4:
      return {7, 4, false};
    case f8_5:
      return {8, 5, false};
    case f9_6:
      return {9, 6, false};
    case e10_3:
      return {10, 3, true};
    case f10_0:
      return {10, 0, false};
    case f8_3:
      return {8, 3, false};
    case f9_3_alt:
    case f9_3:
      return {9, 3, false};
    case f11_3:
      return {11, 3, false};
    case e12_6:
      break;
  }
  return {12, 6, true};  // also every code not listed
}

// True when write_data writes `value` in the layout of `format` as a number:
// not as the field's asterisks (nor as NaN or Infinity). Decided by the very
// field the data lines use, so a value that rounds up past the field's room
// (9999999.9996 in 11.3) is judged as it would be written. Never throws.
bool data_value_fits(float value, Format format) noexcept;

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
