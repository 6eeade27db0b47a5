// What the dated product holds, looked at before it replaces the last run's:
// each station's newest row against the product's last 24 hours, the holes
// of its last 7 days, and the values the product being replaced held.
#include "Utilities/product_review.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Utilities/level_products.hpp"
#include "Utilities/run_state.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;

// Two stations over the 48 rows of a run on 3 January 2020: 02GA003 has
// values from row 5 (the first rows come before 1 January) to row 48 but
// rows 20-22 (a hole), 30-31 (too short for one) and 46-48 (at the end);
// 02GA034 has values from row 5 to row `newest`.
void two_stations(RunState& state, int newest) {
  allocate_tables(state, 2, MatrixStart::filled);
  state.station_count = 2;
  state.station_ids = {"02GA003", "02GA034"};
  state.year_run = 2020;
  state.hours_to_write = 48;
  state.step_hours = 1;
  auto empty = [](int r) { return (r >= 20 && r <= 22) || r == 30 || r == 31 || r >= 46; };
  for (int r = 5; r <= 48; ++r) {
    if (!empty(r)) state.outarray.at(r, 1) = 100.0f + static_cast<float>(r);
    if (r <= newest) state.outarray.at(r, 2) = 200.0f + static_cast<float>(r);
  }
  count_rows_with_data(state);
}

TEST(ProductReview, ANewestValueCountsOnlyInTheProductsLast24Hours) {
  struct Case {
    int newest;
    bool reporting;
  };
  for (const Case c : {Case{24, false}, Case{25, true}, Case{48, true}, Case{4, false}}) {
    SCOPED_TRACE(c.newest);
    RunState state;
    two_stations(state, c.newest);
    review_products(state);
    const ProductReview& r = state.review;
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.rows, 48);
    EXPECT_EQ(r.recent_rows, 24);
    EXPECT_EQ(r.newest_row[0], 45);
    EXPECT_EQ(r.newest_value[0], 145.0f);
    EXPECT_EQ(r.newest_row[1], c.newest >= 5 ? c.newest : 0);
    EXPECT_EQ(r.reporting(2), c.reporting);
    EXPECT_FALSE(r.compared);  // no product there
  }
}

TEST(ProductReview, HolesAreThreeEmptyRowsOrMoreAfterTheFirstValue) {
  RunState state;
  two_stations(state, 40);
  review_products(state);
  std::vector<std::vector<int>> holes;
  for (const auto& h : state.review.holes) holes.push_back({h.station, h.first_row, h.last_row});
  // Rows 1-4 come before any value: where the record begins, not a hole. Rows
  // 30-31 are two. 02GA034's last 8 rows are empty but it is reporting: a hole
  // at the end, as 02GA003's last 3.
  EXPECT_EQ(holes, (std::vector<std::vector<int>>{{1, 20, 22}, {1, 46, 48}, {2, 41, 48}}));
  // A station not reporting has no hole at its end: not reporting says more.
  RunState silent;
  two_stations(silent, 20);
  review_products(silent);
  for (const auto& h : silent.review.holes) EXPECT_NE(h.station, 2);
}

// The product being replaced, written as the writer lays it out, its columns
// in another order than the list and with a station the list no longer has.
TEST(ProductReview, ValuesTheReplacedProductHeldAndTheseRowsDoNot) {
  const fs::path path = fs::temp_directory_path() /
                        ("quellix_review_" + std::to_string(std::random_device{}()) + ".tb0");
  {
    std::ofstream out(path, std::ios::binary);
    out << ":FileType tb0  ASCII  EnSim 1.0\n:NoDataValue -999.0\n"
           ":StartDate          2020/01/01   0:00:00\n:deltaT 1\n:ColumnMetaData\n"
           "   :ColumnName      05PB014     02GA034     02GA003\n:EndColumnMetaData\n"
           ":endHeader\n";
    for (int r = 1; r <= 49; ++r) {
      char line[128];
      const double v = r >= 5 && r <= 36 ? 300.0 + r : -999.0;
      std::snprintf(line, sizeof line, "%20s%12.3f%12.3f%12.3f\n", "", 1.0, v, v);
      out << line;
    }
  }
  RunState state;
  two_stations(state, 24);
  state.output = OutputName(path.string(), 1, ":outputFile " + path.string());
  review_products(state);
  fs::remove(path);
  const ProductReview& r = state.review;
  ASSERT_TRUE(r.compared) << r.not_compared;
  ASSERT_EQ(r.taken_away.size(), 2u);
  // 02GA003 loses rows 20-22 and 30-31; 02GA034 rows 25-36.
  EXPECT_EQ(r.taken_away[0].station, 1);
  EXPECT_EQ(r.taken_away[0].rows, 5);
  EXPECT_EQ(r.taken_away[0].first_row, 20);
  EXPECT_EQ(r.taken_away[0].last_row, 31);
  EXPECT_EQ(r.taken_away[1].station, 2);
  EXPECT_EQ(r.taken_away[1].rows, 12);
  EXPECT_EQ(r.taken_away[1].first_row, 25);
  EXPECT_EQ(r.taken_away[1].last_row, 36);
}

TEST(ProductReview, AProductOfAnotherStartOrStepIsNotCompared) {
  const fs::path path = fs::temp_directory_path() /
                        ("quellix_review_" + std::to_string(std::random_device{}()) + ".tb0");
  std::ofstream(path, std::ios::binary)
      << ":FileType tb0  ASCII  EnSim 1.0\n:StartDate 2020/01/01 0:00:00\n:deltaT 3\n"
         ":ColumnMetaData\n:ColumnName 02GA003\n:EndColumnMetaData\n:endHeader\n"
         "                         1.000\n";
  RunState state;
  two_stations(state, 24);
  state.output = OutputName(path.string(), 1, ":outputFile " + path.string());
  review_products(state);
  fs::remove(path);
  EXPECT_FALSE(state.review.compared);
  EXPECT_NE(state.review.not_compared.find("with a step of 1 h"), std::string::npos);
  EXPECT_TRUE(state.review.taken_away.empty());
}

}  // namespace
}  // namespace quellix
