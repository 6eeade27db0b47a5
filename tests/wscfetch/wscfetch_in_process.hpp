// wscfetch run in this process, in a watershed's working folder, as the
// tests of its steps run it: the configuration they write and what a run
// gave back.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "wscfetch/wscfetch.hpp"

namespace quellix::testing {

// A configuration of the usual header lines, :outputFile naming `product`,
// and `entries`, each line ended by `eol`.
inline std::string config_of(const std::string& product, const std::vector<std::string>& entries,
                             const std::string& eol = "\n") {
  std::string out = ":Projection          LATLONG" + eol + ":Ellipsoid           WGS84" + eol +
                    ":deltaT              1" + eol + ":outputFile          " + product + eol;
  for (const auto& e : entries) out += e + eol;
  return out;
}

struct Result {
  int status = -1;
  std::string out, err;
  bool has_err_line(const std::string& line) const {
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);) {
      if (l == line) return true;
    }
    return false;
  }
};

// run_wscfetch with `args` and `env` in the folder `dir`, the working folder
// given back afterwards.
inline Result run_in_folder(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            const wscfetch::Environment& env) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ostringstream out, err;
  Result r;
  r.status = wscfetch::run_wscfetch(args, out, err, env);
  std::filesystem::current_path(previous);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace quellix::testing
