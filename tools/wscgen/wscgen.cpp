// wscgen: writes a complete watershed working directory filled with synthetic
// Water Survey of Canada real-time files, for tests, demos and benchmarks.
//
// This file is the command line: the options and their checks, the usage
// text, the station table and the choice of stations, and the two kinds of
// run (a new watershed under --out, or the provider files that an existing
// watershed names). What the levels are is the river model's business
// (wscgen_river.hpp); how the files are laid out is wscgen_files.hpp's.
//
// Promises: two runs with the same options give the same bytes; the options,
// their defaults, the messages and the exit statuses stay as documented in
// kUsage. Each step returns or throws how the run ends (Outcome; Usage and
// std::runtime_error are thrown), and finish alone turns that into the exit
// status: 0 written (also --help, --version), 1 a file cannot be read or
// written, 2 usage error. Standard library only: the tool must build without
// the rest of the repository; the toolset's version comes from its generated
// header when it is built with it.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/civil_date.hpp"
#include "common/command_line.hpp"
#include "wscgen/wscgen_files.hpp"

#if __has_include("common/version.hpp")
#include "common/version.hpp"
constexpr const char* kVersion = quellix::kVersion;
#else
// Built on its own (cmake -S tools), wscgen does not know the toolset's version.
constexpr const char* kVersion = "(built on its own)";
#endif

#ifndef WSCGEN_STATIONS_FILE
#define WSCGEN_STATIONS_FILE "tools/wscgen/data/wsc_realtime_stations.csv"
#endif

namespace fs = std::filesystem;
using wscgen::Download;
using wscgen::Station;

namespace {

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
    "  --help, -h              this text\n"
    "  --version               the version\n"
    "Layout: DIR/basin/watershed is the working directory; download k is in\n"
    "DIR/wsc/YYYYMMDD, named in the configuration as ..\\..\\wsc\\YYYYMMDD\\PP_ where PP is\n"
    "the first station's province; every file of the run carries that prefix.\n"
    "Exit status: 0 written, 1 a file cannot be read or written, 2 usage error.\n";

// How a run ends; finish turns each into the exit status.
enum class Outcome {
  normal,    // every file written
  answered,  // --help or --version
  failed,    // a file could not be read or written (thrown as std::runtime_error)
  usage,     // a wrong command line (thrown as Usage)
};

struct Usage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How the run ends and its last words.
struct Ending {
  Outcome outcome;
  std::string last_words;
};

// The exit map: the one place where an ending becomes the exit status. The
// last words (may be empty) go to standard error first, and the usage text
// after a usage error.
int finish(const Ending& ending) {
  if (!ending.last_words.empty()) std::cerr << "wscgen: " << ending.last_words << '\n';
  if (ending.outcome == Outcome::usage) std::cerr << kUsage;
  switch (ending.outcome) {
    case Outcome::normal:
    case Outcome::answered:
      return 0;
    case Outcome::failed:
      return 1;
    case Outcome::usage:
      break;
  }
  return 2;
}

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
  bool help = false;
  bool version = false;
};

// ---------------------------------------------------------------- station table

std::vector<Station> read_stations(const std::string& path) {
  const std::string bytes = wscgen::read_file(fs::path(path), "the station table ");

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
      return r.ec == std::errc{} && r.ptr == t.data() + t.size();
    };
    if (s.id.empty() || s.prov.empty() || !num(field[2], s.lat) || !num(field[3], s.lon) ||
        !num(field[4], offset)) {
      throw std::runtime_error(path + ", line " + std::to_string(line_no) +
                               ": expected ID,Prov,Latitude,Longitude,LST_offset_hours,Name");
    }
    s.offset_min = static_cast<int>(std::lround(offset * 60.0));
    all.push_back(std::move(s));
  }
  return all;
}

