// wscgen: writes a complete watershed working directory filled with synthetic
// Water Survey of Canada real-time files, for tests, demos and benchmarks.
//
// Every reading is a pure function of (seed, station identifier, minute), so
// overlapping downloads agree on the readings they share, and two runs with the
// same options give the same bytes. Standard library only: the tool must build
// without the rest of the repository.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifndef WSCGEN_STATIONS_FILE
// This relative path is looked up from the current directory. A build that defines the macro, or
// --stations-file at run time, replaces it.
#define WSCGEN_STATIONS_FILE "tools/data/wsc_realtime_stations.csv"
#endif

namespace fs = std::filesystem;

namespace {

// The defaults quoted in this text are set in Options and at the end of parse(), so a default
// changed there must be changed here too.
constexpr const char* kUsage =
    "usage: wscgen --out DIR [options]\n"
    "  --out DIR               where to write (created if needed)\n"
    "  --stations-file PATH    station table (ID,Prov,Latitude,Longitude,LST_offset_hours,Name)\n"
    "  --prefix TEXT           take stations whose identifier starts with TEXT (e.g. 02GA)\n"
    "  --province PP           take stations of province PP (default ON when no --prefix)\n"
    "  --stations N            number of stations (default 5); beyond the matches, the rest\n"
    "                          of the table is taken in order, identifiers stay unique\n"
    "  --year YYYY             year of the run (default 2020)\n"
    "  --downloads D           number of daily downloads (default 2)\n"
    "  --first-download DATE   YYYY-MM-DD of the first download (default YEAR-03-10)\n"
    "  --days N                complete days per file before the download day (default 30)\n"
    "  --download-hour H       the download day holds readings before H:00 local (default 9)\n"
    "  --seed S                seed of all values (default 1)\n"
    "  --gap-rate R            about this fraction of readings is lost in gaps (default 0.01)\n"
    "  --crlf                  CRLF line ends in every file written\n"
    "  --config NAME           run configuration name (default YEAR_level.cfg)\n"
    "  --output-name NAME      the :outputFile entry (default level\\YEAR0101_lvl.tb0)\n"
    "  --projection NAME       :Projection value (default LATLONG); coordinates stay degrees\n"
    "  --zone Z                zone line value for a UTM projection (default 17)\n"
    "  --record-stations K     also write YEAR_PCdly.cfg and YEAR_PCdly.txt for the first K\n"
    "  --no-level-dir          do not create the level folder\n"
    "  --quiet                 no summary; only the working directory is printed\n"
    "  --for-watershed DIR     write only the provider files (and the yearly record) that\n"
    "                          the watershed DIR names: its level_station_list.xyz, the\n"
    "                          download entries of its configuration (--config, default the\n"
    "                          YEAR_*.cfg there) and its YEAR_PCdly.cfg; --out is not used\n"
    "Layout: DIR/basin/watershed is the working directory; download k is in\n"
    "DIR/wsc/YYYYMMDD, named in the configuration as ..\\..\\wsc\\YYYYMMDD\\PP_ where PP is\n"
    "the first station's province; every file of the run carries that prefix.\n";

// A mistake in the request rather than a failure while working. main() catches it separately,
// prints the usage text after the message and exits with 2 instead of 1.
struct Usage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An empty string here means "not given". parse() fills in the names that depend on the year once
// the whole command line is read, so the code after it works from completed values. The exception
// is config, which stays empty with --for-watershed until run_for_watershed() has searched the
// directory.
struct Options {
  std::string out;
  std::string stations_file = WSCGEN_STATIONS_FILE;
  std::string prefix;
  std::string province;
  int stations = 5;
  int year = 2020;
  int downloads = 2;
  std::string first_download;
  int days = 30;
  int download_hour = 9;
  std::uint64_t seed = 1;
  double gap_rate = 0.01;
  bool crlf = false;
  std::string config;
  std::string output_name;
  std::string projection = "LATLONG";
  int zone = 17;
  int record_stations = 0;
  bool level_dir = true;
  bool quiet = false;
  std::string watershed;  // --for-watershed
};

// One download: the folder its files go to, their name prefix, its date.
struct Download {
  fs::path folder;
  // Ends with the underscore, as in "ON_", and is joined directly to the station identifier to
  // form a file name.
  std::string prefix;
  // Day number since 1970-01-01 of the download day itself. The file reaches back Options::days
  // complete days before it and ends at the download hour on it.
  std::int64_t day = 0;
};

struct Station {
  std::string id;
  std::string prov;
  double lat = 0.0;
  double lon = 0.0;
  int offset_min = 0;  // local standard time minus UTC, in minutes
};

// ---------------------------------------------------------------- calendar

std::int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const auto mp = static_cast<unsigned>(m > 2 ? m - 3 : m + 9);
  // (153 * mp + 2) / 5 is the number of days before month mp of a year that starts in March: 0,
  // 31, 61, 92 and so on up to 306 for January.
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil(), through the same 400-year eras of 146097 days. Day 0 gives doe
// 135080, yoe 369, doy 306 and mp 10, hence day 1, month 1 and, with the January step back to the
// calendar year, 1970.
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days passed so far makes the years equally long, so that dividing by 365
  // gives the right year even on the last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Division rounding down, where C++ rounds toward zero. Minutes before 1970 need it: minute -1
// belongs to day -1 at 23:59, while -1 / 1440 would put it on day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Writes two digits without a terminator. REQUIRES: v from 0 to 99, since a larger value would
// give a character that is not a digit.
void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// "YYYY-MM-DD" of a day number.
std::string date_text(std::int64_t day) {
  int y, m, d;
  civil_from_days(day, y, m, d);
  char buf[10] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0};
  put2(buf, y / 100 % 100);
  put2(buf + 2, y % 100);
  put2(buf + 5, m);
  put2(buf + 8, d);
  return std::string(buf, 10);
}

