// The tb0 reader. Any bytes: it answers with a table or a message, never a
// crash, and a table it accepts is whole (every row has every column). Values
// the writer puts in a file read back equal within the layout's decimals.
#include <cmath>
#include <cstring>
#include <string>

#include "common/tb0_reader.hpp"
#include "common/write_tb0.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/common/tb0_fixture.hpp"

using namespace quellix;

namespace {

struct Layout {
  int code;
  double tolerance(float v) const {
    switch (code) {
      case 13:
      case 14:
      case 11:
        return 0.0005 + 1e-6 * std::fabs(v);
      // d significant digits of a mantissa 0.1 to 1: at most 5 units in the
      // d-th digit of the value, and the real's own rounding on reading back.
      case 8:
        return 5e-3 * std::fabs(v) + 1e-38;
      default:
        return 5e-6 * std::fabs(v) + 1e-38;  // 12.6 exponent
    }
  }
};

void read_any(std::string_view bytes) {
  Tb0Table table;
  std::string error;
  if (read_tb0(bytes, table, error, "fuzz.tb0")) {
    FUZZ_CHECK(table.values.size() == table.num_rows * table.num_columns);
    FUZZ_CHECK(table.column_names.empty() || table.column_names.size() == table.num_columns);
  } else {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
  }
}

void round_trip(const std::uint8_t* data, std::size_t size) {
  static constexpr int kCodes[] = {13, 14, 11, 8, 99};
  const Layout layout{kCodes[data[0] % 5]};
  const int cols = 1 + data[1] % 4;
  data += 2;
  size -= 2;
  const int rows = static_cast<int>(size / (4u * static_cast<unsigned>(cols)));
  if (rows == 0) return;

  Tb0State st;
  testing::set_level_header(st, cols);
  st.coordsys_temp = "LATLONG   ";
  st.ellipsoid = "WGS84     ";
  st.num_rows = rows;
  const auto n = static_cast<std::size_t>(cols);
  st.gname.assign(n, "02GA003     ");
  for (auto* c : {&st.xsta, &st.ysta, &st.value1}) c->assign(n, 0.0f);
  st.outarray.assign(rows, cols, kNoData);
  for (int r = 1; r <= rows; ++r) {
    for (int k = 1; k <= cols; ++k) {
      float v;
      std::memcpy(&v, data, 4);
      data += 4;
      // Values that fit the layout: finite, and narrow enough for F8.3 and F9.3.
      if (!std::isfinite(v)) v = 0.0f;
      v = std::fmod(v, layout.code == 11 ? 999.0f : layout.code == 13 ? 9999.0f : 99999.0f);
      st.outarray.at(r, k) = v;
    }
  }
  fuzz::ScratchDir here;
  fuzz::NullConsole console;
  st.fln[999] = "out.tb0";
  write_tb0(st, console, 999, 999, 1, cols, layout.code);
  write_tb0(st, console, 999, 999, 0, cols, layout.code);
  close_tb0(st, 999);

  Tb0Table table;
  std::string error;
  FUZZ_CHECK(read_tb0_file("out.tb0", table, error));
  FUZZ_CHECK(table.num_rows == static_cast<std::size_t>(rows));
  FUZZ_CHECK(table.num_columns == n);
  for (int r = 1; r <= rows; ++r) {
    for (int k = 1; k <= cols; ++k) {
      const float want = st.outarray.at(r, k);
      const float got = table.at(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(k - 1));
      FUZZ_CHECK(std::fabs(static_cast<double>(got) - want) <= layout.tolerance(want));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2 && data[0] >= 0xF0) {
    round_trip(data + 1, size - 1);
  } else {
    read_any(fuzz::as_text(data, size));
  }
  return 0;
}
