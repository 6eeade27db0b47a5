// The watershed of the tests of what a run and --check tell beyond the
// console: basins/w is the working directory with two stations; downloads of
// 2 and 3 January 2020 under wsc/ hold a file for each station. Runs are on
// 3 January 2020 at 10:30 (48 hours) unless said otherwise.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/Utilities/watershed.hpp"

namespace quellix::testing {

inline std::string config(const std::string& entries) {
  return ":Projection          LATLONG\n:Ellipsoid           WGS84\n:deltaT              1\n"
         ":outputFile          level\\20200103_lvl.tb0\n" +
         entries;
}
inline const std::string kEntries = "..\\..\\wsc\\20200102\\ON_\n..\\..\\wsc\\20200103\\ON_\n";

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

class Scene {
 public:
  Scene() {
    write("2020_level.cfg", config(kEntries));
    write("level_station_list.xyz", "-80.3 43.3 02GA003\n-80.4 43.5 02GA034\n");
    w_.mkdir("basins/w/level");
    w_.mkdir("basins/w/debug");
    for (const char* folder : {"20200102", "20200103"}) {
      for (const char* station : {"02GA003", "02GA034"}) csv(folder, station, hourly(station));
    }
  }
  void write(const std::string& rel, const std::string& text) const {
    w_.write("basins/w/" + rel, text);
  }
  void csv(const std::string& folder, const std::string& station, const std::string& text) const {
    w_.write("wsc/" + folder + "/ON_" + station + "_daily_hydrometric.csv", text);
  }
  const Watershed& w() const { return w_; }
  // Any file of the tree; `rel` is relative to its root.
  void file(const std::string& rel, const std::string& text) const { w_.write(rel, text); }
  void remove(const std::string& rel) const { std::filesystem::remove_all(w_.path(rel)); }
  bool exists(const std::string& rel) const { return w_.exists("basins/w/" + rel); }
  std::filesystem::path dir(const std::string& rel) const { return w_.path("basins/w/" + rel); }
  std::string read(const std::string& rel) const { return w_.read("basins/w/" + rel); }

  RunResult run(const std::vector<std::string>& args, LocalTime now = day(2020, 1, 3)) const {
    return run_in(w_.path("basins/w"), args, now);
  }

  // Every file and folder of the whole tree with its content.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(w_.dir())) {
      const std::string rel = std::filesystem::relative(e.path(), w_.dir()).generic_string();
      files[rel] = e.is_directory() ? "/" : w_.read_bytes(rel);
    }
    return files;
  }

 private:
  Watershed w_;
};

}  // namespace quellix::testing