// ---------------------------------------------------------------- hashing

constexpr std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Folds the text in byte by byte. The cast to unsigned char makes bytes above 127 count the same
// whether plain char is signed or not, which keeps the output equal across platforms.
std::uint64_t text_hash(std::string_view s) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return h;
}

// One independent draw per (station key, purpose, index).
enum Tag : std::uint64_t { kProfile = 1, kStorm, kNoise1, kNoise2, kGap, kEmpty };

// The tag sits in the top byte, out of the way of slot, block and minute numbers, so that storm 7
// and gap 7 of a station are different draws. No state is kept: a value can be drawn in whatever
// order and comes out the same, which is what makes overlapping downloads agree.
std::uint64_t draw(std::uint64_t key, Tag tag, std::int64_t index) {
  return mix(key ^ mix((static_cast<std::uint64_t>(tag) << 56) ^ static_cast<std::uint64_t>(index)));
}

// Keeps the top 53 bits, as many as a double holds exactly, giving a number from 0 up to but not
// including 1. A test such as unit(h) < 1.0 therefore holds for every draw, and a chance of 0 is
// never met.
double unit(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

double between(std::uint64_t h, double lo, double hi) { return lo + (hi - lo) * unit(h); }

// ---------------------------------------------------------------- the river

// Storms are drawn per slot of three days; one that began up to kStormBack
// slots ago still recedes.
constexpr std::int64_t kStormSlot = 3 * 1440;
// Twelve slots are 36 days. A storm older than that has receded for at least 51840 - 719 minutes,
// over 12 times the longest tau of 4199, so less than a hundredth of a millimetre of it is left
// and dropping it makes no visible step.
constexpr std::int64_t kStormBack = 12;
// Minutes. A gap lies within one block, so missing() has to look at a single block for a given
// minute.
constexpr std::int64_t kGapBlock = 240;
constexpr double kYearDays = 365.2425;

struct Profile {
  std::uint64_t key = 0;
  double base = 0.0;         // m, low-water stage
  double freshet = 0.0;      // m, spring rise above base
  // Counted in days from 1970-01-01 and repeated each kYearDays, so it stays close to the same
  // calendar date over the years.
  double peak_day = 0.0;     // day of the year of the freshet's crest
  double width = 0.0;        // days
  double storm_chance = 0.0; // per slot
  double storm_scale = 0.0;  // m, mean crest
  double noise = 0.0;        // m, sensor noise half-width
  int interval = 5;          // minutes between readings
  bool discharge = false;
  double q_zero = 0.0;       // stage of zero flow
  double q_coeff = 0.0;
  double gap_chance = 0.0;   // per gap block
};

// Derives the character of a station from the seed and its identifier alone. Each property has its
// own draw number, so a new property should take the next free number: renumbering would change
// the existing ones. gap_rate enters gap_chance and nothing else, so profiles made with different
// gap rates give the same levels.
Profile make_profile(std::uint64_t seed, std::string_view id, double gap_rate) {
  Profile p;
  p.key = mix(seed ^ mix(text_hash(id)));
  const auto h = [&](int i) { return draw(p.key, kProfile, i); };
  // Whole centimetres from 150.00 to 349.99 m.
  p.base = 150.0 + static_cast<double>(h(0) % 20000) / 100.0;
  p.freshet = between(h(1), 0.3, 2.5);
  p.peak_day = between(h(2), 85.0, 140.0);
  p.width = between(h(3), 12.0, 30.0);
  p.storm_chance = between(h(4), 0.15, 0.45);
  p.storm_scale = between(h(5), 0.05, 0.6);
  p.noise = between(h(6), 0.002, 0.005);
  p.interval = unit(h(7)) < 0.1 ? 15 : 5;
  p.discharge = unit(h(8)) < 0.35;
  const double depth = between(h(9), 0.4, 1.5);
  p.q_zero = p.base - depth;
  // The flow at the base level is drawn evenly on a logarithmic scale from 2 to 800, so small
  // rivers are as common as large ones. Dividing by depth to the power 1.6 makes the rating
  // q_coeff * h^1.6 return that flow when h equals depth, which is the case at the base level.
  p.q_coeff = std::exp(between(h(10), std::log(2.0), std::log(800.0))) / std::pow(depth, 1.6);
  // A gap removes on average half a block, so twice the rate per block.
  p.gap_chance = std::min(1.0, 2.0 * gap_rate);
  return p;
}

// Offset of x into [-half year, half year) around 0.
double around(double x) {
  // For x = 200 the sum is 382.62, the remainder 17.38 and the result -165.24: the nearest crest
  // is the next one, 165 days ahead. fmod keeps the sign of its first argument, hence the
  // correction below for negative remainders.
  const double r = std::fmod(x + kYearDays / 2, kYearDays);
  return (r < 0 ? r + kYearDays : r) - kYearDays / 2;
}

// The water level in metres at minute t (minutes since 1970-01-01 in the
// station's local standard time).
double level_at(const Profile& p, std::int64_t t) {
  // Spring and autumn are bell curves on top of the base level. The autumn one crests 195 days
  // after the spring one with a fifth of its height.
  const double days = static_cast<double>(t) / 1440.0;
  const double spring = around(days - p.peak_day) / p.width;
  const double autumn = around(days - p.peak_day - 195.0) / 25.0;
  double level = p.base + p.freshet * std::exp(-0.5 * spring * spring) +
                 0.2 * p.freshet * std::exp(-0.5 * autumn * autumn);

  // Adds up the storms that can still be felt at t. Each is rebuilt from its slot number, so no
  // earlier minute has to be computed first.
  const std::int64_t slot = floor_div(t, kStormSlot);
  for (std::int64_t k = slot - kStormBack; k <= slot; ++k) {
    const std::uint64_t h = draw(p.key, kStorm, k);
    if (unit(h) >= p.storm_chance) continue;
    const std::uint64_t g = mix(h);
    const std::int64_t start = k * kStormSlot + static_cast<std::int64_t>(g % kStormSlot);
    const std::int64_t dt = t - start;
    // A storm of the current slot may start later than t and must not raise the level before it
    // begins.
    if (dt <= 0) continue;
    const double rise = 120.0 + static_cast<double>((g >> 20) % 600);     // minutes
    const double tau = 600.0 + static_cast<double>((g >> 40) % 3600);     // minutes
    // Exponential-like heights: many small storms and few large ones. The factor 0.95 keeps the
    // logarithm away from zero and limits a crest to about 3 times storm_scale, as -ln(0.05) is
    // 3.0.
    const double crest = p.storm_scale * -std::log(1.0 - 0.95 * unit(mix(g)));
    const double x = static_cast<double>(dt);
    if (x < rise) {
      const double s = x / rise;
      // A smooth rise that starts and ends flat. It reaches the full crest at x = rise, where the
      // recession below starts from exp(0) = 1, so the two branches meet without a jump.
      level += crest * s * s * (3.0 - 2.0 * s);
    } else {
      level += crest * std::exp(-(x - rise) / tau);
    }
  }
  // Triangular noise of a few millimetres.
  level += (unit(draw(p.key, kNoise1, t)) + unit(draw(p.key, kNoise2, t)) - 1.0) * p.noise;
  return level;
}

// Whether the reading at t falls in a gap and is left out of the file altogether. The gap's place
// and length depend on the block alone, so the minutes of a block agree on them.
bool missing(const Profile& p, std::int64_t t) {
  if (p.gap_chance <= 0.0) return false;
  const std::int64_t block = floor_div(t, kGapBlock);
  const std::uint64_t h = draw(p.key, kGap, block);
  if (unit(h) >= p.gap_chance) return false;
  const std::uint64_t g = mix(h);
  // A length from 5 to 240 minutes, 122.5 on average. The start is then chosen so that the gap
  // ends within its block: a gap of 240 minutes leaves one possible start, the block's first
  // minute. The + 1 in that choice keeps the divisor from being zero.
  const auto len = static_cast<std::int64_t>(5 + g % (kGapBlock - 4));
  const std::int64_t start = block * kGapBlock + static_cast<std::int64_t>((g >> 32) % static_cast<std::uint64_t>(kGapBlock - len + 1));
  return t >= start && t < start + len;
}

// About one reading in 1430 keeps its line, with identifier and time, but has no values. This
// differs from missing(), where the line itself is absent.
bool empty_level(const Profile& p, std::int64_t t) { return unit(draw(p.key, kEmpty, t)) < 0.0007; }

// ---------------------------------------------------------------- text

void put_millis(std::string& s, std::int64_t millis, int width = 0) {
  char buf[32];
  char* p = buf;
  // The sign is written apart from the digits because the whole part can be zero: for -50, millis
  // / 1000 is 0 and the minus of "-0.050" would be lost.
  if (millis < 0) {
    *p++ = '-';
    millis = -millis;
  }
  p = std::to_chars(p, buf + sizeof buf, millis / 1000).ptr;
  *p++ = '.';
  const int frac = static_cast<int>(millis % 1000);
  *p++ = static_cast<char>('0' + frac / 100);
  put2(p, frac % 100);
  p += 2;
  const auto n = static_cast<int>(p - buf);
  if (width > n) s.append(static_cast<std::size_t>(width - n), ' ');
  s.append(buf, p);
}

std::int64_t to_millis(double v) { return std::llround(v * 1000.0); }

// std::to_chars ignores the locale, so the decimal mark is a point on every machine.
void put_fixed(std::string& s, double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  s.append(buf, r.ptr);
}

// Collects a whole file in memory with the chosen line ends. Callers may also append to text
// directly and then finish the line with end(). It is initialised by position, so crlf must stay
// the first member.
struct Writer {
  bool crlf = false;
  std::string text;
  void line(std::string_view l) {
    text.append(l);
    end();
  }
  void end() { text.append(crlf ? "\r\n" : "\n"); }
};

// Totals for the summary, raised by write_file() once a file has been written and closed without
// error.
std::uint64_t g_bytes = 0;
std::uint64_t g_files = 0;

// Writes a file from two parts, so that a download's heading and its slice of readings need not be
// joined first. The folder must exist. Binary mode keeps the line ends as the Writer made them,
// where text mode on Windows would turn "\n" into "\r\n".
void write_file(const fs::path& path, std::string_view a, std::string_view b = {}) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot create " + path.string());
  const auto put = [f](std::string_view part) {
    return part.empty() || std::fwrite(part.data(), 1, part.size(), f) == part.size();
  };
  const bool ok = put(a) && put(b);
  // fclose comes first in the test so that the file is closed even when a write failed. Its own
  // result counts too, because buffered bytes may reach the disk only then.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path.string());
  g_bytes += a.size() + b.size();
  ++g_files;
}

