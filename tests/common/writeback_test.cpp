// The disk's work started beside the writer: however the requests for a file
// fall (one by one, or many that follow on asked as one), settle returns once
// they are done, so that the file may be closed.
#include "common/writeback.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "common/platform.hpp"
#include "tests/common/forced_threads.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;

TEST(Writeback, SettleReturnsOnceEveryRequestIsDone) {
  const fs::path dir =
      fs::temp_directory_path() / ("writeback_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  for (const int threads : {1, 2}) {
    const testing::ForcedThreads forced(threads);
    int error = 0;
    const int fd = platform::create_new((dir / std::to_string(threads)).string(), error);
    ASSERT_GE(fd, 0) << error;
    const std::string block(4096, 'x');
    // Faster than the requests are done: those that follow on are merged.
    for (int k = 0; k < 2000; ++k) {
      ASSERT_EQ(platform::write_all(fd, block.data(), block.size()), 0);
      writeback::start(fd, static_cast<long long>(k) * 4096, block.size());
      if (k == 1000) writeback::start(fd, 0, block.size());  // one out of order
    }
    // Waited for apart: a settle that never returns fails the test, not hangs it.
    std::promise<void> done;
    std::future<void> settled = done.get_future();
    std::thread([fd, p = std::move(done)]() mutable {
      writeback::settle(fd);
      p.set_value();
    }).detach();
    ASSERT_EQ(settled.wait_for(std::chrono::seconds(20)), std::future_status::ready) << threads;
    writeback::settle(fd + 1000);  // a descriptor never asked for
    EXPECT_EQ(platform::close(fd), 0);
    EXPECT_EQ(fs::file_size(dir / std::to_string(threads)), 2000u * 4096u);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quellix
