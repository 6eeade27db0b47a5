// The tests' one watershed: a temporary folder holding a run's working folder
// (the basin) and the downloads beside it, as a forecaster's machine has them,
// made empty or from a named preset; write its files, run the program in it
// at a fixed date, read what the run left.
//
// The presets (in namespace presets, and the few made where one test file
// alone uses them) are values: a test changes what it needs before building.
// A preset's tree comes from a committed fixture, from wscgen, or from the
// files it lists, in that order.
//
// The program's text files end their lines as the platform's do (CRLF on
// Windows): `read` gives their text with "\n" line ends so that one expectation
// serves both platforms, and `read_bytes` the bytes as they are.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Utilities/program.hpp"
#include "Utilities/run_inputs.hpp"

namespace quellix::testing {

#ifdef _WIN32
inline constexpr std::string_view kTextLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextLineEnd = "\n";
#endif

// `text` with each of the platform's line ends written as "\n".
inline std::string as_lf(std::string text) {
  if (kTextLineEnd == "\n") return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

// Every line of `bytes` ends with the platform's line end, the last one too.
inline ::testing::AssertionResult HasPlatformLineEnds(const std::string& bytes) {
  std::size_t lf = 0, cr = 0, ends = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lf += bytes[i] == '\n';
    cr += bytes[i] == '\r';
    ends += bytes.compare(i, kTextLineEnd.size(), kTextLineEnd) == 0;
  }
  const bool ended = bytes.empty() || bytes.ends_with(kTextLineEnd);
  if (lf == ends && cr == ends * (kTextLineEnd.size() - 1) && ended) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << lf << " LF, " << cr << " CR, " << ends
                                       << " platform line ends, last line ended: " << ended;
}

// A new, empty folder in the operating system's temporary folder.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
  std::random_device random;
  for (;;) {
    auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    if (std::filesystem::create_directory(dir)) return dir;
  }
}

// The provider's heading line, in Windows-1252 as the provider serves it.
inline const std::string kProviderHeading =
    "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
    "Discharge / D\xe9"
    "bit (cms),Grade,Symbol / Symbole,QA/QC\n";

struct RunResult {
  int status = -1;
  std::string console;  // standard output
  std::string errors;   // standard error: warnings, the run summary, explanations