// Windows-1252, as the provider publishes it: 0xE9 is the e acute.
constexpr std::string_view kHeading =
    "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
    "Discharge / D\xE9" "bit (cms),Grade,Symbol / Symbole,QA/QC";

// All readings of one station from minute `from` up to (not including) `to`,
// one line each; times[i] is the minute of the line starting at offsets[i].
struct Series {
  std::vector<std::int64_t> times;
  // One entry longer than times: the last is the size of text. Line i thus runs from offsets[i] to
  // offsets[i + 1], the last line included, and an index one past the last reading is still valid.
  std::vector<std::size_t> offsets;
  std::string text;
};

// Fills `out` afresh, keeping its capacity from the station before. Minutes are in the station's
// local standard time. REQUIRES: from at the start of a day. As 1440 is a multiple of both 5 and
// 15, readings then fall on the same minutes of the day whichever day the series starts.
void build_series(const Station& st, const Profile& p, std::int64_t from, std::int64_t to, bool crlf,
                  Series& out) {
  out.times.clear();
  out.offsets.clear();
  out.text.clear();
  // 64 bytes a line is an estimate that saves regrowth; the text may still grow past it.
  out.text.reserve(static_cast<std::size_t>((to - from) / p.interval) * 64);

  // "-05:00," once per station; standard time all year.
  char zone[8];
  const int off = st.offset_min;
  zone[0] = off < 0 ? '-' : '+';
  // The sign is already written, so hours and minutes come from the absolute offset: -210 gives
  // "-03:30,".
  put2(zone + 1, std::abs(off) / 60);
  zone[3] = ':';
  put2(zone + 4, std::abs(off) % 60);
  zone[6] = ',';

  std::int64_t day = -1;
  char date[12];  // "YYYY-MM-DDT"
  for (std::int64_t t = from; t < to; t += p.interval) {
    if (missing(p, t)) continue;
    const std::int64_t d = floor_div(t, 1440);
    if (d != day) {
      day = d;
      int y, m, dd;
      civil_from_days(d, y, m, dd);
      put2(date, y / 100);
      put2(date + 2, y % 100);
      date[4] = '-';
      put2(date + 5, m);
      date[7] = '-';
      put2(date + 8, dd);
      date[10] = 'T';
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
    if (empty_level(p, t)) {
      // Seven commas follow the two already in the line, which makes the nine that separate the
      // ten columns of kHeading. The branches below must add seven as well.
      s.append(",,,,,,,");
    } else {
      const std::int64_t mm = to_millis(level_at(p, t));
      put_millis(s, mm);
      if (p.discharge) {
        s.append(",,,1,");
        // The flow is computed from the level as rounded for the file, so that it fits the level
        // printed on the same line. At or below q_zero the flow is 0, since a negative number to
        // the power 1.6 is not a real number.
        const double h = static_cast<double>(mm) / 1000.0 - p.q_zero;
        put_millis(s, to_millis(h > 0 ? p.q_coeff * std::pow(h, 1.6) : 0.0));
        s.append(",,,1");
      } else {
        s.append(",,,1,,,,");
      }
    }
    s.append(crlf ? "\r\n" : "\n");
  }
  // The closing entry that write_downloads() relies on when a slice ends at the last reading, or
  // when there are no readings at all.
  out.offsets.push_back(out.text.size());
}

// ---------------------------------------------------------------- inputs

std::vector<Station> read_stations(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot read the station table " + path);
  std::string bytes;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);

  std::vector<Station> all;
  std::size_t pos = 0;
  int line_no = 0;
  while (pos < bytes.size()) {
    std::size_t eol = bytes.find('\n', pos);
    if (eol == std::string::npos) eol = bytes.size();
    std::string_view line(bytes.data() + pos, eol - pos);
    pos = eol + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.substr(0, 3) == "ID,") continue;
    // Five fields are split off; the name after them is ignored and may contain commas. A field
    // that is absent is left empty and fails the check below.
    std::string_view field[5];
    for (int i = 0; i < 5; ++i) {
      const std::size_t c = line.find(',');
      field[i] = line.substr(0, c);
      line = c == std::string_view::npos ? std::string_view{} : line.substr(c + 1);
    }
    Station s;
    s.id = field[0];
    s.prov = field[1];
    double offset = 0.0;
    const auto num = [&](std::string_view t, double& v) {
      const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      // The number must take up the whole field, so "45.5x" is refused rather than read as 45.5.
      return r.ec == std::errc{} && r.ptr == t.data() + t.size();
    };
    if (s.id.empty() || s.prov.empty() || !num(field[2], s.lat) || !num(field[3], s.lon) ||
        !num(field[4], offset)) {
      throw std::runtime_error(path + ", line " + std::to_string(line_no) +
                               ": expected ID,Prov,Latitude,Longitude,LST_offset_hours,Name");
    }
    // The table gives hours, possibly with a fraction: -3.5 becomes -210 minutes. Rounding guards
    // against a fraction that is not exact in binary.
    s.offset_min = static_cast<int>(std::lround(offset * 60.0));
    all.push_back(std::move(s));
  }
  return all;
}

