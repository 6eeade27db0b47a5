// wscgen's file text: number and date layout, line ends, the provider's
// heading and reading lines, and the watershed's own files.
#include "wscgen/wscgen_files.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/civil_date.hpp"
#include "wscgen/wscgen_river.hpp"

namespace wscgen {
namespace {

namespace fs = std::filesystem;

// Windows-1252, as the provider publishes it: 0xE9 is the e acute.
constexpr std::string_view kHeading =
    "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
    "Discharge / D\xE9"
    "bit (cms),Grade,Symbol / Symbole,QA/QC";

// Writes exactly two digits and no terminator. `v` must be from 0 to 99: a negative or larger
// value would give characters that are not digits.
void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// A value given in thousandths, with three decimals, right-aligned in `width`.
void put_millis(std::string& s, std::int64_t millis, int width = 0) {
  char buf[32];
  char* p = buf;
  // The sign is written on its own because the division below drops it for values between -1 and
  // 0: -250 gives 0 whole units, yet must read "-0.250".
  if (millis < 0) {
    *p++ = '-';
    millis = -millis;
  }
  p = std::to_chars(p, buf + sizeof buf, millis / 1000).ptr;
  *p++ = '.';
  // The thousandths keep their leading zeros: 2045 gives "2." and then frac 45, written as '0' and
  // "45".
  const int frac = static_cast<int>(millis % 1000);
  *p++ = static_cast<char>('0' + frac / 100);
  put2(p, frac % 100);
  p += 2;
  const auto n = static_cast<int>(p - buf);
  // Text that already fills `width` is appended whole, never cut, so an oversized value shifts the
  // columns after it.
  if (width > n) s.append(static_cast<std::size_t>(width - n), ' ');
  s.append(buf, p);
}

// Rounded once to thousandths, so that a level and the discharge derived from
// it agree with the written level.
std::int64_t to_millis(double v) { return std::llround(v * 1000.0); }

// std::to_chars ignores the locale, so the decimal mark is a point on every machine.
void put_fixed(std::string& s, double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  s.append(buf, r.ptr);
}

// Gathers a whole file in memory; `crlf` alone decides the line ends. Callers may append pieces to
// `text` directly and then close the line with line() or end().
struct Writer {
  bool crlf = false;
  std::string text;
  void line(std::string_view l) {
    text.append(l);
    end();
  }
  void end() { text.append(crlf ? "\r\n" : "\n"); }
};

// Opened by the path itself, never by its narrow text: on Windows that is
// the code page's, which may not hold the folder's accents.
void write_file(const fs::path& path, Totals& totals, std::string_view a, std::string_view b = {}) {
  // Cleared first because failure_reason reads errno, and a value left by an earlier call would be
  // reported as the cause.
  errno = 0;
  // Binary mode keeps the line ends as built and makes the byte count in `totals` match the file
  // on Windows too.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path_text(path) + failure_reason());
  out.write(a.data(), static_cast<std::streamsize>(a.size()));
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
  // Closed before the last check because buffered bytes may reach the disk only here; a full disk
  // can show up at this point and not at write().
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path_text(path) + failure_reason());
  totals.bytes += a.size() + b.size();
  ++totals.files;
}

}  // namespace

// On Windows string() throws when the code page lacks a character of the path. The UTF-8 text then
// stands in, so that building an error message does not itself fail.
std::string path_text(const fs::path& path) {
  try {
    return path.string();
  } catch (const std::exception&) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
  }
}

// Gives an empty text when errno is 0, since a stream may fail without setting it; the message
// then simply ends after the path.
std::string failure_reason() {
  const int error = errno;
  return error == 0 ? std::string() : std::string(": ") + std::strerror(error);
}

std::string read_file(const fs::path& path, const std::string& what) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + what + path_text(path) + failure_reason());
  std::ostringstream bytes;
  // Inserting an empty file sets the fail bit of `bytes`, not an exception, so the result is an
  // empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