std::vector<Station> select_stations(const std::vector<Station>& all, const Options& o) {
  std::vector<Station> chosen;
  std::vector<bool> taken(all.size(), false);
  const auto take = [&](std::size_t i) {
    taken[i] = true;
    chosen.push_back(all[i]);
  };
  const std::string province = o.prefix.empty() && o.province.empty() ? "ON" : o.province;
  for (std::size_t i = 0; i < all.size() && chosen.size() < static_cast<std::size_t>(o.stations);
       ++i) {
    const bool prefix_ok = all[i].id.compare(0, o.prefix.size(), o.prefix) == 0;
    const bool province_ok = province.empty() || all[i].prov == province;
    if (prefix_ok && province_ok) take(i);
  }
  if (chosen.empty()) throw Usage("no station of the table matches the selection");
  // More stations than match: the rest of the table in order, each identifier once.
  for (std::size_t i = 0; i < all.size() && chosen.size() < static_cast<std::size_t>(o.stations);
       ++i) {
    if (!taken[i]) take(i);
  }
  if (chosen.size() < static_cast<std::size_t>(o.stations)) {
    throw Usage("the table has only " + std::to_string(all.size()) + " stations");
  }
  return chosen;
}

// ---------------------------------------------------------------- options

int to_int(std::string_view opt, std::string_view v, int lo, int hi) {
  int x = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), x);
  if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || x < lo || x > hi) {
    throw Usage(std::string(opt) + " expects a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi));
  }
  return x;
}

std::int64_t parse_date(std::string_view v) {
  const std::optional<std::int64_t> day = quellix::civil::parse_date(v);
  if (!day) throw Usage("--first-download expects a date YYYY-MM-DD");
  return *day;
}

// The options that take a text, a whole number in a range, or nothing; --seed
// and --gap-rate are read on their own.
struct TextOption {
  std::string_view name;
  std::string Options::*target;
};
constexpr TextOption kTextOptions[] = {{"--out", &Options::out},
                                       {"--stations-file", &Options::stations_file},
                                       {"--prefix", &Options::prefix},
                                       {"--province", &Options::province},
                                       {"--first-download", &Options::first_download},
                                       {"--config", &Options::config},
                                       {"--output-name", &Options::output_name},
                                       {"--projection", &Options::projection},
                                       {"--for-watershed", &Options::watershed}};
struct NumberOption {
  std::string_view name;
  int lo, hi;
  int Options::*target;
};
constexpr NumberOption kNumberOptions[] = {
    {"--stations", 1, 1000000, &Options::stations},
    {"--year", 1000, 9999, &Options::year},
    {"--downloads", 1, 100000, &Options::downloads},
    {"--days", 0, 100000, &Options::days},
    {"--download-hour", 0, 24, &Options::download_hour},
    {"--zone", 1, 60, &Options::zone},
    {"--record-stations", 0, 1000000, &Options::record_stations}};
struct FlagOption {
  std::string_view name;
  bool Options::*target;
  bool value;
};
constexpr FlagOption kFlagOptions[] = {{"--crlf", &Options::crlf, true},
                                       {"--no-level-dir", &Options::level_dir, false},
                                       {"--quiet", &Options::quiet, true}};

// Takes argv[i], and its value (after '=' or as the next argument, moving i).
// False after --help or --version: the rest of the command line is not read.
bool take_option(int argc, char** argv, int& i, Options& o) {
  std::string_view a = argv[i];
  std::string_view value;
  bool has_value = false;
  if (const std::size_t eq = a.find('='); a.substr(0, 2) == "--" && eq != std::string_view::npos) {
    value = a.substr(eq + 1);
    a = a.substr(0, eq);
    has_value = true;
  }
  const auto val = [&]() -> std::string_view {
    if (has_value) return value;
    if (i + 1 >= argc) throw Usage(std::string(a) + " needs a value");
    return argv[++i];
  };
  // Every argument is an option: "/q" is refused as unknown like "--q".
  if (a == "--help" || a == "-h" || a == "--version" || quellix::windows_help(a)) {
    (a == "--version" ? o.version : o.help) = true;
    return false;
  }
  for (const FlagOption& flag : kFlagOptions) {
    if (a != flag.name || has_value) continue;
    o.*flag.target = flag.value;
    return true;
  }
  for (const TextOption& text : kTextOptions) {
    if (a != text.name) continue;
    o.*text.target = val();
    return true;
  }
  for (const NumberOption& number : kNumberOptions) {
    if (a != number.name) continue;
    o.*number.target = to_int(a, val(), number.lo, number.hi);
    return true;
  }
  if (a == "--seed") {
    const std::string_view v = val();
    const auto r = std::from_chars(v.data(), v.data() + v.size(), o.seed);
    if (r.ec != std::errc{} || r.ptr != v.data() + v.size())
      throw Usage("--seed expects a whole number");
    return true;
  }
  if (a == "--gap-rate") {
    const std::string_view v = val();
    const auto r = std::from_chars(v.data(), v.data() + v.size(), o.gap_rate);
    if (r.ec != std::errc{} || r.ptr != v.data() + v.size() ||
        !(o.gap_rate >= 0.0 && o.gap_rate <= 1.0)) {
      throw Usage("--gap-rate expects a number from 0 to 1");
    }
    return true;
  }
  throw Usage("unknown option " + std::string(argv[i]));
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (!take_option(argc, argv, i, o)) return o;
  }
  // The checks across options, and the defaults that follow from others.
  if (o.out.empty() && o.watershed.empty()) throw Usage("--out or --for-watershed is required");
  if (o.record_stations > o.stations) throw Usage("--record-stations must not exceed --stations");
  if (o.config.empty() && o.watershed.empty()) o.config = std::to_string(o.year) + "_level.cfg";
  if (o.output_name.empty()) o.output_name = "level\\" + std::to_string(o.year) + "0101_lvl.tb0";
  if (o.first_download.empty()) o.first_download = std::to_string(o.year) + "-03-10";
  return o;
}

