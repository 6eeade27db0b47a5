// The filled-hour bits: every hour of every station is its own bit, also
// where a station's hours end in the middle of a word and the next begins.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "common/matrix.hpp"

namespace quellix {
namespace {

TEST(HourFlags, EveryHourOfEveryStationIsItsOwnBit) {
  for (const int rows : {1, 63, 64, 65, 130, 8784}) {
    SCOPED_TRACE(rows);
    HourFlags flags;
    flags.assign_zeroed(rows, 3);
    std::set<std::pair<int, int>> set;
    // The first and last hours of each station, and a spread between.
    for (int col = 1; col <= 3; ++col) {
      for (const int row : {1, 2, rows / 2, rows - 1, rows}) {
        if (row < 1) continue;
        flags.set(row, col);
        set.insert({row, col});
      }
    }
    for (int col = 1; col <= 3; ++col) {
      for (int row = 1; row <= rows; ++row) {
        ASSERT_EQ(flags.test(row, col), set.count({row, col}) == 1) << row << ", " << col;
      }
    }
    flags.clear();
    for (const auto& [row, col] : set) EXPECT_FALSE(flags.test(row, col));
  }
}

}  // namespace
}  // namespace quellix
