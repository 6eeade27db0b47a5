#include "Utilities/run_state.hpp"

#include <gtest/gtest.h>

#include "common/stop.hpp"

namespace quellix {
namespace {

TEST(Allocation, TablesThatCannotBeCreatedStopWithTheFirstStepsText) {
  RunState state;
  try {
    allocate_tables(state, 2000000000);  // 8784 hours x 2e9 stations cannot exist
    FAIL() << "allocation of an impossible size succeeded";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.text(), "Warning: error with allocation in Quellix @ 239");
  }
}

TEST(Allocation, NoStationsStillAllocates) {
  RunState state;
  allocate_tables(state, 0);
  EXPECT_EQ(state.outarray.cells.size(), 0u);
  EXPECT_EQ(state.idsta.size(), 0u);
}

TEST(Allocation, MatricesStartAsNoData) {
  RunState state;
  allocate_tables(state, 3);
  EXPECT_EQ(state.outarray.at(kYearHours, 3), kNoData);
  EXPECT_EQ(state.outarray_temp.at(1, 1), kNoData);
  EXPECT_EQ(state.data_flag.at(kYearHours, 2), 0);
}

}  // namespace
}  // namespace quellix
