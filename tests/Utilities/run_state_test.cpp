/*
 * Checks how a run's tables are allocated: an impossible size ends in a RunStop, no stations is a
 * valid size, and matrices asked to start filled hold kNoData. Where the system is not Windows it
 * also reads a station list into a fresh RunState and asks the kernel which pages are in memory,
 * so that a matrix written too early shows.
 */
#include "Utilities/run_state.hpp"

#include <gtest/gtest.h>

#include "Utilities/station_list.hpp"
#include "common/stop.hpp"
#include "tests/Utilities/watershed.hpp"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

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
  EXPECT_EQ(state.station_ids.size(), 0u);
}

TEST(Allocation, MatricesStartAsNoData) {
  RunState state;
  allocate_tables(state, 3, MatrixStart::filled);
  // Hours and stations are counted from 1, so this is the last cell; a fill that stops short shows
  // here.
  EXPECT_EQ(state.outarray.at(kYearHours, 3), kNoData);
  EXPECT_EQ(state.hourly_levels.at(1, 1), kNoData);
  EXPECT_FALSE(state.data_flag.test(kYearHours, 2));
}

#ifndef _WIN32
// Pages of the block [data, data + bytes) that are in memory.
template <typename Cells>
std::size_t resident_pages(const Cells& cells) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(cells.data());
  // mincore takes only a page-aligned address, so the start is rounded down and the length grows
  // to match: with pages of 4096, 5000 bytes at 10000 become 6808 bytes from 8192, two pages.
  const std::uintptr_t start = at / page * page;
  const std::size_t bytes = at + cells.size() * sizeof(cells[0]) - start;
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (::mincore(reinterpret_cast<void*>(start), bytes, in.data()) != 0) return 0;
  std::size_t n = 0;
  for (const unsigned char c : in) n += c & 1;
  return n;
}

TEST(Allocation, TheStationListLeavesMatricesThatTakeNoMemoryUntilWritten) {
  // --check and wscfetch read the station list and never write a matrix:
  // its pages must never be taken. A run takes only the pages it writes.
  testing::Watershed w;
  std::string list;
  for (int i = 0; i < 300; ++i) list += "-80.3 43.3 02GA" + std::to_string(100 + i) + "\n";
  w.write("level_station_list.xyz", list);
  const auto previous = std::filesystem::current_path();
  // read_station_list is given no path, so the test moves the process's working directory; it is
  // put back before the ASSERT, which can leave the test early.
  std::filesystem::current_path(w.dir());
  RunState state;
  RunConsole console;
  read_station_list(state, console);
  std::filesystem::current_path(previous);
  ASSERT_EQ(state.station_count, 300);
  EXPECT_TRUE(state.sparse_series);
  EXPECT_EQ(state.outarray.cells.size(), std::size_t{kYearHours} * 300);
  EXPECT_EQ(resident_pages(state.outarray.cells), 0u);
  EXPECT_EQ(resident_pages(state.hourly_levels.cells), 0u);
  EXPECT_EQ(resident_pages(state.data_flag.cells), 0u);
  state.hourly_levels.at(100, 7) = 1.0f;
  EXPECT_EQ(resident_pages(state.hourly_levels.cells), 1u);
  EXPECT_FALSE(state.data_flag.test(100, 7));  // no hour filled
}
#endif

}  // namespace
}  // namespace quellix
