#include "common/tb0_layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/fields.hpp"
#include "common/files.hpp"
#include "common/ordered_work.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

using fields::put_blanks;
using fields::put_fixed;
using fields::put_int;
using fields::put_text;

// A fixed text of `width` characters, trailing blanks included.
std::string fixed(std::string_view text, std::size_t width) { return fixed_text(text, width); }

void put_two_digits(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + (v / 10) % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// Month or day of the start date: "0" and one digit up to 9, else two digits.
void put_date_part(std::string& out, int v) {
  if (v <= 9) {
    out.push_back('0');
    put_int(out, v, 1);
  } else {
    put_int(out, v, 2);
  }
}

template <typename T>
void require_entries(const std::vector<T>& table, const char* table_name, int n) {
  if (n > 0 && table.size() < static_cast<std::size_t>(n)) {
    throw RunStop("write_tb0: header_columns " + std::to_string(n) + " but " + table_name +
                  " holds " + std::to_string(table.size()) + " entries");
  }
}

struct FixedLayout {
  int width, decimals;
};

// Values per line before the line goes on on a further line (without the lead).
constexpr int kValuesPerLine = 9999;

// One data line of `cols` values from `v` at `p`; returns its end.
template <typename Field>
char* format_row(char* p, const float* v, int cols, Field field) {
  constexpr std::string_view end = platform::kLineEnd;
  if (cols > 0) {
    std::memset(p, ' ', 20);
    p += 20;
  }
  for (int k = 0; k < cols; ++k) {
    if (k > 0 && k % kValuesPerLine == 0) {
      std::memcpy(p, end.data(), end.size());
      p += end.size();
    }
    *p++ = ' ';
    p = field(p, v[k]);
  }
  std::memcpy(p, end.data(), end.size());
  return p + end.size();
}

// Bytes of data lines formatted per block when they are shared among threads:
// large enough that the threads rarely wait for each other, small enough that
// the blocks in flight stay a few MB.
constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
// Below this the product is formatted on the writing thread alone.
constexpr std::size_t kSharedFrom = std::size_t{4} << 20;

// A field that copies the no-data value's text, laid out once, instead of
// laying it out again: a wide table of few readings is mostly -999.0.
template <typename Field>
class NoDataKept {
 public:
  NoDataKept(int width, Field field)
      : field_(field), width_(width), kept_(width <= static_cast<int>(sizeof text_)) {
    if (kept_) field_(text_, kNoData);
  }
  char* operator()(char* p, float v) const noexcept {
    if (kept_ && std::bit_cast<std::uint32_t>(v) == kNoDataBits) {
      std::memcpy(p, text_, static_cast<std::size_t>(width_));
      return p + width_;
    }
    return field_(p, v);
  }

 private:
  static constexpr std::uint32_t kNoDataBits = std::bit_cast<std::uint32_t>(kNoData);
  Field field_;
  int width_;
  bool kept_;  // the field fits the text kept
  char text_[16] = {};
};

template <typename Field>
void write_rows(Tb0Output& out, const HourMatrix& m, int rows, int cols, int width, Field field) {
  const std::size_t value_chars = static_cast<std::size_t>(width) + 1;
  const std::size_t continuations =
      cols > 0 ? static_cast<std::size_t>((cols - 1) / kValuesPerLine) : 0;
  const std::size_t line_chars = 20 + static_cast<std::size_t>(cols) * value_chars +
                                 (continuations + 1) * platform::kLineEnd.size();
  const auto total = static_cast<std::size_t>(rows) * line_chars;
  const std::size_t block_rows = std::max<std::size_t>(1, kBlockBytes / line_chars);
  const std::size_t blocks = (static_cast<std::size_t>(rows) + block_rows - 1) / block_rows;
  const int threads = total >= kSharedFrom ? worth_threads(blocks, 2) : 1;
  if (threads == 1) {
    for (int r = 1; r <= rows; ++r) {
      char* const start = out.reserve(line_chars);
      out.commit(static_cast<std::size_t>(format_row(start, m.line(r), cols, field) - start));
    }
    return;
  }
  // Blocks of rows formatted on every thread, written in order by this one.
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
  };
  std::vector<Block> slots(2 * static_cast<std::size_t>(threads));
  // Contract: `work` comes after `slots`, which its lambda needs, so it is
  // destroyed first and its destructor joins the threads before `slots` goes.
  OrderedWork work(
      blocks, threads, slots.size(),
      [threads](std::size_t block) { return static_cast<int>(block % threads); },
      [&](std::size_t block, std::size_t slot, int) {
        Block& b = slots[slot];
        if (!b.bytes) b.bytes = std::make_unique_for_overwrite<char[]>(block_rows * line_chars);
        const std::size_t first = block * block_rows;
        const std::size_t last = std::min(first + block_rows, static_cast<std::size_t>(rows));
        char* p = b.bytes.get();
        for (std::size_t r = first; r < last; ++r) {
          p = format_row(p, m.line(static_cast<int>(r) + 1), cols, field);
        }
        b.used = static_cast<std::size_t>(p - b.bytes.get());
      });
  for (std::size_t k = 0; k < blocks; ++k) {
    const Block& b = slots[work.next()];
    out.write_block(std::string_view(b.bytes.get(), b.used));
  }
}