  // The warning lines of standard error, without their "warning: ".
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("warning: ", 0) == 0) out.push_back(line.substr(9));
    }
    return out;
  }
  // True when a warning holds `part`.
  bool warns(const std::string& part) const {
    for (const auto& w : warnings()) {
      if (w.find(part) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(console);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The last `n` console lines.
  std::vector<std::string> tail(std::size_t n) const {
    auto all = lines();
    if (all.size() > n) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(n));
    return all;
  }
  bool has_line(const std::string& line) const {
    for (const auto& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
};

// Runs the program in folder `dir` with `args`, today being `now`, and
// comes back to the folder it was called from.
inline RunResult run_in(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        LocalTime now) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ostringstream console, errors;
  RunResult result;
  result.status = run_main(
      args, console, [now] { return now; }, errors);
  result.console = console.str();
  result.errors = errors.str();
  std::filesystem::current_path(previous);
  return result;
}

inline LocalTime day(int y, int m, int d, int hh = 10, int mm = 30) {
  return LocalTime{y, m, d, hh, mm, 0, 0};
}

// What a watershed holds when it is made.
struct WatershedPreset {
  // The working folder from the top ("basins/w"; UTF-8 names as a char8_t
  // path, which reaches Windows as such); empty: the top itself.
  std::filesystem::path basin;
  std::filesystem::path fixture;  // a committed tree copied to the top first; none when empty
  // wscgen's arguments for the river it writes in gen/ from the top, after the
  // fixture and before the files below; wscgen is not run when empty.
  std::vector<std::string> wscgen;
  std::vector<std::pair<std::string, std::string>> in_basin;  // files of the working folder
  std::vector<std::string> folders;                           // made in the working folder
  std::vector<std::pair<std::string, std::string>> files;     // from the top (the downloads)
  std::vector<std::string> top_folders;                       // made from the top
  LocalTime now = day(2020, 1, 3);                            // run()'s clock
};

#ifdef QUELLIX_WSCGEN
// Runs the built wscgen with `args`, writing in `out`, its console output
// dropped (its errors kept); true when it ended well.
inline bool run_wscgen(const std::filesystem::path& out, const std::vector<std::string>& args) {
#ifdef _WIN32
  const char quote = '"';
  const char* const drop = " >NUL";
#else
  const char quote = '\'';
  const char* const drop = " >/dev/null";
#endif
  std::string line =
      quote + std::string(QUELLIX_WSCGEN) + quote + " --out " + quote + out.string() + quote;
  for (const std::string& a : args) line += " " + a;
  line += drop;
#ifdef _WIN32
  // cmd /c takes the line between its first and last quotes as it stands.
  line = '"' + line + '"';
#endif
  return std::system(line.c_str()) == 0;
}
#endif

class Watershed {
 public:
  Watershed() : dir_(make_temp_dir("quellix-")), basin_(dir_) {}
  explicit Watershed(const WatershedPreset& preset) : Watershed() {
    if (!preset.fixture.empty()) {
      std::filesystem::copy(preset.fixture, dir_, std::filesystem::copy_options::recursive);
    }
    if (!preset.wscgen.empty()) {
#ifdef QUELLIX_WSCGEN
      made_ = run_wscgen(path("gen"), preset.wscgen);
#else
      made_ = false;  // these tests are built without wscgen
#endif
      if (!made_) ADD_FAILURE() << "wscgen did not write the watershed's river";
    }
    if (!preset.basin.empty()) basin_ = dir_ / preset.basin;
    now_ = preset.now;
    std::filesystem::create_directories(dir());
    for (const auto& [rel, bytes] : preset.in_basin) write(rel, bytes);
    for (const std::string& folder : preset.folders) mkdir(folder);
    for (const auto& [rel, bytes] : preset.files) file(rel, bytes);
    for (const std::string& folder : preset.top_folders) mkdir_at_top(folder);
  }
  ~Watershed() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Watershed(const Watershed&) = delete;
  Watershed& operator=(const Watershed&) = delete;

  // False when the preset's river could not be written (a failure is added).
  bool made() const { return made_; }

  // The top folder, and a path from it; `rel` uses "/".
  const std::filesystem::path& top() const { return dir_; }
  std::filesystem::path path(const std::string& rel) const { return dir_ / rel; }
  // The working folder, and a path in it.
  const std::filesystem::path& dir() const { return basin_; }
  std::filesystem::path dir(const std::string& rel) const { return basin_ / rel; }

  // From the top: a file written (folders made as needed), a folder made.
  void file(const std::string& rel, const std::string& content) const { put(path(rel), content); }
  void mkdir_at_top(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
  }
  void remove_at_top(const std::string& rel) const { std::filesystem::remove_all(path(rel)); }
  void append_at_top(const std::string& rel, const std::string& text) const {
    std::ofstream(path(rel), std::ios::binary | std::ios::app) << text;
  }
  // A provider's file of `station` in the download folder wsc/`folder`.
  void csv(const std::string& folder, const std::string& station, const std::string& text,
           const std::string& prefix = "ON_") const {
    file("wsc/" + folder + "/" + prefix + station + "_daily_hydrometric.csv", text);
  }

  // In the working folder.
  void write(const std::string& rel, const std::string& content) const { put(dir(rel), content); }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(dir(rel)); }
  void remove(const std::string& rel) const { std::filesystem::remove_all(dir(rel)); }
  bool exists(const std::string& rel) const { return std::filesystem::exists(dir(rel)); }
  std::string read_bytes(const std::string& rel) const {
    std::ifstream in(dir(rel), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::string read(const std::string& rel) const { return as_lf(read_bytes(rel)); }
  // The names in a folder of the working folder, sorted.
  std::vector<std::string> names_in(const std::string& rel) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir(rel))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every file and folder below the top with its bytes ("/" for a folder).
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
      const std::string rel = std::filesystem::relative(e.path(), dir_).generic_string();
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream bytes;
      if (!e.is_directory()) bytes << in.rdbuf();
      files[rel] = e.is_directory() ? "/" : bytes.str();
    }
    return files;
  }

  // Runs the program in the working folder with `args`, today being `now`.
  RunResult run(const std::vector<std::string>& args) const { return run_in(dir(), args, now_); }
  RunResult run(const std::vector<std::string>& args, LocalTime now) const {
    return run_in(dir(), args, now);
  }

 private:
  static void put(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  std::filesystem::path dir_;
  std::filesystem::path basin_;
  LocalTime now_ = day(2020, 1, 3);
  bool made_ = true;
};

// ---- the presets' texts ---------------------------------------------------

// A configuration of hourly products in latitude and longitude with `entries`.
inline std::string config(const std::string& entries,
                          const std::string& output = "level\\20200103_lvl.tb0") {
  return ":Projection          LATLONG\n:Ellipsoid           WGS84\n:deltaT              1\n"
         ":outputFile          " +
         output + "\n" + entries;
}
inline const std::string kEntries = "..\\..\\wsc\\20200102\\ON_\n..\\..\\wsc\\20200103\\ON_\n";
inline const std::string kTwoStations = "-80.3 43.3 02GA003\n-80.4 43.5 02GA034\n";
// The same stations where a survey puts them.
inline const std::string kSurveyedStations =
    "-80.31575   43.35311   02GA003\n"
    "-80.48147   43.58503   02GA034\n";

// Readings of `station` every hour of 1 and 2 January 2020 at 5 past, the
// first `hours` of them (all 48 by default).
inline std::string hourly(const std::string& station, int hours = 48) {
  std::string text = kProviderHeading;
  for (int d = 1; d <= 2; ++d) {
    for (int h = 0; h < 24 && (d - 1) * 24 + h < hours; ++h) {
      char line[96];
      std::snprintf(line, sizeof line, "%s,2020-01-%02dT%02d:05:00-05:00,%d.5,,,1,,,,\n",
                    station.c_str(), d, h, d * 24 + h);
      text += line;
    }
  }
  return text;
}

namespace presets {

// basins/w with two stations, a level and a debug folder; the downloads of 2
// and 3 January 2020 hold both stations' readings of 1 and 2 January. Runs
// on 3 January 2020 at 10:30 (48 hours).
inline WatershedPreset two_downloads() {
  WatershedPreset p;
  p.basin = "basins/w";
  p.in_basin = {{"2020_level.cfg", config(kEntries)}, {"level_station_list.xyz", kTwoStations}};
  p.folders = {"level", "debug"};
  for (const char* folder : {"20200102", "20200103"}) {
    for (const char* station : {"02GA003", "02GA034"}) {
      p.files.emplace_back(
          std::string("wsc/") + folder + "/ON_" + station + "_daily_hydrometric.csv",
          hourly(station));
    }
  }
  return p;
}

// basins/b with two stations and one download, ..\..\wsc\20200103\ON_, whose
// files the tests write. Runs on 3 January 2020.
inline WatershedPreset one_download() {
  WatershedPreset p;
  p.basin = "basins/b";
  p.in_basin = {{"2020_level.cfg", config("..\\..\\wsc\\20200103\\ON_\n")},
                {"level_station_list.xyz", kSurveyedStations}};
  return p;
}

#ifdef QUELLIX_WSCGEN
// The river wscgen writes in gen/, of `stations` stations: the working folder
// gen/basin/watershed and, in gen/wsc/, `downloads` downloads of `days` days
// each from `first_download` (yyyy-mm-dd), of that date's year.
inline WatershedPreset generated(int stations, int downloads, int days,
                                 const std::string& first_download) {
  WatershedPreset p;
  p.basin = "gen/basin/watershed";
  p.wscgen = {
      "--stations", std::to_string(stations),    "--downloads",      std::to_string(downloads),
      "--days",     std::to_string(days),        "--first-download", first_download,
      "--year",     first_download.substr(0, 4), "--quiet"};
  return p;
}
#endif

#ifdef QUELLIX_SOURCE_DIR
// The committed watershed of tests/fixtures/grand (basins/grand, wsc/ and
// the expected products), with a debug folder and, unless left out, a level folder.
inline WatershedPreset grand(bool level_folder = true) {
  WatershedPreset p;
  p.basin = "basins/grand";
  p.fixture = std::filesystem::path(QUELLIX_SOURCE_DIR) / "tests" / "fixtures" / "grand";
  p.folders = {"debug"};
  if (level_folder) p.folders.push_back("level");
  return p;
}
#endif

}  // namespace presets

}  // namespace quellix::testing