namespace {

// All readings of one station from minute `from` up to (not including) `to`,
// one line each; times[i] is the minute of the line starting at offsets[i].
struct Series {
  std::vector<std::int64_t> times;
  // Has one entry more than `times`: the last is the length of `text`, so that offsets[i + 1] ends
  // line i and an end index of times.size() is valid.
  std::vector<std::size_t> offsets;
  std::string text;
};

// "-05:00,": the standard time offset `offset_min` and the comma after it.
void put_zone(char* zone, int offset_min) {
  zone[0] = offset_min < 0 ? '-' : '+';
  // The absolute value is split, since hours and minutes would both be negative otherwise: -210
  // gives "-03:30,".
  put2(zone + 1, std::abs(offset_min) / 60);
  zone[3] = ':';
  put2(zone + 4, std::abs(offset_min) % 60);
  zone[6] = ',';
}

// "YYYY-MM-DDT" of day `d`.
void put_date(char* date, std::int64_t d) {
  const quellix::civil::Date c = quellix::civil::civil_from_days(d);
  const auto y = static_cast<int>(c.year);
  put2(date, y / 100);
  put2(date + 2, y % 100);
  date[4] = '-';
  put2(date + 5, c.month);
  date[7] = '-';
  put2(date + 8, c.day);
  date[10] = 'T';
}

// The level and discharge columns of the reading at minute `t`, or the bare
// commas of an empty reading.
void put_values(std::string& s, const Profile& p, std::int64_t t) {
  // Each branch here writes seven commas, which with the two before them make the ten columns of
  // kHeading.
  if (empty_level(p, t)) {
    s.append(",,,,,,,");
    return;
  }
  const std::int64_t mm = to_millis(level_at(p, t));
  put_millis(s, mm);
  if (p.discharge) {
    s.append(",,,1,");
    // Starts from the rounded level, not from level_at's result. At or below q_zero the discharge
    // is 0, because pow of a negative base with exponent 1.6 is not a number.
    const double h = static_cast<double>(mm) / 1000.0 - p.q_zero;
    put_millis(s, to_millis(h > 0 ? p.q_coeff * std::pow(h, 1.6) : 0.0));
    s.append(",,,1");
  } else {
    s.append(",,,1,,,,");
  }
}

void build_series(const Station& st, const Profile& p, std::int64_t from, std::int64_t to,
                  bool crlf, Series& out) {
  out.times.clear();
  out.offsets.clear();
  out.text.clear();
  // Only an estimate of 64 bytes a line; longer lines make the text grow. The interval must be
  // above 0, here and for the loop to end.
  out.text.reserve(static_cast<std::size_t>((to - from) / p.interval) * 64);

  char zone[8];  // once per station; standard time all year
  put_zone(zone, st.offset_min);
  std::int64_t day = -1;
  char date[12];  // "YYYY-MM-DDT"
  for (std::int64_t t = from; t < to; t += p.interval) {
    // A missing reading leaves no line at all, unlike an empty one, which keeps its identifier and
    // date. `times` therefore has holes but stays ascending, as the searches in write_downloads
    // need.
    if (missing(p, t)) continue;
    const std::int64_t d = quellix::civil::floor_div(t, 1440);
    if (d != day) {
      day = d;
      put_date(date, d);
    }
    const auto minute = static_cast<int>(t - d * 1440);
    out.times.push_back(t);
    out.offsets.push_back(out.text.size());

    std::string& s = out.text;
    s.append(st.id);
    s.push_back(',');
    s.append(date, 11);
    char hm[9] = {0, 0, ':', 0, 0, ':', '0', '0', 0};
    put2(hm, minute / 60);
    put2(hm + 3, minute % 60);
    s.append(hm, 8);
    s.append(zone, 7);
    put_values(s, p, t);
    s.append(crlf ? "\r\n" : "\n");
  }
  out.offsets.push_back(out.text.size());
}

}  // namespace

std::string date_text(std::int64_t day) {
  const quellix::civil::Date c = quellix::civil::civil_from_days(day);
  const auto y = static_cast<int>(c.year);
  char buf[10] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0};
  put2(buf, y / 100 % 100);
  put2(buf + 2, y % 100);
  put2(buf + 5, c.month);
  put2(buf + 8, c.day);
  return std::string(buf, 10);
}

std::string download_folder_name(std::int64_t day) {
  std::string name = date_text(day);
  name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
  return name;
}

// run_for_watershed reads this back from the end of the entry: the date is the eight characters
// that start twelve before the end, which fits a three-character prefix such as "ON_".
std::string download_entry(std::int64_t day, std::string_view prefix) {
  return "..\\..\\wsc\\" + download_folder_name(day) + "\\" + std::string(prefix);
}

// Builds each station's readings once, over the span of all downloads, and cuts every file out of
// that text. Overlapping downloads thus repeat the same lines, and only one station's text is held
// at a time.
void write_downloads(const std::vector<Station>& stations, const std::vector<Download>& downloads,
                     const Readings& readings, bool crlf, Totals& totals) {
  if (downloads.empty()) return;
  std::int64_t first = downloads.front().day, last = first;
  // The downloads may come in any order, as they do from a configuration, so both ends are
  // searched for.
  for (const Download& d : downloads) {
    first = std::min(first, d.day);
    last = std::max(last, d.day);
  }
  const std::string heading = std::string(kHeading) + (crlf ? "\r\n" : "\n");
  // With downloads on days 100 and 101, 30 days and hour 9, the span runs from minute 100800 (day
  // 70) up to 145980 (day 101, 9:00).
  const std::int64_t span_from = (first - readings.days) * 1440;
  const std::int64_t span_to = last * 1440 + 60 * readings.download_hour;
  Series series;
  for (const Station& s : stations) {
    const Profile p = make_profile(readings.seed, s.id, readings.gap_rate);
    build_series(s, p, span_from, span_to, crlf, series);
    for (const Download& d : downloads) {
      const std::int64_t from = (d.day - readings.days) * 1440;
      const std::int64_t to = d.day * 1440 + 60 * readings.download_hour;
      const auto& times = series.times;
      // Both ends use lower_bound, so a reading at `from` is in and one at `to` is out. When none
      // falls between, b equals e and the file holds just the heading.
      const auto b = std::lower_bound(times.begin(), times.end(), from) - times.begin();
      const auto e = std::lower_bound(times.begin(), times.end(), to) - times.begin();
      const std::size_t at = series.offsets[static_cast<std::size_t>(b)];
      const std::size_t end = series.offsets[static_cast<std::size_t>(e)];
      write_file(d.folder / (d.prefix + s.id + "_daily_hydrometric.csv"), totals, heading,
                 std::string_view(series.text).substr(at, end - at));
    }
  }
}

