#include "Utilities/csv_intake.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Utilities/hourly_series.hpp"
#include "Utilities/intake_feed.hpp"
#include "common/calendar.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

constexpr const char* kSuffix = "_daily_hydrometric.csv";

// The first line end at or after `p`, or null. The rest of a usual line is a
// few short items, where a call to memchr costs more than the search.
const char* find_line_end(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, nl));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

// The lines of one station's file that need no more than a look: the
// provider's usual line of that very station, with its line end, whose date
// is real and whose level is a plain decimal or empty. Such a line is a
// reading, and what the run does with it depends only on its hour's row; the
// whole reading (read_csv_line) is needed only when the hour is still open.
// Every other line, and any line this refuses, takes the whole reading, so
// refusing is always safe: accepting must give what the whole reading gives.
// Moves `q` past digits with at most one point among them (to the first
// other character, or to a second point), setting `digit` when there was a
// digit.
void skip_plain_digits(const char*& q, const char* end, bool& digit) noexcept {
#if defined(__SSE2__)
  // A level is a few characters: one look at 16 of them finds where it ends.
  if (end - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i nine = _mm_set1_epi8(9);
    const auto digits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d)));
    const auto points =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
    const unsigned stop = ~(digits | points) & 0xFFFFu;
    if (stop != 0) {
      const int n = __builtin_ctz(stop);
      const unsigned before = (1u << n) - 1;
      const unsigned p = points & before;
      if ((p & (p - 1)) != 0) {
        // The second point ends the number: what follows decides.
        const int second = __builtin_ctz(p & (p - 1));
        digit = (digits & ((1u << second) - 1)) != 0;
        q += second;
        return;
      }
      digit = (digits & before) != 0;
      q += n;
      return;
    }
  }
#endif
  bool point = false;
  for (; q < end; ++q) {
    if (*q >= '0' && *q <= '9') {
      digit = true;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
}

class UsualLines {
 public:
  UsualLines(std::string_view id, int year_run) : id_(id), year_run_(year_run) {
    // A number that the usual layout would not take as a first item (or
    // none) leaves every line to the whole reading.
    usable_ = !id.empty() && id.size() <= 16;
    for (const char c : id) {
      const auto u = static_cast<unsigned char>(c);
      if (u <= ' ' || c == '\'' || c == '"' || c == '/' || c == '*' || c == ';' || c == ',') {
        usable_ = false;
      }
    }
    if (id.size() >= 4 && id.size() <= 8) {
      std::memcpy(&id_head_, id.data(), 4);
      std::memcpy(&id_tail_, id.data() + id.size() - 4, 4);
    }
  }

  // True when the line at `p` is such a line: `row` receives its hour's row
  // (0 outside the year) and `next` the start of the following line.
  bool take(const char* p, const char* end, int& row, const char*& next) noexcept {
    const std::size_t n = id_.size();
    // The station, a comma, the 26 characters of the date-time with their
    // comma, and at least a line end.
    if (!usable_ || static_cast<std::size_t>(end - p) < n + 28) return false;
    if (!starts_with_id(p) || p[n] != ',') return false;
    const char* t = p + n + 1;
    if (!usual_date_time(t) || !known_day(t)) return false;
    const int hour = (t[11] - '0') * 10 + (t[12] - '0');
    if (hour > 23) return false;

    // The level: [-]digits[.digits], at most 38 characters, or nothing
    // before a further item.
    const char* q = t + 26;
    const char* const level = q;
    if (q < end && *q == '-') ++q;
    bool digit = false;
    skip_plain_digits(q, end, digit);
    if (q == end || q - level > 38) return false;
    const char* nl;
    if (*q == ',') {
      if (q != level && !digit) return false;
      nl = find_line_end(q, end);
      if (nl == nullptr) return false;  // the last line: it may be cut
    } else if (*q == '\n' || (*q == '\r' && q + 1 < end && q[1] == '\n')) {
      if (!digit) return false;  // the line ends without a level
      nl = *q == '\n' ? q : q + 1;
    } else {
      return false;
    }
    row = day_ == 0 ? 0 : (day_ - 1) * 24 + hour;
    if (next_year_ && hour != 0) row = 0;  // of 1 January next, only 00:xx closes the year
    next = nl + 1;
    return true;
  }

 private:
  // The reading's day, kept from the line before when it is the same date:
  // `day_` its day of the year (0 outside the year). False when the date is
  // no real date (the whole reading tells why).
  bool known_day(const char* t) noexcept {
    std::uint64_t a;
    std::uint16_t b;
    std::memcpy(&a, t, 8);
    std::memcpy(&b, t + 8, 2);
    if (known_ && a == date_a_ && b == date_b_) return true;
    const int y = ((t[0] - '0') * 10 + (t[1] - '0')) * 100 + (t[2] - '0') * 10 + (t[3] - '0');
    const int m = (t[5] - '0') * 10 + (t[6] - '0');
    const int d = (t[8] - '0') * 10 + (t[9] - '0');
    if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return false;
    next_year_ = false;
    if (y == year_run_) {
      day_ = julian_day(y, m, d);
    } else if (y == year_run_ + 1 && m == 1 && d == 1) {
      day_ = (is_leap_year(year_run_) ? 366 : 365) + 1;
      next_year_ = true;
    } else {
      day_ = 0;
    }
    known_ = true;
    date_a_ = a;
    date_b_ = b;
    return true;
  }

  // The line begins with the station's number. A number of 4 to 8
  // characters (every provider number) is two compares of 4 bytes.
  bool starts_with_id(const char* p) const noexcept {
    const std::size_t n = id_.size();
    if (n < 4 || n > 8) return std::memcmp(p, id_.data(), n) == 0;
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a == id_head_ && b == id_tail_;
  }

  std::string_view id_;
  std::uint32_t id_head_ = 0, id_tail_ = 0;
  int year_run_;
  bool usable_ = false;
  bool known_ = false;
  std::uint64_t date_a_ = 0;
  std::uint16_t date_b_ = 0;
  int day_ = 0;
  bool next_year_ = false;
};

}  // namespace

