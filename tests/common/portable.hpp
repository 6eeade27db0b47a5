// What the tests of the shared routines need from the operating system, written once for
// POSIX systems and Windows: a fresh temporary folder, the line end of the
// files the writers produce, and finding and running another program (the
// Fortran compiler of the differential tests) through the operating system's shell.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "common/platform.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quellix::testing {

// A new, empty folder in the operating system's temporary folder, named `prefix` and a
// random number: tests running at the same time each get their own.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
  std::random_device random;
  for (;;) {
    auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    if (std::filesystem::create_directory(dir)) return dir;
  }
}

// The line end of the text files the program writes (CRLF on Windows), as a string.
inline std::string line_end() { return std::string(platform::kLineEnd); }

// Every line of `bytes` ends with the platform's line end, the last one too,
// and no other CR or LF stands in them.
inline ::testing::AssertionResult HasPlatformLineEnds(const std::string& bytes) {
  constexpr std::string_view end = platform::kLineEnd;
  std::size_t lf = 0, cr = 0, ends = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lf += bytes[i] == '\n';
    cr += bytes[i] == '\r';
    ends += bytes.compare(i, end.size(), end) == 0;
  }
  const bool ended = bytes.empty() || bytes.ends_with(end);
  if (lf == ends && cr == ends * (end.size() - 1) && ended) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << lf << " LF, " << cr << " CR, " << ends
                                       << " platform line ends, last line ended: " << ended;
}

#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
inline constexpr std::string_view kExecutableSuffix = ".exe";
#else
inline constexpr char kPathListSeparator = ':';
inline constexpr std::string_view kExecutableSuffix = "";
#endif

// The full name of `program` in the first folder of PATH that holds it, or ""
// when none does. On Windows the name is looked for with ".exe": a compiler of
// the build machine is not a program of a Windows run (under wine, say).
inline std::string find_on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, kPathListSeparator)) {
    const std::filesystem::path candidate =
        std::filesystem::path(dir.empty() ? "." : dir) / (program + std::string(kExecutableSuffix));
#ifdef _WIN32
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
#else
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
#endif
  }
  return {};
}

// A word of a shell command for a path (the temporary folders hold no quote).
inline std::string shell_word(const std::string& path) {
#ifdef _WIN32
  const char quote = '"';
#else
  const char quote = '\'';
#endif
  std::string q;
  q.reserve(path.size() + 2);
  q.push_back(quote);
  q.append(path);
  q.push_back(quote);
  return q;
}

// Runs `command` through the operating system's shell; its exit status.
inline int run_command(const std::string& command) {
#ifdef _WIN32
  // cmd /c takes the line between its first and last quotes as it stands, so
  // that the quotes of the words inside are kept.
  const std::string line = '"' + command + '"';
  int status = std::system(line.c_str());
  // 9009 is cmd's "no such program": on a loaded machine it now and then says
  // so of a program that is there (seen under Wine), so it is asked again.
  for (int attempt = 1; attempt < 4 && status == 9009; ++attempt)
    status = std::system(line.c_str());
  return status;
#else
  return std::system(command.c_str());
#endif
}

}  // namespace quellix::testing
