// Work shared among threads: every item on its owner's thread, in order, and
// handed back in order; a failure comes back at its item's turn.
#include "common/ordered_work.hpp"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/platform.hpp"
#include "tests/common/forced_threads.hpp"
#include "tests/common/scoped_variable.hpp"

namespace quellix {
namespace {

TEST(OrderedWork, HandsEveryItemBackInOrderFromItsOwnersThread) {
  constexpr std::size_t kItems = 200;
  for (const int threads : {1, 2, 3, 5}) {
    const std::size_t slots = 2 * static_cast<std::size_t>(threads);
    // kItems is one past the last item number, so a slot that was never filled cannot pass for any
    // k.
    std::vector<std::size_t> in_slot(slots, kItems);
    std::vector<int> done_by(kItems, -1);
    std::vector<std::vector<std::size_t>> order(static_cast<std::size_t>(threads));
    std::vector<std::thread::id> ids(static_cast<std::size_t>(threads));
    std::mutex m;
    // Scatters the items instead of dealing them out in turn: with 3 threads, items 0 to 5 go to
    // threads 0, 1, 0, 1, 0, 2.
    const auto owner = [threads](std::size_t item) {
      return static_cast<int>(item * 7 % 11) % threads;
    };
    OrderedWork work(kItems, threads, slots, owner, [&](std::size_t item, std::size_t slot, int t) {
      in_slot[slot] = item;
      std::lock_guard<std::mutex> lock(m);
      done_by[item] = t;
      order[static_cast<std::size_t>(t)].push_back(item);
      ids[static_cast<std::size_t>(t)] = std::this_thread::get_id();
    });
    ASSERT_EQ(work.threads(), threads);
    for (std::size_t k = 0; k < kItems; ++k) {
      ASSERT_EQ(in_slot[work.next()], k) << threads << " threads";
      // Helpers may already be recording later items while this one is checked, so the read takes
      // the lock too.
      std::lock_guard<std::mutex> lock(m);
      EXPECT_EQ(done_by[k], owner(k)) << "item " << k;
    }
    // All items have been handed back by now, so nothing more is recorded and the lock is no
    // longer needed.
    for (int t = 0; t < threads; ++t) {
      const auto& seq = order[static_cast<std::size_t>(t)];
      EXPECT_TRUE(std::is_sorted(seq.begin(), seq.end())) << "thread " << t;
      // Thread 0 is the caller itself; a thread that got no items has no id to compare.
      if (t > 0 && !seq.empty()) {
        EXPECT_NE(ids[static_cast<std::size_t>(t)], std::this_thread::get_id());
      }
    }
    EXPECT_EQ(ids[0], std::this_thread::get_id());
  }
}

TEST(OrderedWork, AFailureComesBackAtItsItemsTurn) {
  // Owners go by item % 2, so item 4 fails on thread 0 and item 5 on thread 1.
  for (const std::size_t failing : {std::size_t{4}, std::size_t{5}}) {  // the caller's, a helper's
    OrderedWork work(
        50, 2, 4, [](std::size_t item) { return static_cast<int>(item % 2); },
        [failing](std::size_t item, std::size_t, int) {
          if (item == failing) throw std::runtime_error("item failed");
        });
    // The items before the failing one must come back normally, even if a helper working ahead has
    // already thrown.
    for (std::size_t k = 0; k < failing; ++k) work.next();
    EXPECT_THROW(work.next(), std::runtime_error) << failing;
  }  // the helpers are stopped and joined while waiting for room
}

TEST(OrderedWork, ThreadsFollowTheSettingAndTheWork) {
  {
    testing::ForcedThreads one(1);
    EXPECT_EQ(worth_threads(1000, 4), 1);
  }
  testing::ForcedThreads three(3);
  EXPECT_EQ(worth_threads(1000, 4), 3);
  EXPECT_EQ(worth_threads(12, 4), 3);
  EXPECT_EQ(worth_threads(11, 4), 2);  // fewer than 4 units a thread
  EXPECT_EQ(worth_threads(3, 4), 1);
  {
    testing::ForcedThreads many(99);
    EXPECT_EQ(worth_threads(1000, 1), 8);  // asked for: at most 8
  }
  {
    // Unasked: the cores, at most 4, whatever the machine has.
    testing::ScopedVariable unasked("QUELLIX_THREADS", std::nullopt);
    EXPECT_EQ(worth_threads(1000, 1), std::min(platform::usable_cores(), 4));
  }
}

#ifdef __linux__
// A run pinned to fewer cores than the machine has (taskset, a container's
// cpuset) counts the cores it may use.
TEST(OrderedWork, APinnedRunCountsTheCoresItMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  testing::ScopedVariable unasked("QUELLIX_THREADS", std::nullopt);
  for (int allowed = 1; allowed <= 2; ++allowed) {
    if (CPU_COUNT(&before) < allowed) break;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < allowed; ++c) {
      if (CPU_ISSET(c, &before)) {
        CPU_SET(c, &pinned);
        ++taken;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof pinned, &pinned), 0);
    EXPECT_EQ(platform::usable_cores(), allowed);
    EXPECT_EQ(worth_threads(1000, 1), allowed);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  }
  EXPECT_EQ(platform::usable_cores(), CPU_COUNT(&before));
}
#endif

}  // namespace
}  // namespace quellix
