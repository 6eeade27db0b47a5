#include "common/tb0_layout.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "common/fields.hpp"
#include "common/files.hpp"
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

template <typename Field>
void write_rows(Tb0Output& out, const HourMatrix& m, int rows, int cols, int width, Field field) {
  const std::size_t value_chars = static_cast<std::size_t>(width) + 1;
  const std::size_t continuations =
      cols > 0 ? static_cast<std::size_t>((cols - 1) / kValuesPerLine) : 0;
  constexpr std::string_view end = platform::kLineEnd;
  const std::size_t line_chars =
      20 + static_cast<std::size_t>(cols) * value_chars + (continuations + 1) * end.size();
  for (int r = 1; r <= rows; ++r) {
    const float* v = m.line(r);
    char* const start = out.reserve(line_chars);
    char* p = start;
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
    p += end.size();
    out.commit(static_cast<std::size_t>(p - start));
  }
}

}  // namespace

void write_header(const Tb0State& state, Tb0Output& out, int header_columns) {
  const int nc = header_columns > 0 ? header_columns : 0;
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

  const std::string cs = fixed(state.coordsys_temp, 10);
  const bool latlong_exact = cs == "LATLONG   ";
  const bool latlong_prefix = cs.compare(0, 7, "LatLong") == 0;
  const bool utm = cs.compare(0, 3, "UTM") == 0;

  std::string s;
  s.reserve(256 + static_cast<std::size_t>(nc) * 12);
  const auto emit = [&] {
    out.line(s);
    s.clear();
  };
  const auto fixed_line = [&](std::string_view text) { out.line(fixed(text, 40)); };
  // The keyword part of a line: `text` padded with blanks to `width`.
  const auto keyword = [&](std::string_view text, std::size_t width) {
    s.append(text);
    s.append(width > text.size() ? width - text.size() : 0, ' ');
  };

  fixed_line(std::string(40, '#'));
  fixed_line(":FileType tb0  ASCII  EnSim 1.0");
  fixed_line("#");
  fixed_line("# DataType               Time Series");
  fixed_line("#");
  fixed_line(":Application             FLUVIANT");
  fixed_line(":Version                 2.1.23");
  keyword(":WrittenBy", 20);
  put_text(s, fixed(state.written_by, 40), 40);
  emit();

  const LocalTime now = state.clock();
  keyword(":CreationDate", 20);
  put_int(s, now.year, 4);
  s.push_back('-');
  put_two_digits(s, now.month);
  s.push_back('-');
  put_two_digits(s, now.day);
  s.append("  ");
  put_two_digits(s, now.hour);
  s.push_back(':');
  put_two_digits(s, now.minute);
  emit();

  fixed_line("#");
  fixed_line("#" + std::string(39, '-'));
  keyword(":SourceFile", 20);
  put_text(s, fixed(state.source_file, 32), 40);
  emit();
  fixed_line("#");
  keyword(":Name", 20);
  put_text(s, fixed(state.data_name, 40), 40);
  emit();
  fixed_line("#");
  keyword(":NoDataValue", 20);
  put_fixed(s, state.nodata_value, 10, 1);
  emit();
  keyword(":Projection", 20);
  put_text(s, cs, 10);
  emit();
  // "LATLONG" and "LatLong" as prefixes, case respected: at most one of them matches.
  if (cs.compare(0, 7, "LATLONG") == 0 || latlong_prefix || utm) {
    keyword(":Ellipsoid", 20);
    put_text(s, fixed(state.ellipsoid, 10), 10);
    emit();
  }
  if (utm) {
    keyword(":Zone", 20);
    put_int(s, state.zone, 16);
    emit();
  }
  fixed_line("#");
  keyword(":StartDate", 20);
  put_int(s, state.start_year, 4);
  s.push_back('/');
  put_date_part(s, state.start_month);
  s.push_back('/');
  put_date_part(s, state.start_day);
  s.append("  ");
  put_int(s, state.start_hour, 2);
  s.append(":00:00");
  emit();
  keyword(":deltaT", 20);
  put_int(s, state.time_step, 10);
  emit();
  keyword(":UnitConversion", 20);
  put_fixed(s, state.unit_conversion, 16, 7);
  emit();
  fixed_line("#");
  fixed_line(":ColumnMetaData");

  // The keyword of each column line is one fixed text, written whole even
  // when no column follows it; the 3 blanks go between columns only.
  const auto column_list = [&](std::string_view kw, const std::vector<std::string>& texts,
                               std::size_t text_width) {
    s.append(kw);
    for (int i = 0; i < nc; ++i) {
      if (i > 0) put_blanks(s, 3);
      put_text(s, fixed(texts[static_cast<std::size_t>(i)], text_width), 9);
    }
    emit();
  };
  column_list("      :ColumnUnits     ", state.column_units, 10);
  column_list("      :ColumnType      ", state.column_type, 10);
  column_list("      :ColumnName      ", state.gname, 12);

  const auto value_list = [&](std::string_view kw, const std::vector<float>& values,
                              FixedLayout layout) {
    s.append(kw);
    for (int i = 0; i < nc; ++i) {
      put_fixed(s, values[static_cast<std::size_t>(i)], layout.width, layout.decimals);
    }
    emit();
  };
  // The first locations have a layout per projection; the exact "LATLONG" and
  // the "LatLong" prefix share one, and a longer "LATLONG..." text does not.
  const FixedLayout location = latlong_exact || latlong_prefix    ? FixedLayout{12, 4}
                               : cs.compare(0, 7, "Lambert") == 0 ? FixedLayout{10, 0}
                                                                  : FixedLayout{12, 2};
  value_list("   :ColumnLocationX ", state.xsta, location);
  value_list("   :ColumnLocationY ", state.ysta, location);
  if (state.second_locations) {
    const FixedLayout second =
        latlong_exact || latlong_prefix ? FixedLayout{12, 4} : FixedLayout{12, 2};
    value_list("   :ColumnLocationX1", state.xsta1, second);
    value_list("   :ColumnLocationY1", state.ysta1, second);
  }
  if (state.coeff_lines) {
    constexpr FixedLayout coeff{12, 2};
    value_list("    :Coeff1         ", state.coeff1, coeff);
    value_list("    :Coeff2         ", state.coeff2, coeff);
    value_list("    :Coeff3         ", state.coeff3, coeff);
    value_list("    :Coeff4         ", state.coeff4, coeff);
    value_list("    :Value1         ", state.value1, coeff);
  }
  fixed_line(":endHeader");
}