// Every per-column table the header reads holds at least `nc` entries.
void check_header_tables(const Tb0State& state, int nc) {
  require_entries(state.column_units, "column_units", nc);
  require_entries(state.column_type, "column_type", nc);
  require_entries(state.gname, "gname", nc);
  require_entries(state.xsta, "xsta", nc);
  require_entries(state.ysta, "ysta", nc);
  if (state.second_locations) {
    require_entries(state.xsta1, "xsta1", nc);
    require_entries(state.ysta1, "ysta1", nc);
  }
  if (state.coeff_lines) {
    for (const auto* t : {&state.coeff1, &state.coeff2, &state.coeff3, &state.coeff4}) {
      require_entries(*t, "coeff1..coeff4", nc);
    }
    require_entries(state.value1, "value1", nc);
  }
}

// Builds the header's lines one at a time in one reused buffer.
class HeaderLines {
 public:
  HeaderLines(Tb0Output& out, int nc) : out_(out), nc_(nc) {
    s_.reserve(256 + static_cast<std::size_t>(nc) * 12);
  }
  std::string& s() { return s_; }
  void emit() {
    out_.line(s_);
    s_.clear();
  }
  // A line of its own, as a 40-character field.
  void fixed_line(std::string_view text) { out_.line(fixed(text, 40)); }
  // The keyword part of a line: `text` padded with blanks to `width`.
  void keyword(std::string_view text, std::size_t width) {
    s_.append(text);
    s_.append(width > text.size() ? width - text.size() : 0, ' ');
  }
  // The keyword of each column line is one fixed text, written whole even
  // when no column follows it; the 3 blanks go between columns only.
  void column_list(std::string_view kw, const std::vector<std::string>& texts,
                   std::size_t text_width) {
    s_.append(kw);
    for (int i = 0; i < nc_; ++i) {
      if (i > 0) put_blanks(s_, 3);
      put_text(s_, fixed(texts[static_cast<std::size_t>(i)], text_width), 9);
    }
    emit();
  }
  void value_list(std::string_view kw, const std::vector<float>& values, FixedLayout layout) {
    s_.append(kw);
    for (int i = 0; i < nc_; ++i) {
      put_fixed(s_, values[static_cast<std::size_t>(i)], layout.width, layout.decimals);
    }
    emit();
  }

 private:
  Tb0Output& out_;
  int nc_;
  std::string s_;
};

// The file's identity: type, application, writer and creation time.
void write_identity(const Tb0State& state, HeaderLines& h) {
  std::string& s = h.s();
  h.fixed_line(std::string(40, '#'));
  h.fixed_line(":FileType tb0  ASCII  EnSim 1.0");
  h.fixed_line("#");
  h.fixed_line("# DataType               Time Series");
  h.fixed_line("#");
  h.fixed_line(":Application             FLUVIANT");
  h.fixed_line(":Version                 2.1.23");
  h.keyword(":WrittenBy", 20);
  put_text(s, fixed(state.written_by, 40), 40);
  h.emit();

  const LocalTime now = state.clock();
  h.keyword(":CreationDate", 20);
  put_int(s, now.year, 4);
  s.push_back('-');
  put_two_digits(s, now.month);
  s.push_back('-');
  put_two_digits(s, now.day);
  s.append("  ");
  put_two_digits(s, now.hour);
  s.push_back(':');
  put_two_digits(s, now.minute);
  h.emit();
}

// Source, name, no-data value and the projection with the lines it calls for.
void write_source_and_projection(const Tb0State& state, HeaderLines& h, const std::string& cs) {
  std::string& s = h.s();
  h.fixed_line("#");
  h.fixed_line("#" + std::string(39, '-'));
  h.keyword(":SourceFile", 20);
  put_text(s, fixed(state.source_file, 32), 40);
  h.emit();
  h.fixed_line("#");
  h.keyword(":Name", 20);
  put_text(s, fixed(state.data_name, 40), 40);
  h.emit();
  h.fixed_line("#");
  h.keyword(":NoDataValue", 20);
  put_fixed(s, state.nodata_value, 10, 1);
  h.emit();
  h.keyword(":Projection", 20);
  put_text(s, cs, 10);
  h.emit();
  // "LATLONG" and "LatLong" as prefixes, case respected: at most one of them matches.
  const bool utm = cs.compare(0, 3, "UTM") == 0;
  if (cs.compare(0, 7, "LATLONG") == 0 || cs.compare(0, 7, "LatLong") == 0 || utm) {
    h.keyword(":Ellipsoid", 20);
    put_text(s, fixed(state.ellipsoid, 10), 10);
    h.emit();
  }
  if (utm) {
    h.keyword(":Zone", 20);
    put_int(s, state.zone, 16);
    h.emit();
  }
}