// Returns exactly o.stations stations or throws. The first pass takes those that match, the second
// fills up from the rest of the table. The first station chosen matters beyond its own file,
// because run() takes the name prefix from its province.
std::vector<Station> select_stations(const std::vector<Station>& all, const Options& o) {
  std::vector<Station> chosen;
  // Marks table positions taken in the first pass, so the second does not take the same entry
  // again.
  std::vector<bool> taken(all.size(), false);
  const auto take = [&](std::size_t i) {
    taken[i] = true;
    chosen.push_back(all[i]);
  };
  // ON applies when neither option is given. With a prefix alone the province stays empty and is
  // not tested; with both given, a station must meet both.
  const std::string province = o.prefix.empty() && o.province.empty() ? "ON" : o.province;
  for (std::size_t i = 0; i < all.size() && chosen.size() < static_cast<std::size_t>(o.stations); ++i) {
    const bool prefix_ok = all[i].id.compare(0, o.prefix.size(), o.prefix) == 0;
    const bool province_ok = province.empty() || all[i].prov == province;
    if (prefix_ok && province_ok) take(i);
  }
  // Filling up is meant to extend a match, so a selection that matches nothing is an error even
  // though the table has stations to offer.
  if (chosen.empty()) throw Usage("no station of the table matches the selection");
  // More stations than match: the rest of the table in order, each identifier once.
  for (std::size_t i = 0; i < all.size() && chosen.size() < static_cast<std::size_t>(o.stations); ++i) {
    if (!taken[i]) take(i);
  }
  if (chosen.size() < static_cast<std::size_t>(o.stations)) {
    throw Usage("the table has only " + std::to_string(all.size()) + " stations");
  }
  return chosen;
}