FileCounts read_station_file(RunState& state, IntakeReporter& reporter, int download, int station,
                             const std::string& name, std::string_view bytes, std::string& scratch,
                             bool line_shortcut) {
  FileCounts counts;
  const std::string_view id = trim_right(state.idsta[static_cast<std::size_t>(station - 1)]);
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  // The heading line is discarded whatever it holds.
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', bytes.size()));
  if (nl == nullptr) return counts;
  p = nl + 1;
  long line_number = 1;
  // Only the rare outcomes are counted in the loop; the others follow from
  // them, which keeps the per-line work of the hot path as it was.
  long blank = 0, outside = 0;
  CsvReading reading;
  UsualLines usual(id, state.year_run);
  while (p < end) {
    if (line_shortcut) {
      // Most lines of a day's downloads fall in hours an earlier download
      // filled: such a line is only looked at.
      int row;
      const char* next;
      if (usual.take(p, end, row, next)) {
        if (row == 0) {
          ++line_number;
          ++outside;
          p = next;
          continue;
        }
        if (state.data_flag.test(row, station)) {
          ++line_number;
          p = next;
          continue;
        }
      }
    }
    nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* line_end = nl != nullptr ? nl : end;
    ++line_number;
    std::size_t len = static_cast<std::size_t>(line_end - p);
    if (len > 0 && p[len - 1] == '\r') --len;
    const std::string_view line(p, len);
    p = nl != nullptr ? nl + 1 : end;

    LineFault fault;
    if (nl == nullptr && is_cut_line(line)) {
      // A download cut mid-line leaves a number cut short ("289.27" as "28"):
      // only a last line can be cut, and only one without its line end.
      fault = LineFault::cut_line;
      counts.cut = true;
    } else {
      fault = read_csv_line(line, scratch, reading);
      if (fault == LineFault::none && !reading.station.empty() &&
          !same_station(reading.station, id)) {
        // Another station's reading would fill this station's hours.
        fault = LineFault::other_station;
        if (counts.other_station.empty()) counts.other_station = trim_right(reading.station);
      }
    }
    if (fault != LineFault::none) {
      if (all_blank(line)) {  // an empty line holds no reading to lose
        ++blank;
        continue;
      }
      ++counts.passed_over;
      reporter.line_passed_over(download, station, name, line_number, fault, line);
      continue;
    }
    int row = 0;
    const Placement placement = place_reading(state, station, reading, row);
    if (placement == Placement::outside_year) {
      ++outside;
      continue;
    }
    if (placement == Placement::placed) {
      ++counts.placed;
      reporter.reading_placed(station, row, reading);
    }
  }
  counts.data_lines = line_number - 1;
  counts.readings = counts.data_lines - counts.passed_over - blank;
  counts.in_year = counts.readings - outside;
  return counts;
}

std::string station_file_name(const RunState& state, const std::string& entry, int station) {
  std::string name = entry;
  name.append(state.idsta[static_cast<std::size_t>(station - 1)]).append(kSuffix);
  return name;
}

void read_csv_files(RunState& state, RunConsole& console, IntakeReporter& reporter) {
  init_hourly_series(state);

  say(console, "Loop through stations:", state.ndown, state.nsta);
  say(console, "# downloads =", state.ndown);
  say(console, "# stations =", state.nsta);

  // The files are read on the feed's threads; what each told is told again
  // here, in the order of the downloads, then the stations.
  StationFeed feed(state, intake_threads(state));
  for (int j = 1; j <= state.ndown; ++j) {
    // An entry the configuration could not give (the file ended first) names no file.
    static const std::string kNone;
    const auto k = static_cast<std::size_t>(j - 1);
    const std::string& entry = k < state.entries.size() ? state.entries[k] : kNone;
    for (int i = 1; i <= state.nsta && !entry.empty(); ++i) {
      const std::string name = station_file_name(state, entry, i);
      const ReadStationFile& file = feed.next(j, i);
      if (!file.opened) {  // a download may lack a station: no console line
        if (is_absent(file.view.error())) {
          reporter.file_missing(j, i, name);
        } else {
          reporter.file_refused(j, i, name, file.view.error());
        }
        continue;
      }
      reporter.file_opened(j, i, name, file.view.bytes());
      // The name as a 72-character field, as the toolset's logs show it.
      say(console, fixed_text(name, 72));

      file.events.replay(reporter, j, i, name);
      const FileCounts& counts = file.counts;
      if (counts.passed_over > 0) {
        say(console,
            "lines passed over, listed in debug\\wsc_problems reading.txt:", counts.passed_over);
      }
      reporter.file_read(j, i, name, counts);
    }
    say(console, "last Jul. day ", state.nhours / 24, "  # hours =", state.nhours);
  }
}

}  // namespace quellix
