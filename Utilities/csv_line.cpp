#include "Utilities/csv_line.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Utilities/usual_line.hpp"
#include "common/calendar.hpp"
#include "common/free_format.hpp"
#include "common/tb0_state.hpp"

namespace quellix {
namespace {

int two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Why a level beyond the products' field is passed over, with the range the
// field holds, spelt from its width and decimals ("-999999.999 to
// 9999999.999" for 11.3).
constexpr auto kTooWideText = [] {
  constexpr tb0::DataLayout f = tb0::data_layout(kLevelFormat);
  static_assert(!f.exponent && f.width - f.decimals >= 3 && f.width < 40);
  std::array<char, 160> text{};
  std::size_t n = 0;
  const auto put = [&](const char* s) {
    while (*s != '\0') text[n++] = *s++;
  };
  const auto nines = [&](int whole) {
    for (int k = 0; k < whole; ++k) text[n++] = '9';
    text[n++] = '.';
    for (int k = 0; k < f.decimals; ++k) text[n++] = '9';
  };
  put("the level does not fit the products (they hold -");
  nines(f.width - f.decimals - 2);
  put(" to ");
  nines(f.width - f.decimals - 1);
  put(")");
  return text;
}();

// The provider's usual layout, by the rules of usual_line.hpp. Returns false
// when the line does not have it exactly (the general reading then decides).
bool read_usual_layout(std::string_view line, CsvReading& out) {
  const char* p = line.data();
  const char* end = p + line.size();
  const char* comma = static_cast<const char*>(std::memchr(p, ',', line.size()));
  if (comma == nullptr || comma == p || !std::all_of(p, comma, usual_station_char)) return false;
  const char* t = comma + 1;
  // 2020-03-15T14:05:00-05:00 followed by a comma
  if (end - t < 26 || !usual_date_time(t)) return false;
  const char* level = t + 26;
  const char* level_end = usual_level_end(level, end, end);
  if (level_end == nullptr) return false;
  out.level = kNoData;
  out.pending = std::string_view(level, static_cast<std::size_t>(level_end - level));
  out.year = two(t) * 100 + two(t + 2);
  out.month = two(t + 5);
  out.day = two(t + 8);
  out.hour = two(t + 11);
  out.minute = two(t + 14);
  out.zone = t + 20;
  out.station = std::string_view(p, static_cast<std::size_t>(comma - p));
  return true;
}

// The general reading: blank the date-time's separators, then take the items
// as a free-format item list.
// The line in `scratch`, its date-time's separators blanked after its first
// item: "-" (unless an item starts with it), ":" and "T".
void blank_date_separators(std::string_view line, std::string& scratch) {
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
}

// The level item, when the line has one.
LineFault read_level_item(const ff::Item& item, CsvReading& out) {
  float level = kNoData;
  if (item.quoted || !ff::to_real(item.text, level)) return LineFault::not_number;
  // NAN, INF or a value beyond a real's range is no level: written to a
  // product it would reach the model as a number it cannot use.
  if (!std::isfinite(level)) return LineFault::not_number;
  // Nor is one the products cannot hold: its field would be asterisks,
  // which the model and the chart refuse.
  if (!tb0::data_value_fits(level, kLevelFormat)) return LineFault::too_wide;
  out.level = level;
  return LineFault::none;
}

LineFault read_items(std::string_view line, std::string& scratch, CsvReading& out) {
  blank_date_separators(line, scratch);
  const std::string_view text(scratch);
  std::size_t pos = 0;
  ff::Item item;
  std::int64_t copies = 0;
  int values[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // items 2 to 9
  out.level = kNoData;
  out.pending = {};
  out.station = {};
  out.zone = nullptr;
  for (int n = 1; n <= 10; ++n) {
    if (copies == 0) {
      item = ff::next_item(text, pos);
      if (item.kind == ff::Kind::end || item.kind == ff::Kind::slash) return LineFault::few_items;
      copies = item.repeat;
    }
    --copies;
    if (n == 1) {
      if (item.kind != ff::Kind::null) out.station = item.text;
      continue;
    }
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
    if (const LineFault fault = read_level_item(item, out); fault != LineFault::none) return fault;
  }
  out.year = values[0];
  out.month = values[1];
  out.day = values[2];
  out.hour = values[3];
  out.minute = values[4];
  // The offset's "-" was blanked with the date's; one set off by a blank
  // ("00 -05:00") kept it. Either way it lies west of Greenwich. Sizes beyond
  // any offset are held at 99 so that nothing overflows.
  const auto size = [](std::int32_t v) {
    return static_cast<int>(std::min<long long>(v < 0 ? -static_cast<long long>(v) : v, 99));
  };
  out.offset_minutes = -(size(values[6]) * 60 + size(values[7]));
  return LineFault::none;
}

// What is wrong with a line's date-time when it is whole but for its offset:
// none written (2020-03-15T14:05:00), or UTC's (Z, +00:00). Without its
// offset the hour's zone is unknown, and a UTC hour is not the station's
// standard time: such lines are passed over, named for what they lack.
// `fault` when the date-time is not of that kind.
LineFault offset_fault(std::string_view line, LineFault fault) {
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return fault;
  std::string_view t = line.substr(comma + 1);
  t = t.substr(0, t.find(','));
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd";  // the seconds are optional
  if (t.size() < kShape.size()) return fault;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = t[i] >= '0' && t[i] <= '9';
    if (kShape[i] == 'd' ? !digit : t[i] != kShape[i]) return fault;
  }
  t.remove_prefix(kShape.size());
  if (t.size() >= 3 && t[0] == ':' && t[1] >= '0' && t[1] <= '9' && t[2] >= '0' && t[2] <= '9') {
    t.remove_prefix(3);
  }
  if (t.empty()) return LineFault::no_offset;
  if (t == "Z" || t == "z" || t == "+00:00" || t == "+0000" || t == "+00") {
    return LineFault::utc_offset;
  }
  return fault;
}

LineFault check_date(const CsvReading& r) {
  if (r.month < 1 || r.month > 12) return LineFault::bad_month;
  if (r.day < 1 || r.day > days_in_month_every_fourth(r.year, r.month)) return LineFault::bad_day;
  if (r.hour < 0 || r.hour > 23) return LineFault::bad_hour;
  return LineFault::none;
}

}  // namespace

bool all_blank(std::string_view line) noexcept {
  for (char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

bool same_station_slow(std::string_view item, std::string_view station) noexcept {
  if (item == station) return true;
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  while (!station.empty() && station.back() == ' ') station.remove_suffix(1);
  if (item.size() != station.size()) return false;
  for (std::size_t i = 0; i < item.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(item[i]) != upper(station[i])) return false;
  }
  return true;
}

bool is_cut_line(std::string_view line) noexcept {
  if (all_blank(line)) return false;
  return std::count(line.begin(), line.end(), ',') < 9;
}

bool is_provider_heading(std::string_view line) noexcept {
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  if (line.starts_with(' ')) line.remove_prefix(1);
  return line.starts_with("ID,") && line.find("Date") != std::string_view::npos;
}

const char* describe(LineFault fault) noexcept {
  switch (fault) {
    case LineFault::none:
      return "read";
    case LineFault::few_items:
      return "fewer than ten items (station, date-time parts, level)";
    case LineFault::not_integer:
      return "the date-time is not made of whole numbers";
    case LineFault::not_number:
      return "the level is not a number";
    case LineFault::too_wide:
      return kTooWideText.data();
    case LineFault::bad_month:
      return "month outside 1 to 12";
    case LineFault::bad_day:
      return "day not in its month";
    case LineFault::bad_hour:
      return "hour outside 0 to 23";
    case LineFault::other_station:
      return "another station's line";
    case LineFault::cut_line:
      return "the file ends mid-line: a cut download?";
    case LineFault::no_offset:
      return "the date-time has no offset from UTC (the provider writes the station's standard "
             "time with it, e.g. -05:00)";
    case LineFault::utc_offset:
      return "the date-time is in UTC (Z or +00:00) where the provider writes the station's "
             "standard time with its offset, e.g. -05:00";
  }
  return "unreadable";
}

LineFault read_csv_line(std::string_view line, std::string& scratch, CsvReading& out,
                        bool shortcut) noexcept {
  if (!shortcut || !read_usual_layout(line, out)) {
    try {
      const LineFault fault = read_items(line, scratch, out);
      if (fault == LineFault::not_integer || fault == LineFault::few_items) {
        return offset_fault(line, fault);
      }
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

}  // namespace quellix
