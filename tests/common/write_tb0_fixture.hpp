// A fixture for the tests of the tb0 writer: a temporary folder with a level/
// subfolder where the product goes, the level run's header fields, and the
// product's text read back. Shared by the tests that run everywhere and those
// that need POSIX facilities, which are compiled on POSIX systems only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/write_tb0.hpp"
#include "tests/common/portable.hpp"
#include "tests/common/tb0_fixture.hpp"

namespace quellix::testing {

inline std::string B(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

inline std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of `text`, each without the platform's line end that closes it.
inline std::vector<std::string> lines_of(const std::string& text) {
  constexpr std::string_view end = platform::kLineEnd;
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t found = text.find(end, at);
    lines.push_back(text.substr(at, found - at));
    at = found == std::string::npos ? text.size() : found + end.size();
  }
  return lines;
}

class Tb0Test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("tb0_test_");
    std::filesystem::create_directory(dir_ / "level");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The level run's settings, with `n` columns.
  void fill(Tb0State& st, int n) {
    set_level_header(st, n);
    st.fln[999] = product_name();
  }

  // The product's name as Quellix writes it: backslash separators.
  std::string product_name() const { return dir_.string() + "\\level\\out.tb0"; }
  std::filesystem::path product() const { return dir_ / "level" / "out.tb0"; }

  std::vector<std::string> header(Tb0State& st, int columns) {
    RunConsole console;
    write_tb0(st, console, 99, 999, tb0::header, columns, tb0::f5_0);
    close_tb0(st, 99);
    return lines_of(read_all(product()));
  }

  // The data lines of a file with one row per entry of `rows`.
  std::vector<std::string> data(int code, const std::vector<std::vector<float>>& rows) {
    Tb0State st;
    const int n = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    fill(st, n);
    st.num_rows = static_cast<int>(rows.size());
    st.outarray.assign(st.num_rows, n, kNoData);
    for (int r = 1; r <= st.num_rows; ++r) {
      for (int k = 1; k <= n; ++k) {
        st.outarray.at(r, k) =
            rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(k - 1)];
      }
    }
    RunConsole console;
    write_tb0(st, console, 99, 999, tb0::header, n, code);
    write_tb0(st, console, 99, 999, tb0::data, n, code);
    close_tb0(st, 99);
    const std::string text = read_all(product());
    const std::size_t end = text.find(":endHeader");
    return lines_of(text.substr(text.find('\n', end) + 1));
  }

  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "level")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  std::filesystem::path dir_;
};

// Two products, in two folders, that a program writes as one set.
class Tb0SetTest : public Tb0Test {
 protected:
  void SetUp() override {
    Tb0Test::SetUp();
    std::filesystem::create_directory(dir_ / "other");
    for (const auto& p : {a(), b()}) std::ofstream(p, std::ios::binary) << "earlier product\n";
  }
  std::filesystem::path a() const { return dir_ / "level" / "a.tb0"; }
  std::filesystem::path b() const { return dir_ / "other" / "b.tb0"; }
  std::string a_name() const { return dir_.string() + "\\level\\a.tb0"; }
  std::string b_name() const { return dir_.string() + "\\other\\b.tb0"; }

  // Writes both with hold_completed set: each completed, neither in place.
  void write_both(Tb0State& st, RunConsole& console) {
    fill(st, 1);
    st.hold_completed = true;
    for (const std::string& name : {a_name(), b_name()}) {
      st.fln[999] = name;
      write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3);
      write_tb0(st, console, 99, 999, tb0::data, 1, tb0::f11_3);
      close_tb0(st, 99);
    }
  }
  bool is_new(const std::filesystem::path& p) const {
    return read_all(p).rfind("########", 0) == 0;
  }
  // Every file of both folders: no temporary file may stay behind.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const char* folder : {"level", "other"}) {
      if (!std::filesystem::exists(dir_ / folder)) continue;
      for (const auto& e : std::filesystem::directory_iterator(dir_ / folder)) {
        names.push_back(std::string(folder) + "/" + e.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace quellix::testing