// The whole text must be the number, within lo and hi. A value too large for int is reported by
// from_chars and gives the same message as one out of range.
int to_int(std::string_view opt, std::string_view v, int lo, int hi) {
  int x = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), x);
  if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || x < lo || x > hi) {
    throw Usage(std::string(opt) + " expects a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi));
  }
  return x;
}

// Day number of a date in the exact form YYYY-MM-DD; 2021-02-29 is refused. The shape is tested
// first, because the parts are read at fixed positions and a shorter text would be read past its
// end.
std::int64_t parse_date(std::string_view v) {
  int y = 0, m = 0, d = 0;
  const bool shape = v.size() == 10 && v[4] == '-' && v[7] == '-';
  const auto part = [&](std::size_t at, std::size_t n, int& x) {
    const auto r = std::from_chars(v.data() + at, v.data() + at + n, x);
    return r.ec == std::errc{} && r.ptr == v.data() + at + n;
  };
  if (!shape || !part(0, 4, y) || !part(5, 2, m) || !part(8, 2, d) || m < 1 || m > 12 || d < 1 ||
      d > (m == 2 ? (leap(y) ? 29 : 28) : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31)) {
    throw Usage("--first-download expects a date YYYY-MM-DD");
  }
  return days_from_civil(y, m, d);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    std::string_view value;
    bool has_value = false;
    // Splits "--name=value" at the first equals sign, so "--output-name=a=b" has the value "a=b".
    if (const std::size_t eq = a.find('='); a.substr(0, 2) == "--" && eq != std::string_view::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_value = true;
    }
    // Takes the value after the equals sign or else the next argument. The second case moves i
    // forward, so an option must call this once at most.
    const auto val = [&]() -> std::string_view {
      if (has_value) return value;
      if (i + 1 >= argc) throw Usage(std::string(a) + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (a == "--out") {
      o.out = val();
    } else if (a == "--stations-file") {
      o.stations_file = val();
    } else if (a == "--prefix") {
      o.prefix = val();
    } else if (a == "--province") {
      o.province = val();
    } else if (a == "--stations") {
      o.stations = to_int(a, val(), 1, 1000000);
    } else if (a == "--year") {
      o.year = to_int(a, val(), 1000, 9999);
    } else if (a == "--downloads") {
      o.downloads = to_int(a, val(), 1, 100000);
    } else if (a == "--first-download") {
      o.first_download = val();
    } else if (a == "--days") {
      o.days = to_int(a, val(), 0, 100000);
    } else if (a == "--download-hour") {
      o.download_hour = to_int(a, val(), 0, 24);
    } else if (a == "--seed") {
      const std::string_view v = val();
      const auto r = std::from_chars(v.data(), v.data() + v.size(), o.seed);
      if (r.ec != std::errc{} || r.ptr != v.data() + v.size()) throw Usage("--seed expects a whole number");
    } else if (a == "--gap-rate") {
      const std::string_view v = val();
      const auto r = std::from_chars(v.data(), v.data() + v.size(), o.gap_rate);
      // Written as a negated range so that "nan", which from_chars accepts, fails as well.
      if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || !(o.gap_rate >= 0.0 && o.gap_rate <= 1.0)) {
        throw Usage("--gap-rate expects a number from 0 to 1");
      }
    } else if (a == "--crlf" && !has_value) {
      o.crlf = true;
    } else if (a == "--config") {
      o.config = val();
    } else if (a == "--output-name") {
      o.output_name = val();
    } else if (a == "--projection") {
      o.projection = val();
    } else if (a == "--zone") {
      o.zone = to_int(a, val(), 1, 60);
    } else if (a == "--record-stations") {
      o.record_stations = to_int(a, val(), 0, 1000000);
    } else if (a == "--no-level-dir" && !has_value) {
      o.level_dir = false;
    } else if (a == "--quiet" && !has_value) {
      o.quiet = true;
    } else if (a == "--for-watershed") {
      o.watershed = val();
    } else {
      throw Usage("unknown option " + std::string(argv[i]));
    }
  }
  if (o.out.empty() && o.watershed.empty()) throw Usage("--out or --for-watershed is required");
  // write_watershed_files() takes the record's stations from the front of the selection by index,
  // so there must be at least that many.
  if (o.record_stations > o.stations) throw Usage("--record-stations must not exceed --stations");
  // These defaults wait until the loop is over because they use the year, which may come after
  // other options on the command line.
  if (o.config.empty() && o.watershed.empty()) o.config = std::to_string(o.year) + "_level.cfg";
  if (o.output_name.empty()) o.output_name = "level\\" + std::to_string(o.year) + "0101_lvl.tb0";
  if (o.first_download.empty()) o.first_download = std::to_string(o.year) + "-03-10";
  return o;
}

