#include "Utilities/csv_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/calendar.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/free_format.hpp"
#include "Utilities/hourly_series.hpp"
#include "Utilities/phases.hpp"

namespace quellix {
namespace {

constexpr const char* kSuffix = "_daily_hydrometric.csv";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// A plain decimal: [-]digits[.digits] with at least one digit. Such a text is a
// valid real item whose value needs no more than std::from_chars.
bool plain_decimal(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    if (is_digit(t[i])) {
      digit = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// True when the 26 characters at `t` are "dddd-dd-ddTdd:dd:dd-dd:dd," with d a
// digit. Nearly every line of a provider's file passes here, so the test runs
// on 8 characters at a time: each character is XORed with the one expected
// (a digit position expects "0"), which leaves 0 to 9 for a digit and 0 for the
// right separator; any other result shows in the high bit of one of two sums.
bool usual_date_time(const char* t) noexcept {
  static constexpr char kShape[] = "0000-00-00T00:00:00-00:00,";
  // Separator positions must match exactly; digit positions may hold 0 to 9.
  static constexpr char kExact[] = "\0\0\0\0\xff\0\0\xff\0\0\xff\0\0\xff\0\0\xff\0\0\xff\0\0\xff\0\0\xff";
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kAbove9 = 0x7676767676767676ull;  // 10 + 0x76 sets the high bit
  std::uint64_t bad = 0;
  for (const int at : {0, 8, 16, 18}) {
    std::uint64_t x, shape, exact;
    std::memcpy(&x, t + at, 8);
    std::memcpy(&shape, kShape + at, 8);
    std::memcpy(&exact, kExact + at, 8);
    const std::uint64_t v = x ^ shape;
    bad |= (v | (v + kAbove9)) & kHigh;  // a byte above 9 (no carry: each v byte is below 0x80 here or flagged)
    bad |= v & exact;
  }
  return bad == 0;
}

// The provider's usual layout: STATION,YYYY-MM-DDTHH:MM:SS-HH:MM,LEVEL[,...].
// Returns false when the line does not have it exactly (the general reading
// then decides). Accepting a line here must give what the general reading gives.
bool read_usual_layout(std::string_view line, CsvReading& out) {
  const char* p = line.data();
  const char* end = p + line.size();
  const char* comma = static_cast<const char*>(std::memchr(p, ',', line.size()));
  if (comma == nullptr || comma == p) return false;
  for (const char* q = p; q < comma; ++q) {
    const unsigned char c = static_cast<unsigned char>(*q);
    // Whatever would split or end the station item in the general reading
    // (a semicolon separates items like a comma).
    if (c <= ' ' || c == '\'' || c == '"' || c == '/' || c == '*' || c == ';') return false;
  }
  const char* t = comma + 1;
  // 2020-03-15T14:05:00-05:00 followed by a comma
  if (end - t < 26) return false;
  if (!usual_date_time(t)) return false;
  const char* level = t + 26;
  const char* level_end = level;
  while (level_end < end && *level_end != ',') ++level_end;
  const std::string_view text(level, static_cast<std::size_t>(level_end - level));
  if (text.empty()) {
    // An empty level before a further comma is an empty item; at the line's
    // end the tenth item is missing, which the general reading reports.
    if (level_end == end) return false;
    out.level = kNoData;
    out.pending = {};
  } else {
    if (!plain_decimal(text)) return false;
    // Beyond 38 digits before the point a level may overflow a real: the
    // general reading decides.
    const std::size_t whole_digits = std::min(text.find('.'), text.size()) - (text[0] == '-' ? 1 : 0);
    if (whole_digits > 38) return false;
    out.level = kNoData;
    out.pending = text;
  }
  out.year = two(t) * 100 + two(t + 2);
  out.month = two(t + 5);
  out.day = two(t + 8);
  out.hour = two(t + 11);
  return true;
}

// The general reading: blank the date-time's separators, then take the items
// as a free-format item list.
LineFault read_items(std::string_view line, std::string& scratch, CsvReading& out) {
  scratch.assign(line);
  std::size_t i = 0;
  while (i < scratch.size() && scratch[i] != ',' && scratch[i] != ' ') ++i;
  for (; i < scratch.size(); ++i) {
    char& c = scratch[i];
    if (c == '-') {
      const char before = scratch[i - 1];
      if (before != ',' && before != ' ') c = ' ';
    } else if (c == ':' || c == 'T') {
      c = ' ';
    }
  }

  const std::string_view text(scratch);
  std::size_t pos = 0;
  ff::Item item;
  std::int64_t copies = 0;
  int values[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // items 2 to 9
  out.level = kNoData;
  out.pending = {};
  for (int n = 1; n <= 10; ++n) {
    if (copies == 0) {
      item = ff::next_item(text, pos);
      if (item.kind == ff::Kind::end || item.kind == ff::Kind::slash) return LineFault::few_items;
      copies = item.repeat;
    }
    --copies;
    if (n == 1) continue;  // the station is not used
    if (n <= 9) {
      if (item.kind == ff::Kind::null) {
        if (n <= 5) return LineFault::not_integer;  // the date needs every part
        continue;
      }
      std::int32_t v = 0;
      if (item.quoted || !ff::to_int(item.text, v)) return LineFault::not_integer;
      values[n - 2] = v;
      continue;
    }
    if (item.kind == ff::Kind::null) break;
    float level = kNoData;
    if (item.quoted || !ff::to_real(item.text, level)) return LineFault::not_number;
    // NAN, INF or a value beyond a real's range is no level: written to a
    // product it would reach the model as a number it cannot use.
    if (!std::isfinite(level)) return LineFault::not_number;
    out.level = level;
  }
  out.year = values[0];
  out.month = values[1];
  out.day = values[2];
  out.hour = values[3];
  return LineFault::none;
}

LineFault check_date(const CsvReading& r) {
  if (r.month < 1 || r.month > 12) return LineFault::bad_month;
  if (r.day < 1 || r.day > days_in_month(r.year, r.month)) return LineFault::bad_day;
  if (r.hour < 0 || r.hour > 23) return LineFault::bad_hour;
  return LineFault::none;
}

bool all_blank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

}  // namespace

const char* describe(LineFault fault) noexcept {
  switch (fault) {
    case LineFault::none: return "read";
    case LineFault::few_items: return "fewer than ten items (station, date-time parts, level)";
    case LineFault::not_integer: return "the date-time is not made of whole numbers";
    case LineFault::not_number: return "the level is not a number";
    case LineFault::bad_month: return "month outside 1 to 12";
    case LineFault::bad_day: return "day not in its month";
    case LineFault::bad_hour: return "hour outside 0 to 23";
  }
  return "unreadable";
}

LineFault read_csv_line(std::string_view line, std::string& scratch, CsvReading& out,
                        bool shortcut) noexcept {
  if (!shortcut || !read_usual_layout(line, out)) {
    try {
      const LineFault fault = read_items(line, scratch, out);
      if (fault != LineFault::none) return fault;
    } catch (...) {  // only the scratch buffer can fail to grow
      return LineFault::few_items;
    }
  }
  return check_date(out);
}

float level_of(const CsvReading& reading) noexcept {
  if (reading.pending.empty()) return reading.level;
  float value = kNoData;
  const char* first = reading.pending.data();
  const char* last = first + reading.pending.size();
  const auto r = std::from_chars(first, last, value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a real: the general conversion decides.
    ff::to_real(reading.pending, value);
  }
  return value;
}

namespace {

// Reads one station file; returns the number of data lines passed over.
int read_station_file(RunState& state, int station, const std::string& name,
                      std::string_view bytes, std::string& scratch) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  // The heading line is discarded whatever it holds.
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', bytes.size()));
  if (nl == nullptr) return 0;
  p = nl + 1;
  long line_number = 1;
  int passed_over = 0;
  CsvReading reading;
  while (p < end) {
    nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* line_end = nl != nullptr ? nl : end;
    ++line_number;
    std::size_t len = static_cast<std::size_t>(line_end - p);
    if (len > 0 && p[len - 1] == '\r') --len;
    const std::string_view line(p, len);
    p = nl != nullptr ? nl + 1 : end;

    const LineFault fault = read_csv_line(line, scratch, reading);
    if (fault != LineFault::none) {
      if (all_blank(line)) continue;  // an empty line holds no reading to lose
      ++passed_over;
      std::string note = name;
      note.append("  line ").append(std::to_string(line_number)).append(": ");
      note.append(describe(fault));
      note.append(": ").append(line.substr(0, 120));
      state.problems_file.write_line(note);
      continue;
    }
    state.year_csv = reading.year;
    const int row = hour_row(state.year_run, reading.year, reading.month, reading.day,
                             reading.hour);
    if (row == 0) continue;
    std::uint8_t& flag = state.data_flag.at(row, station);
    if (flag != 0) continue;  // the first reading of an hour wins; no conversion needed
    flag = 1;
    state.outarray_temp.at(row, station) = level_of(reading);
  }
  return passed_over;
}

}  // namespace

void read_csv_files(RunState& state, std::ostream& console) {
  // temp.txt is created and never written: other programs of the toolset look for it.
  if (std::FILE* temp = std::fopen("temp.txt", "a")) std::fclose(temp);

  init_hourly_series(state);

  say(console, "Loop through stations:", state.ndown, state.nsta);
  say(console, "# downloads =", state.ndown);
  say(console, "# stations =", state.nsta);

  std::string bytes;
  std::string scratch;
  std::string name;
  for (int j = 1; j <= state.ndown; ++j) {
    // An entry the configuration could not give (the file ended first) names no file.
    static const std::string kNone;
    const auto k = static_cast<std::size_t>(j - 1);
    const std::string& entry = k < state.entries.size() ? state.entries[k] : kNone;
    for (int i = 1; i <= state.nsta && !entry.empty(); ++i) {
      name.assign(entry).append(state.idsta[static_cast<std::size_t>(i - 1)]).append(kSuffix);
      if (!read_file(name, bytes)) continue;  // a download may lack a station: no message

      // The name as a 72-character field, as the toolset's logs show it.
      const std::string shown = fixed_text(name, 72);
      std::string info = " Opened unit= " + std::to_string(100 + i) + " filename = ";
      info.append(shown);
      state.info_file.write_line(info);
      say(console, shown);

      const int passed_over = read_station_file(state, i, name, bytes, scratch);
      if (passed_over > 0) {
        say(console, "lines passed over, listed in debug\\wsc_problems reading.txt:",
            passed_over);
      }
    }
    say(console, "last Jul. day ", state.nhours / 24, "  # hours =", state.nhours);
  }
}

}  // namespace quellix