// The start date, the time step and the unit conversion.
void write_time_lines(const Tb0State& state, HeaderLines& h) {
  std::string& s = h.s();
  h.fixed_line("#");
  h.keyword(":StartDate", 20);
  put_int(s, state.start_year, 4);
  s.push_back('/');
  put_date_part(s, state.start_month);
  s.push_back('/');
  put_date_part(s, state.start_day);
  s.append("  ");
  put_int(s, state.start_hour, 2);
  s.append(":00:00");
  h.emit();
  h.keyword(":deltaT", 20);
  put_int(s, state.time_step, 10);
  h.emit();
  h.keyword(":UnitConversion", 20);
  put_fixed(s, state.unit_conversion, 16, 7);
  h.emit();
}

// The columns' units, types, names, locations and coefficients.
void write_column_metadata(const Tb0State& state, HeaderLines& h, const std::string& cs) {
  h.fixed_line("#");
  h.fixed_line(":ColumnMetaData");
  h.column_list("      :ColumnUnits     ", state.column_units, 10);
  h.column_list("      :ColumnType      ", state.column_type, 10);
  h.column_list("      :ColumnName      ", state.gname, 12);

  // The first locations have a layout per projection; the exact "LATLONG" and
  // the "LatLong" prefix share one, and a longer "LATLONG..." text does not.
  const bool latlong = cs == "LATLONG   " || cs.compare(0, 7, "LatLong") == 0;
  const FixedLayout location = latlong                            ? FixedLayout{12, 4}
                               : cs.compare(0, 7, "Lambert") == 0 ? FixedLayout{10, 0}
                                                                  : FixedLayout{12, 2};
  h.value_list("   :ColumnLocationX ", state.xsta, location);
  h.value_list("   :ColumnLocationY ", state.ysta, location);
  if (state.second_locations) {
    const FixedLayout second = latlong ? FixedLayout{12, 4} : FixedLayout{12, 2};
    h.value_list("   :ColumnLocationX1", state.xsta1, second);
    h.value_list("   :ColumnLocationY1", state.ysta1, second);
  }
  if (state.coeff_lines) {
    constexpr FixedLayout coeff{12, 2};
    h.value_list("    :Coeff1         ", state.coeff1, coeff);
    h.value_list("    :Coeff2         ", state.coeff2, coeff);
    h.value_list("    :Coeff3         ", state.coeff3, coeff);
    h.value_list("    :Coeff4         ", state.coeff4, coeff);
    h.value_list("    :Value1         ", state.value1, coeff);
  }
  h.fixed_line(":endHeader");
}

}  // namespace

void write_header(const Tb0State& state, Tb0Output& out, int header_columns) {
  const int nc = header_columns > 0 ? header_columns : 0;
  check_header_tables(state, nc);
  const std::string cs = fixed(state.coordsys_temp, 10);
  HeaderLines h(out, nc);
  write_identity(state, h);
  write_source_and_projection(state, h, cs);
  write_time_lines(state, h);
  write_column_metadata(state, h, cs);
}

namespace {

// Throws RunStop with one line when `rows` rows of `cols` values are not all
// in the matrix.
void check_extent(const HourMatrix& m, int rows, int cols) {
  if (rows > m.rows) {
    throw RunStop("write_tb0: num_rows " + std::to_string(rows) + " exceeds the " +
                  std::to_string(m.rows) + " rows of outarray");
  }
  if (cols > m.cols) {
    throw RunStop("write_tb0: num_columns " + std::to_string(cols) + " exceeds the " +
                  std::to_string(m.cols) + " columns of outarray");
  }
}

}  // namespace

void write_data(const Tb0State& state, Tb0Output& out, tb0::Format format) {
  const int rows = state.num_rows;
  if (rows <= 0) return;
  const int cols = state.num_columns > 0 ? state.num_columns : 0;
  const HourMatrix& m = state.outarray;
  check_extent(m, rows, cols);
  const tb0::DataLayout f = tb0::data_layout(format);
  if (f.exponent) {
    write_rows(out, m, rows, cols, f.width, NoDataKept(f.width, [f](char* p, float v) {
                 return fields::put_exp(p, v, f.width, f.decimals);
               }));
  } else {
    write_rows(out, m, rows, cols, f.width, NoDataKept(f.width, [f](char* p, float v) {
                 return fields::put_fixed(p, v, f.width, f.decimals);
               }));
  }
}

bool tb0::data_value_fits(float value, Format format) noexcept {
  if (!std::isfinite(value)) return false;
  const DataLayout f = data_layout(format);
  char field[64];
  if (f.width <= 0 || f.width > static_cast<int>(sizeof field)) return false;
  const char* end = f.exponent ? fields::put_exp(field, value, f.width, f.decimals)
                               : fields::put_fixed(field, value, f.width, f.decimals);
  // A field that cannot hold the value is all asterisks; a number never holds one.
  return std::find(static_cast<const char*>(field), end, '*') == end;
}

}  // namespace quellix
