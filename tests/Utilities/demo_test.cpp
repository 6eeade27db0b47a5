// The demo watershed end to end: provider files written by wscgen for the
// demo's own configuration, one run at a fixed date, the dated product checked
// against the generated inputs and a checksum of its bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/Utilities/watershed.hpp"
#include "tests/common/child_process.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::Watershed;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The level of the first reading in `csv` whose date-time begins with `stamp`.
std::string first_level(const std::string& csv, const std::string& stamp) {
  for (const auto& line : split_lines(csv)) {
    const auto comma = line.find(',');
    if (line.compare(comma + 1, stamp.size(), stamp) != 0) continue;
    const auto from = line.find(',', comma + 1) + 1;
    return line.substr(from, line.find(',', from) - from);
  }
  return "missing";
}

std::uint64_t fnv1a(const std::vector<std::string>& lines) {
  std::uint64_t h = 1469598103934665603ull;
  for (const auto& line : lines) {
    for (unsigned char c : line + "\n") h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

TEST(Demo, GrandRiver2023) {
  Watershed w;
  const fs::path work = w.dir() / "basin" / "grand";
  fs::create_directories(work);
  fs::copy(fs::path(QUELLIX_SOURCE_DIR) / "examples" / "grand", work, fs::copy_options::recursive);
  const testing::ChildResult gen = testing::run_child(
      w.dir(), QUELLIX_WSCGEN, {"--for-watershed", work.string(), "--seed", "2023", "--quiet"}, {},
      w.dir(), std::chrono::minutes(2));
  ASSERT_EQ(gen.status, 0) << gen.err;

  const auto now = day(2026, 12, 13, 10, 30);
  std::ostringstream console;
  const auto previous = fs::current_path();
  fs::current_path(work);
  const int status = run_main({"2023_level.cfg"}, console, [now] { return now; });
  fs::current_path(previous);
  ASSERT_EQ(status, 0) << console.str();

  const auto product = split_lines(w.read("basin/grand/level/20230101_lvl.tb0"));
  const std::size_t header = 35;
  ASSERT_EQ(product.size(), header + 8760);  // 2023 has 8760 hours
  EXPECT_EQ(product[header - 1].substr(0, 10), ":endHeader");
  EXPECT_EQ(product[19], ":StartDate          2023/01/01   0:00:00");  // the run's year

  // Rows 1 to 4 hold the last clock hours before 1 January 01:00 local,
  // 31 December 2022 from 21:00 to 1 January 00:59, from the first download,
  // whose files reach back into December: station 2 there, station 1 too
  // (the yearly record holds the hours of 2023 alone).
  const char* eve[] = {"2022-12-31T21:", "2022-12-31T22:", "2022-12-31T23:", "2023-01-01T00:"};
  for (std::size_t r = 0; r < 4; ++r) {
    std::istringstream row(product[header + r]);
    std::string e1, e2;
    row >> e1 >> e2;
    EXPECT_EQ(e1, first_level(w.read("wsc/20230125/ON_02GA041_daily_hydrometric.csv"), eve[r]));
    EXPECT_EQ(e2, first_level(w.read("wsc/20230125/ON_02GA014_daily_hydrometric.csv"), eve[r]));
  }
  // Row 5 is the hour 01:00 to 01:59 local on 1 January: station 1 from the
  // yearly record, station 2 from the first download's first reading of it.
  const auto record = split_lines(w.read("basin/grand/2023_PCdly.txt"));
  std::istringstream row5(product[header + 4]);
  std::string v1, v2;
  row5 >> v1 >> v2;
  EXPECT_EQ(v1, record[1].substr(16, 12).substr(record[1].substr(16, 12).find_first_not_of(' ')));
  EXPECT_EQ(v2,
            first_level(w.read("wsc/20230125/ON_02GA014_daily_hydrometric.csv"), "2023-01-01T01:"));
  // The last row is 20:00 to 20:59 local on 31 December, found only in the
  // download of 1 January 2024.
  std::istringstream last(product.back());
  std::string l1, l2;
  last >> l1 >> l2;
  EXPECT_EQ(l2,
            first_level(w.read("wsc/20240101/ON_02GA014_daily_hydrometric.csv"), "2023-12-31T20:"));

  // The whole file, the creation date set aside, as it stands today; a change
  // here must be explained by a change of the generator or of the layouts.
  auto stable = product;
  stable.erase(stable.begin() + 8);  // :CreationDate
  // Last changed when the first four rows took the last clock hours of the
  // year before, which the shift carries into them.
  EXPECT_EQ(fnv1a(stable), 8901727536120561891ull) << "checksum";
}

}  // namespace
}  // namespace quellix