// ---------------------------------------------------------------- outputs

void write_record(const Options& o, const std::vector<std::string>& ids, const fs::path& path);

// Writes the station list, the run configuration and, when asked for, the yearly record with its
// list. run_for_watershed() reads these files back, so the order of words and lines here is a
// format shared with it. REQUIRES: `work` exists.
void write_watershed_files(const Options& o, const std::vector<Station>& st, const std::string& prefix,
                           std::int64_t first_day, const fs::path& work) {
  Writer xyz{o.crlf, {}};
  for (const Station& s : st) {
    // Longitude comes before latitude, and the identifier is the third word, where
    // run_for_watershed() looks for it.
    put_fixed(xyz.text, s.lon, 5);
    xyz.text.push_back(' ');
    put_fixed(xyz.text, s.lat, 5);
    xyz.text.push_back(' ');
    xyz.line(s.id);
  }
  write_file(work / "level_station_list.xyz", xyz.text);

  // The reader expects the ellipsoid line after these projections, and a zone after UTM.
  const std::string_view p7 = std::string_view(o.projection).substr(0, 7);
  const bool utm = o.projection.compare(0, 3, "UTM") == 0;
  const bool ellipsoid = utm || p7 == "LATLONG" || p7 == "LatLong" || p7 == "latlong" || p7 == "Lambert";
  Writer cfg{o.crlf, {}};
  cfg.line(":Projection " + o.projection);
  if (ellipsoid) cfg.line(":Ellipsoid WGS84");
  if (utm) cfg.line(":Zone " + std::to_string(o.zone));
  cfg.line(":deltaT 1");
  cfg.line(":outputFile " + o.output_name);
  for (int k = 0; k < o.downloads; ++k) {
    std::string folder = date_text(first_day + k);
    folder.erase(std::remove(folder.begin(), folder.end(), '-'), folder.end());
    // An entry such as ..\..\wsc\20200310\ON_ is the start of a file name, not a folder: the
    // station identifier follows it directly. run_for_watershed() finds the date in the last 12
    // characters, 8 digits, a backslash and a 3-character prefix.
    cfg.line("..\\..\\wsc\\" + folder + "\\" + prefix);
  }
  write_file(work / o.config, cfg.text);

  if (o.record_stations <= 0) return;
  const std::string year = std::to_string(o.year);
  const std::string record_name = year + "_PCdly.txt";
  Writer list{o.crlf, {}};
  // run_for_watershed() reads this list by position: the file name from column 13 of the second
  // line, hence the three spaces after :FileName, and the identifiers from the fourth line.
  list.line("# yearly level record, one column per station");
  list.line(":FileName   " + record_name);
  list.line(":NumStations " + std::to_string(o.record_stations));
  std::string ids = ":StationIDs";
  std::vector<std::string> record_ids;
  for (int i = 0; i < o.record_stations; ++i) {
    record_ids.push_back(st[static_cast<std::size_t>(i)].id);
    ids += " " + record_ids.back();
  }
  list.line(ids);
  write_file(work / (year + "_PCdly.cfg"), list.text);
  write_record(o, record_ids, work / record_name);
}