void write_station_list(const std::vector<Station>& stations, bool crlf, const fs::path& path,
                        Totals& totals) {
  Writer xyz{crlf, {}};
  // Longitude comes first, then latitude; listed_stations takes the third word of each line as the
  // identifier.
  for (const Station& s : stations) {
    put_fixed(xyz.text, s.lon, 5);
    xyz.text.push_back(' ');
    put_fixed(xyz.text, s.lat, 5);
    xyz.text.push_back(' ');
    xyz.line(s.id);
  }
  write_file(path, totals, xyz.text);
}

void write_configuration(const Configuration& config, bool crlf, const fs::path& path,
                         Totals& totals) {
  // The reader expects the ellipsoid line after these projections, and a zone after UTM.
  const std::string& projection = config.projection;
  const std::string_view p7 = std::string_view(projection).substr(0, 7);
  const bool utm = projection.compare(0, 3, "UTM") == 0;
  // The spellings are matched exactly, case included; another projection name gets neither an
  // ellipsoid nor a zone line.
  const bool ellipsoid =
      utm || p7 == "LATLONG" || p7 == "LatLong" || p7 == "latlong" || p7 == "Lambert";
  Writer cfg{crlf, {}};
  cfg.line(":Projection " + projection);
  if (ellipsoid) cfg.line(":Ellipsoid WGS84");
  if (utm) cfg.line(":Zone " + std::to_string(config.zone));
  cfg.line(":deltaT 1");
  cfg.line(":outputFile " + config.output_name);
  for (const std::string& entry : config.entries) cfg.line(entry);
  write_file(path, totals, cfg.text);
}

void write_record_list(std::string_view record_name, const std::vector<std::string>& ids, bool crlf,
                       const fs::path& path, Totals& totals) {
  Writer list{crlf, {}};
  list.line("# yearly level record, one column per station");
  // write_named_record depends on this layout: the name starts at character 12 of the second line
  // and at most 30 characters of it are read; the identifiers follow the label on the fourth line.
  list.line(":FileName   " + std::string(record_name));
  list.line(":NumStations " + std::to_string(ids.size()));
  std::string line = ":StationIDs";
  for (const std::string& id : ids) line += " " + id;
  list.line(line);
  write_file(path, totals, list.text);
}

void write_record(std::uint64_t seed, int year, const std::vector<std::string>& ids, bool crlf,
                  const fs::path& path, Totals& totals) {
  std::vector<Profile> prof;
  // The gap rate is 0, and the loop below asks neither missing nor empty_level, so every hour has
  // a value for every station.
  for (const std::string& id : ids) prof.push_back(make_profile(seed, id, 0.0));
  const int hours = quellix::civil::is_leap_year(year) ? 8784 : 8760;
  Writer rec{crlf, {}};
  // A row is 16 characters of date and time, up to 2 of line end, and 12 for each station.
  rec.text.reserve(static_cast<std::size_t>(hours) * (18 + 12 * prof.size()));
  rec.text.append("DateTime        ");
  for (const std::string& id : ids) {
    // Right-aligns the identifier over its 12-wide values: seven characters get five spaces. One
    // of 12 or more still gets a single space to keep it apart.
    rec.text.append(id.size() < 12 ? 12 - id.size() : 1, ' ');
    rec.text.append(id);
  }
  rec.end();
  const std::int64_t start = quellix::civil::days_from_civil(year, 1, 1) * 1440;
  // Runs from 1, so the first row is 01:00 on January 1 and the last is 00:00 on January 1 of the
  // next year.
  for (int k = 1; k <= hours; ++k) {
    // Hour k ends k hours after the year began, in local standard time.
    const std::int64_t t = start + 60 * static_cast<std::int64_t>(k);
    const std::int64_t d = quellix::civil::floor_div(t, 1440);
    rec.text.append(date_text(d));
    char hm[7] = {' ', 0, 0, ':', 0, 0, 0};
    put2(hm + 1, static_cast<int>((t - d * 1440) / 60));
    put2(hm + 4, 0);
    rec.text.append(hm, 6);
    for (const Profile& p : prof) put_millis(rec.text, to_millis(level_at(p, t)), 12);
    rec.end();
  }
  write_file(path, totals, rec.text);
}

}  // namespace wscgen