void write_data(const Tb0State& state, Tb0Output& out, int format_code) {
  const int rows = state.num_rows;
  if (rows <= 0) return;
  const int cols = state.num_columns > 0 ? state.num_columns : 0;
  const HourMatrix& m = state.outarray;
  if (rows > m.rows) {
    throw RunStop("write_tb0: num_rows " + std::to_string(rows) + " exceeds the " +
                  std::to_string(m.rows) + " rows of outarray");
  }
  if (cols > m.cols) {
    throw RunStop("write_tb0: num_columns " + std::to_string(cols) + " exceeds the " +
                  std::to_string(m.cols) + " columns of outarray");
  }
  // The layouts by format code; codes 12 and 13 are the same, codes 0 to 6
  // give as many decimals as the code, the others follow no rule.
  FixedLayout f{0, 0};
  switch (format_code) {
    case 0:
      f = {5, 0};
      break;
    case 1:
      f = {5, 1};
      break;
    case 2:
      f = {5, 2};
      break;
    case 3:
      f = {6, 3};
      break;
    case 4:
      f = {7, 4};
      break;
    case 5:
      f = {8, 5};
      break;
    case 6:
      f = {9, 6};
      break;
    case 10:
      f = {10, 0};
      break;
    case 11:
      f = {8, 3};
      break;
    case 12:
      f = {9, 3};
      break;
    case 13:
      f = {9, 3};
      break;
    case 14:
      f = {11, 3};
      break;
    case 8:
      write_rows(out, m, rows, cols, 10,
                 [](char* p, float v) { return fields::put_exp(p, v, 10, 3); });
      return;
    default:
      write_rows(out, m, rows, cols, 12,
                 [](char* p, float v) { return fields::put_exp(p, v, 12, 6); });
      return;
  }
  write_rows(out, m, rows, cols, f.width,
             [f](char* p, float v) { return fields::put_fixed(p, v, f.width, f.decimals); });
}

}  // namespace quellix