// The whole-year hourly record of the stations `ids`, one 12-column field each.
void write_record(const Options& o, const std::vector<std::string>& ids, const fs::path& path) {
  std::vector<Profile> prof;
  // The gap rate of 0 does not affect the levels. With the same seed, the record and the downloads
  // give a station the same level at the same minute; the record simply has no holes.
  for (const std::string& id : ids) prof.push_back(make_profile(o.seed, id, 0.0));
  const int hours = leap(o.year) ? 8784 : 8760;
  Writer rec{o.crlf, {}};
  // Each row has 16 characters of date and time, 12 for each station and up to 2 for the line end.
  rec.text.reserve(static_cast<std::size_t>(hours) * (18 + 12 * prof.size()));
  rec.text.append("DateTime        ");
  for (const std::string& id : ids) {
    // Right-aligns the identifier over its 12-character column. One of 12 characters or more still
    // gets a space before it, so that the names stay apart.
    rec.text.append(id.size() < 12 ? 12 - id.size() : 1, ' ');
    rec.text.append(id);
  }
  rec.end();
  const std::int64_t start = days_from_civil(o.year, 1, 1) * 1440;
  // The first row is January 1 at 01:00 and the last is January 1 of the next year at 00:00: 8784
  // hours are exactly 366 days.
  for (int k = 1; k <= hours; ++k) {
    // Hour k ends k hours after the year began, in local standard time.
    const std::int64_t t = start + 60 * static_cast<std::int64_t>(k);
    const std::int64_t d = floor_div(t, 1440);
    rec.text.append(date_text(d));
    char hm[7] = {' ', 0, 0, ':', 0, 0, 0};
    put2(hm + 1, static_cast<int>((t - d * 1440) / 60));
    put2(hm + 4, 0);
    rec.text.append(hm, 6);
    for (const Profile& p : prof) put_millis(rec.text, to_millis(level_at(p, t)), 12);
    rec.end();
  }
  write_file(path, rec.text);
}

// Each station's readings are built once over the span of all its downloads;
// each download's file is then a slice of that text.
void write_downloads(const Options& o, const std::vector<Station>& st,
                     const std::vector<Download>& downloads) {
  if (downloads.empty()) return;
  std::int64_t first = downloads.front().day, last = first;
  for (const Download& d : downloads) {
    first = std::min(first, d.day);
    last = std::max(last, d.day);
  }
  const std::string heading = std::string(kHeading) + (o.crlf ? "\r\n" : "\n");
  // The span runs from the start of the earliest file to the end of the latest, whatever order the
  // downloads are in. With 30 days, two daily downloads and hour 9 that is 31 days and 9 hours,
  // while each file holds 30 days and 9 hours.
  const std::int64_t span_from = (first - o.days) * 1440;
  const std::int64_t span_to = last * 1440 + 60 * o.download_hour;
  // Shared by the stations in turn, so the readings of one station at a time are in memory.
  Series series;
  for (const Station& s : st) {
    const Profile p = make_profile(o.seed, s.id, o.gap_rate);
    build_series(s, p, span_from, span_to, o.crlf, series);
    for (const Download& d : downloads) {
      const std::int64_t from = (d.day - o.days) * 1440;
      const std::int64_t to = d.day * 1440 + 60 * o.download_hour;
      // The first reading at or after each limit, so `from` is included and `to` is not. If a
      // limit falls within a gap, the next reading present is found. A file whose range has no
      // readings gets the heading alone.
      const auto b = std::lower_bound(series.times.begin(), series.times.end(), from) - series.times.begin();
      const auto e = std::lower_bound(series.times.begin(), series.times.end(), to) - series.times.begin();
      const std::size_t at = series.offsets[static_cast<std::size_t>(b)];
      const std::size_t end = series.offsets[static_cast<std::size_t>(e)];
      write_file(d.folder / (d.prefix + s.id + "_daily_hydrometric.csv"), heading,
                 std::string_view(series.text).substr(at, end - at));
    }
  }
}

std::string read_text(const fs::path& path) {
  std::FILE* f = std::fopen(path.string().c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot read " + path.string());
  std::string bytes;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// Splits at line feeds and drops a carriage return before them, so both kinds of line ends read
// alike. Empty lines are kept, which matters to the caller that picks lines by number; a final
// line feed does not add one.
std::vector<std::string> text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t eol = bytes.find('\n', pos);
    if (eol == std::string::npos) eol = bytes.size();
    std::string line = bytes.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = eol + 1;
  }
  return lines;
}

// Splits at spaces, commas and tabs; a run of them counts as one separator and gives no empty
// words.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  // The added space ends the last word, which would otherwise not be stored.
  for (char c : line + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  return out;
}

