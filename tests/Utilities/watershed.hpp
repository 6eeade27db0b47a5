// A temporary watershed working directory for tests: write its files, run the
// program in it at a fixed date, read what the run left.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Utilities/write_level_tb0.hpp"

namespace quellix::testing {

struct RunResult {
  int status = -1;
  std::string console;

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

class Watershed {
 public:
  Watershed() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quellix-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~Watershed() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Watershed(const Watershed&) = delete;
  Watershed& operator=(const Watershed&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path path(const std::string& rel) const { return dir_ / rel; }

  // Writes a file (folders created as needed); `rel` uses "/".
  void write(const std::string& rel, const std::string& content) const {
    const auto p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
  bool exists(const std::string& rel) const { return std::filesystem::exists(path(rel)); }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Runs the program in this folder with `args`, today being `now`.
  RunResult run(const std::vector<std::string>& args, LocalTime now) const {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::ostringstream console;
    RunResult result;
    result.status = run_main(args, console, [now] { return now; });
    result.console = console.str();
    std::filesystem::current_path(previous);
    return result;
  }

 private:
  std::filesystem::path dir_;
};

inline LocalTime day(int y, int m, int d, int hh = 10, int mm = 30) {
  return LocalTime{y, m, d, hh, mm, 0, 0};
}

}  // namespace quellix::testing
