#include "Utilities/station_file.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Utilities/usual_line.hpp"
#include "common/calendar.hpp"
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
// provider's usual line (usual_line.hpp) of that very station, with its line
// end, whose date is real. Such a line is a reading, and what the run does
// with it depends only on its hour's row; the whole reading (read_csv_line)
// is needed only when the hour is still open. Every other line, and any line
// this refuses, takes the whole reading, so refusing is always safe:
// accepting must give what the whole reading gives.
class UsualLines {
 public:
  UsualLines(std::string_view id, int year_run) : id_(id), year_run_(year_run) {
    // A number that the usual layout would not take as a first item (or
    // none) leaves every line to the whole reading.
    usable_ = !id.empty() && id.size() <= 16;
    for (const char c : id) usable_ = usable_ && usual_station_char(c);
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

    const char* level = t + 26;
    const char* nl = find_line_end(level, end);
    if (nl == nullptr) return false;  // the last line: it may be cut
    // The whole reading drops one carriage return before the line end.
    const char* line_end = nl > level && nl[-1] == '\r' ? nl - 1 : nl;
    if (usual_level_end(level, line_end, end) == nullptr) return false;
    row = day_ == 0 ? 0 : (day_ - 1) * 24 + hour;
    if (next_year_ && hour != 0) row = 0;  // of 1 January next, only 00:xx closes the year
    // The last hours before 1 January 01:00 fill the products' first rows:
    // the whole reading places them.
    if (row == 0 && eve_day_) return false;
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
    if (m < 1 || m > 12 || d < 1 || d > days_in_month_every_fourth(y, m)) return false;
    next_year_ = false;
    eve_day_ = (y == year_run_ - 1 && m == 12 && d == 31) || (y == year_run_ && m == 1 && d == 1);
    if (y == year_run_) {
      day_ = julian_day(y, m, d);
    } else if (y == year_run_ + 1 && m == 1 && d == 1) {
      day_ = (is_leap_year_every_fourth(year_run_) ? 366 : 365) + 1;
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
  bool eve_day_ = false;  // 31 December of the year before, or 1 January
};

// One station file's data lines read in turn, what they told told to the
// reporter. Only the rare outcomes are counted per line; the others follow
// from them in counts(), which keeps the per-line work of the hot path small.
class FileReading {
 public:
  FileReading(StationCells cells, IntakeReporter& reporter, int download, const std::string& name,
              std::string& scratch)
      : cells_(cells),
        reporter_(reporter),
        download_(download),
        name_(name),
        scratch_(scratch),
        id_(cells.id()),
        usual_(id_, cells.year_run()) {}

  // Moves `p` past the line when a look settles it: a usual line of the
  // station outside the year, or of an hour a reading already filled.
  bool looked_at(const char*& p, const char* end) noexcept {
    int row;
    const char* next;
    if (!usual_.take(p, end, row, next)) return false;
    if (row == 0) {
      ++outside_;
    } else if (!cells_.filled(row)) {
      return false;
    }
    ++line_number_;
    p = next;
    return true;
  }

  // Reads the line at `p` in full; returns where the next line starts.
  const char* read_line(const char* p, const char* end) {
    const char* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* line_end = nl != nullptr ? nl : end;
    ++line_number_;
    std::size_t len = static_cast<std::size_t>(line_end - p);
    if (len > 0 && p[len - 1] == '\r') --len;
    const std::string_view line(p, len);

    const LineFault fault = fault_of(line, nl == nullptr);
    if (fault == LineFault::none) {
      place();
    } else if (all_blank(line)) {  // an empty line holds no reading to lose
      ++blank_;
    } else {
      ++counts_.passed_over;
      reporter_.line_passed_over(download_, cells_.station(), name_, line_number_, fault, line);
    }
    return nl != nullptr ? nl + 1 : end;
  }

  FileCounts counts() const {
    FileCounts counts = counts_;
    counts.data_lines = line_number_ - 1;
    counts.readings = counts.data_lines - counts.passed_over - blank_;
    counts.in_year = counts.readings - outside_;
    return counts;
  }

 private:
  // Reads `line` into `reading_`; why it is passed over, or none.
  LineFault fault_of(std::string_view line, bool last_without_end) {
    if (last_without_end && is_cut_line(line)) {
      // A download cut mid-line leaves a number cut short ("289.27" as "28"):
      // only a last line can be cut, and only one without its line end.
      counts_.cut = true;
      return LineFault::cut_line;
    }
    const LineFault fault = read_csv_line(line, scratch_, reading_);
    if (fault == LineFault::none && !reading_.station.empty() &&
        !same_station(reading_.station, id_)) {
      // Another station's reading would fill this station's hours.
      if (counts_.other_station.empty()) counts_.other_station = trim_right(reading_.station);
      return LineFault::other_station;
    }
    return fault;
  }

  void place() {
    int row = 0;
    const Placement placement = cells_.place(reading_, row);
    if (placement == Placement::outside_year) {
      ++outside_;
    } else if (placement == Placement::placed) {
      ++counts_.placed;
      reporter_.reading_placed(cells_.station(), row, reading_);
    } else if (placement == Placement::no_level) {
      const int offset = offset_of(reading_);
      const long long utc = utc_minutes(reading_.year, reading_.month, reading_.day, reading_.hour,
                                        reading_.minute, offset);
      if (counts_.no_level++ == 0 || utc > counts_.newest_no_level_utc) {
        counts_.newest_no_level_utc = utc;
        CsvReading& kept = counts_.newest_no_level;
        kept.year = reading_.year;
        kept.month = reading_.month;
        kept.day = reading_.day;
        kept.hour = reading_.hour;
        kept.minute = reading_.minute;
        kept.offset_minutes = offset;
      }
    }
  }

  StationCells cells_;
  IntakeReporter& reporter_;
  const int download_;
  const std::string& name_;
  std::string& scratch_;
  const std::string_view id_;
  UsualLines usual_;
  CsvReading reading_;
  FileCounts counts_;
  long line_number_ = 1;  // the heading is line 1
  long blank_ = 0, outside_ = 0;
};

}  // namespace

Recoded recode_station_file(std::string_view bytes, std::string& text) {
  text.clear();
  Recoded kind = Recoded::none;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    text.assign(bytes);
    if (from_utf16(text) != Utf16::converted) {
      text.clear();
      return Recoded::none;
    }
    kind = Recoded::utf16;
    bytes = text;
  }
  if (bytes.find('\r') != std::string_view::npos && bytes.find('\n') == std::string_view::npos) {
    if (kind == Recoded::none) text.assign(bytes);
    for (char& c : text) c = c == '\r' ? '\n' : c;
    kind = kind == Recoded::none ? Recoded::cr_only : kind;
  }
  return kind;
}

FileCounts read_station_file(StationCells cells, IntakeReporter& reporter, int download,
                             const std::string& name, std::string_view bytes, std::string& scratch,
                             bool line_shortcut) {
  // The heading line is discarded whatever it holds.
  const char* nl = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
  if (nl == nullptr) return {};
  const char* p = nl + 1;
  const char* end = bytes.data() + bytes.size();
  FileReading file(cells, reporter, download, name, scratch);
  while (p < end) {
    if (line_shortcut && file.looked_at(p, end)) continue;
    p = file.read_line(p, end);
  }
  return file.counts();
}

std::string station_file_name(const RunState& state, const std::string& entry, int station) {
  std::string name = entry;
  name.append(state.station_ids[static_cast<std::size_t>(station - 1)]).append(kSuffix);
  return name;
}

}  // namespace quellix