// Writes the provider files that an existing watershed names, and its yearly
// record when its record list names one.
int run_for_watershed(Options o) {
  const auto t0 = std::chrono::steady_clock::now();
  const fs::path work(o.watershed);
  if (o.config.empty()) {
    for (const auto& e : fs::directory_iterator(work)) {
      const std::string n = e.path().filename().string();
      // The yearly record's list also starts with a year and ends in .cfg, so it has to be
      // excluded by name.
      if (n.size() > 4 && n.ends_with(".cfg") && n.find("_PCdly") == std::string::npos &&
          std::all_of(n.begin(), n.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
        o.config = n;
      }
    }
    if (o.config.empty()) throw Usage("no YEAR_*.cfg in " + work.string() + "; name it with --config");
  }
  // The year comes from the first four characters of the configuration name, also when --config
  // gave it; --year has no effect here. A name that does not begin with a number ends the run with
  // an error.
  o.year = std::stoi(o.config.substr(0, 4));

  std::vector<Station> table = read_stations(o.stations_file);
  std::vector<Station> st;
  for (const std::string& line : text_lines(read_text(work / "level_station_list.xyz"))) {
    const auto w = words(line);
    if (w.size() < 3) continue;
    // The station is looked up by identifier for its time offset; the coordinates in the list are
    // not used. An unknown station stops the run before a file is written.
    const auto it = std::find_if(table.begin(), table.end(), [&](const Station& s) { return s.id == w[2]; });
    if (it == table.end()) throw std::runtime_error("station " + w[2] + " is not in the station table");
    st.push_back(*it);
  }

  std::vector<Download> downloads;
  for (const std::string& line : text_lines(read_text(work / o.config))) {
    const auto w = words(line);
    // Keeps the download entries and passes over the keyword lines. The length test makes sure
    // that the 12 characters cut from the end below are there.
    if (w.empty() || w[0].rfind("..\\..\\", 0) != 0 || w[0].size() < 12) continue;
    const std::string& entry = w[0];
    const std::size_t cut = entry.rfind('\\');
    std::string folder = entry.substr(0, cut);
    // The configuration uses backslashes, which are ordinary characters in a path outside Windows,
    // so they are turned into slashes before the folder is used.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const std::string date = entry.substr(entry.size() - 12, 8);
    Download d;
    d.folder = work / folder;
    d.prefix = entry.substr(cut + 1);
    d.day = parse_date(date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2));
    fs::create_directories(d.folder);
    downloads.push_back(std::move(d));
  }
  write_downloads(o, st, downloads);

  const fs::path list = work / (o.config.substr(0, 4) + "_PCdly.cfg");
  if (fs::exists(list)) {
    const auto lines = text_lines(read_text(list));
    // These tests cover the fixed positions read below: the file name after 12 characters of the
    // second line, and the identifiers on the fourth.
    if (lines.size() >= 4 && lines[1].size() > 12) {
      std::string name = lines[1].substr(12, 30);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      auto ids = words(lines[3]);
      if (!ids.empty()) ids.erase(ids.begin());  // the label
      // The identifiers need not be in the station table, since a record is built from the
      // identifier, the seed and the year.
      write_record(o, ids, work / name);
    }
  }
  if (!o.quiet) {
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::cerr << "wscgen: " << st.size() << " stations, " << downloads.size() << " downloads, "
              << g_files << " files, " << g_bytes << " bytes in " << secs << " s\n";
  }
  // The summary goes to standard error and the directory to standard output, so a script can
  // capture the path with or without --quiet.
  std::cout << work.string() << '\n';
  return 0;
}

// Builds a new watershed, or hands over to run_for_watershed() when one is named. The folders are
// made before anything is written, because write_file() does not create them.
int run(const Options& o) {
  if (!o.watershed.empty()) return run_for_watershed(o);
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<Station> st = select_stations(read_stations(o.stations_file), o);
  const std::string prefix = st.front().prov + "_";
  const std::int64_t first_day = parse_date(o.first_download);

  const fs::path out(o.out);
  // Two levels below the output directory, so that the ..\..\wsc of the configuration leads from
  // here to the wsc folder beside basin.
  const fs::path work = out / "basin" / "watershed";
  // Creating the debug folder also creates the working directory above it, which must exist even
  // with --no-level-dir.
  fs::create_directories(work / "debug");
  if (o.level_dir) fs::create_directories(work / "level");
  std::vector<fs::path> folders;
  for (int k = 0; k < o.downloads; ++k) {
    std::string name = date_text(first_day + k);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    folders.push_back(out / "wsc" / name);
    fs::create_directories(folders.back());
  }

  write_watershed_files(o, st, prefix, first_day, work);

  std::vector<Download> downloads;
  for (int k = 0; k < o.downloads; ++k) {
    downloads.push_back({folders[static_cast<std::size_t>(k)], prefix, first_day + k});
  }
  write_downloads(o, st, downloads);

  if (!o.quiet) {
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::cerr << "wscgen: " << st.size() << " stations, " << o.downloads << " downloads, " << g_files
              << " files, " << g_bytes << " bytes in " << secs << " s\n";
  }
  std::cout << work.string() << '\n';
  return 0;
}

}  // namespace

// Exit status 0 is success, 2 a wrong request and 1 a failure such as a file that cannot be read
// or written. Usage is caught first because it is itself a std::exception and the general handler
// would otherwise take it.
int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const Usage& e) {
    std::cerr << "wscgen: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "wscgen: " << e.what() << '\n';
    return 1;
  }
}
