// A temporary watershed working directory for tests: write its files, run the
// program in it at a fixed date, read what the run left.
//
// The program's text files end their lines as the platform's do (CRLF on
// Windows): `read` gives their text with "\n" line ends so that one expectation
// serves both platforms, and `read_bytes` the bytes as they are.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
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

class Watershed {
 public:
  Watershed() : dir_(make_temp_dir("quellix-")) {}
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
  std::string read_bytes(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::string read(const std::string& rel) const { return as_lf(read_bytes(rel)); }

  // Runs the program in this folder with `args`, today being `now`.
  RunResult run(const std::vector<std::string>& args, LocalTime now) const {
    return run_in(dir_, args, now);
  }

 private:
  std::filesystem::path dir_;
};

inline LocalTime day(int y, int m, int d, int hh = 10, int mm = 30) {
  return LocalTime{y, m, d, hh, mm, 0, 0};
}

}  // namespace quellix::testing
