#include "common/write_tb0.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "common/fields.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"

namespace quellix {

// ---- Tb0Output ----------------------------------------------------------------

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

std::string error_text(int error) { return std::strerror(error); }

void open_failure(std::ostream& console, std::string_view name) {
  // The name as a 60-character field, as the toolset's messages show it.
  std::string text = "\n Unable to open file";
  text.append(fixed_text(name, 60));
  text +=
      "\n Possible cause(s):\n file in use by another application\n or target directory does not "
      "exist\n";
  console << text;
  throw RunStop("Program aborted in write_tb0 @ 52");
}

}  // namespace

std::unique_ptr<Tb0Output> Tb0Output::open(const std::string& path, std::string name, int& error,
                                           std::ostream* console) {
  error = 0;
  if (path.empty()) {
    error = ENOENT;
    return nullptr;
  }
  std::unique_ptr<Tb0Output> out(new Tb0Output());
  out->path_ = path;
  out->name_ = std::move(name);
  out->console_ = console;

  const platform::FileInfo st = platform::file_info(path);
  const bool exists = st.kind != platform::Kind::missing;
  if (st.kind == platform::Kind::directory) {
    error = EISDIR;
    return nullptr;
  }
  // A product we may not write is refused, as an open for writing would refuse it.
  if (exists && (error = platform::check_writable(path)) != 0) return nullptr;
  // So is one that another program holds open where that forbids replacing it
  // (Windows): found now, before a year of lines is written for nothing.
  if (exists && platform::held_open(path)) {
    error = EACCES;
    return nullptr;
  }
  if (exists && st.kind != platform::Kind::regular) {
    out->fd_ = platform::open_in_place(path, error);
    if (out->fd_ < 0) return nullptr;
  } else {
    const std::string stem = path + ".tmp" + std::to_string(platform::process_id()) + "_";
    for (int attempt = 0; out->fd_ < 0; ++attempt) {
      out->temp_ = stem + std::to_string(attempt);
      out->fd_ = platform::create_new(out->temp_, error);
      if (out->fd_ < 0 && (error != EEXIST || attempt >= 100)) {
        out->temp_.clear();
        return nullptr;
      }
    }
    error = 0;
    if (exists) platform::copy_mode(out->fd_, st.mode);  // best effort: the bits of the old product
  }
  out->capacity_ = kBlock;
  out->buf_ = std::make_unique_for_overwrite<char[]>(out->capacity_);
  return out;
}

Tb0Output::~Tb0Output() {
  if (fd_ >= 0) platform::close(fd_);
  if (!temp_.empty()) platform::remove_file(temp_);
}

void Tb0Output::discard() noexcept {
  if (fd_ >= 0) platform::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) platform::remove_file(temp_);
  temp_.clear();
  used_ = 0;
}

void Tb0Output::fail(std::string_view what, int error) {
  discard();
  std::string text(what);
  text += ' ';
  text += name_;
  text += ": ";
  text += error_text(error);
  throw RunStop(std::move(text));
}

void Tb0Output::flush() {
  if (used_ == 0) return;
  if (fd_ < 0) fail("Unable to write", EBADF);
  if (const int error = platform::write_all(fd_, buf_.get(), used_); error != 0) {
    fail("Unable to write", error);
  }
  used_ = 0;
}

char* Tb0Output::reserve(std::size_t n) {
  if (capacity_ - used_ < n) {
    flush();
    if (capacity_ < n) {
      capacity_ = n;
      buf_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
  }
  return buf_.get() + used_;
}

void Tb0Output::line(std::string_view text) {
  constexpr std::string_view end = platform::kLineEnd;
  char* p = reserve(text.size() + end.size());
  std::memcpy(p, text.data(), text.size());
  std::memcpy(p + text.size(), end.data(), end.size());
  commit(text.size() + end.size());
}

void Tb0Output::close() {
  flush();
  if (fd_ < 0) return;
  // fsync before the rename: after a crash the folder shows either the old
  // product or the complete new one, never an empty file under the new name.
  // Devices written in place are not synced (a pipe or /dev/null cannot be).
  if (!temp_.empty()) {
    if (const int error = platform::sync(fd_); error != 0) fail("Unable to write", error);
  }
  if (const int error = platform::close(std::exchange(fd_, -1)); error != 0) {
    fail("Unable to write", error);
  }
  if (!temp_.empty()) {
    bool held = false;
    if (const int error = platform::replace(temp_, path_, held); error != 0) {
      if (held && console_ != nullptr) {
        // Another program took hold of the product while it was written: the
        // earlier product stays, and the run stops as when it is held at the open.
        discard();
        open_failure(*console_, name_);
      }
      fail("Unable to replace", error);
    }
    temp_.clear();
  }
}

// ---- write_tb0 ------------------------------------------------------------------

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

void write_header(Tb0State& state, Tb0Output& out, int header_columns) {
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

}  // namespace

void close_tb0(Tb0State& state, int unit_number) {
  const auto it = state.units.find(unit_number);
  if (it == state.units.end()) return;
  // Taken out of the table first: a failing close leaves no unit behind, and
  // the output's destructor removes its temporary file.
  std::unique_ptr<Tb0Output> out = std::move(it->second);
  state.units.erase(it);
  if (out) out->close();
}

void write_tb0(Tb0State& state, std::ostream& console, int unit_number, int name_index,
               int header_switch, int header_columns, int format_code) {
  if (header_switch == 1) {
    // The projection text is rewritten in the run state, before anything else.
    const std::string cs = fixed(state.coordsys_temp, 10);
    if (cs == "LatLong   ") state.coordsys_temp = "LATLONG   ";
    if (cs == "Cartesian ") state.coordsys_temp = "CARTESIAN ";

    // Opening a unit that holds a file closes that file first.
    close_tb0(state, unit_number);

    const auto entry = state.fln.find(name_index);
    const std::string_view name =
        entry == state.fln.end() ? std::string_view{} : std::string_view{entry->second};
    int error = 0;
    std::unique_ptr<Tb0Output> out =
        Tb0Output::open(native_path(name), std::string(trim_right(name)), error, &console);
    if (!out) open_failure(console, name);

    std::string opened = " Opened unit= " + std::to_string(unit_number) + " filename=";
    opened.append(fixed_text(name, 40));
    opened.push_back('\n');
    console << opened;

    Tb0Output& file = *out;
    state.units[unit_number] = std::move(out);
    try {
      write_header(state, file, header_columns);
    } catch (...) {
      state.units.erase(unit_number);
      throw;
    }
    return;
  }

  const auto it = state.units.find(unit_number);
  if (it == state.units.end() || !it->second) {
    throw RunStop("write_tb0: data call on unit " + std::to_string(unit_number) +
                  ", which no header call opened");
  }
  try {
    write_data(state, *it->second, format_code);
  } catch (...) {
    state.units.erase(unit_number);
    throw;
  }
}

}  // namespace quellix