// ---------------------------------------------------------------- an existing watershed

std::string read_text(const fs::path& path) { return wscgen::read_file(path, ""); }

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

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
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

// ---------------------------------------------------------------- runs

// The working directory's own files: station list, run configuration, and
// with --record-stations the record list and its yearly record.
void write_watershed_files(const Options& o, const std::vector<Station>& st,
                           const std::string& prefix, std::int64_t first_day, const fs::path& work,
                           wscgen::Totals& totals) {
  wscgen::write_station_list(st, o.crlf, work / "level_station_list.xyz", totals);

  wscgen::Configuration cfg{o.projection, o.zone, o.output_name, {}};
  for (int k = 0; k < o.downloads; ++k) {
    cfg.entries.push_back(wscgen::download_entry(first_day + k, prefix));
  }
  wscgen::write_configuration(cfg, o.crlf, work / o.config, totals);

  if (o.record_stations <= 0) return;
  const std::string year = std::to_string(o.year);
  const std::string record_name = year + "_PCdly.txt";
  std::vector<std::string> record_ids;
  for (int i = 0; i < o.record_stations; ++i) {
    record_ids.push_back(st[static_cast<std::size_t>(i)].id);
  }
  wscgen::write_record_list(record_name, record_ids, o.crlf, work / (year + "_PCdly.cfg"), totals);
  wscgen::write_record(o.seed, o.year, record_ids, o.crlf, work / record_name, totals);
}

wscgen::Readings readings_of(const Options& o) {
  return {o.seed, o.gap_rate, o.days, o.download_hour};
}

// The summary line on the standard error stream.
void report(const Options& o, std::size_t stations, std::size_t downloads,
            std::chrono::steady_clock::time_point t0, const wscgen::Totals& done) {
  if (o.quiet) return;
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::cerr << "wscgen: " << stations << " stations, " << downloads << " downloads, " << done.files
            << " files, " << done.bytes << " bytes in " << secs << " s\n";
}

// The run configuration of the watershed `work`: its only YEAR_*.cfg that is
// not a record list (the last in the folder's order when there are several).
std::string find_config(const fs::path& work) {
  std::string config;
  for (const auto& e : fs::directory_iterator(work)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 4 && n.ends_with(".cfg") && n.find("_PCdly") == std::string::npos &&
        std::all_of(n.begin(), n.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
      config = n;
    }
  }
  if (config.empty()) throw Usage("no YEAR_*.cfg in " + work.string() + "; name it with --config");
  return config;
}

// The stations of the watershed's level_station_list.xyz, from the station table.
std::vector<Station> listed_stations(const std::vector<Station>& table, const fs::path& work) {
  std::vector<Station> st;
  for (const std::string& line : text_lines(read_text(work / "level_station_list.xyz"))) {
    const auto w = words(line);
    if (w.size() < 3) continue;
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const Station& s) { return s.id == w[2]; });
    if (it == table.end())
      throw std::runtime_error("station " + w[2] + " is not in the station table");
    st.push_back(*it);
  }
  return st;
}

// The downloads that the configuration's entries name, their folders created.
std::vector<Download> named_downloads(const fs::path& work, const std::string& config) {
  std::vector<Download> downloads;
  for (const std::string& line : text_lines(read_text(work / config))) {
    const auto w = words(line);
    if (w.empty() || w[0].rfind("..\\..\\", 0) != 0 || w[0].size() < 12) continue;
    const std::string& entry = w[0];
    const std::size_t cut = entry.rfind('\\');
    std::string folder = entry.substr(0, cut);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const std::string date = entry.substr(entry.size() - 12, 8);
    Download d;
    d.folder = work / folder;
    d.prefix = entry.substr(cut + 1);
    d.day = parse_date(date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2));
    fs::create_directories(d.folder);
    downloads.push_back(std::move(d));
  }
  return downloads;
}

// The yearly record that the watershed's record list names, when it has one.
void write_named_record(const Options& o, const fs::path& work, wscgen::Totals& totals) {
  const fs::path list = work / (o.config.substr(0, 4) + "_PCdly.cfg");
  if (!fs::exists(list)) return;
  const auto lines = text_lines(read_text(list));
  if (lines.size() < 4 || lines[1].size() <= 12) return;
  std::string name = lines[1].substr(12, 30);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  auto ids = words(lines[3]);
  if (!ids.empty()) ids.erase(ids.begin());  // the label
  wscgen::write_record(o.seed, o.year, ids, o.crlf, work / name, totals);
}

// Writes the provider files that an existing watershed names, and its yearly
// record when its record list names one.
Outcome run_for_watershed(Options o) {
  const auto t0 = std::chrono::steady_clock::now();
  const fs::path work(o.watershed);
  if (o.config.empty()) o.config = find_config(work);
  o.year = std::stoi(o.config.substr(0, 4));

  const std::vector<Station> st = listed_stations(read_stations(o.stations_file), work);
  const std::vector<Download> downloads = named_downloads(work, o.config);
  wscgen::Totals totals;
  wscgen::write_downloads(st, downloads, readings_of(o), o.crlf, totals);
  write_named_record(o, work, totals);
  report(o, st.size(), downloads.size(), t0, totals);
  std::cout << wscgen::path_text(work) << '\n';
  return Outcome::normal;
}

Outcome run(const Options& o) {
  if (o.help) {
    std::cout << "wscgen " << kVersion
              << ": synthetic provider files and watersheds for tests, demos and benchmarks\n"
              << kUsage;
    return Outcome::answered;
  }
  if (o.version) {
    std::cout << "wscgen " << kVersion << '\n';
    return Outcome::answered;
  }
  if (!o.watershed.empty()) return run_for_watershed(o);
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<Station> st = select_stations(read_stations(o.stations_file), o);
  const std::string prefix = st.front().prov + "_";
  const std::int64_t first_day = parse_date(o.first_download);

  const fs::path out(o.out);
  const fs::path work = out / "basin" / "watershed";
  fs::create_directories(work / "debug");
  if (o.level_dir) fs::create_directories(work / "level");
  std::vector<fs::path> folders;
  for (int k = 0; k < o.downloads; ++k) {
    folders.push_back(out / "wsc" / wscgen::download_folder_name(first_day + k));
    fs::create_directories(folders.back());
  }

  wscgen::Totals totals;
  write_watershed_files(o, st, prefix, first_day, work, totals);

  std::vector<Download> downloads;
  for (int k = 0; k < o.downloads; ++k) {
    downloads.push_back({folders[static_cast<std::size_t>(k)], prefix, first_day + k});
  }
  wscgen::write_downloads(st, downloads, readings_of(o), o.crlf, totals);

  report(o, st.size(), static_cast<std::size_t>(o.downloads), t0, totals);
  std::cout << wscgen::path_text(work) << '\n';
  return Outcome::normal;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return finish({run(parse(argc, argv)), {}});
  } catch (const Usage& e) {
    return finish({Outcome::usage, e.what()});
  } catch (const std::exception& e) {
    return finish({Outcome::failed, e.what()});
  }
}
