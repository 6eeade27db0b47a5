// A product large enough to be formatted by row blocks on several threads is
// the same file, byte for byte, as one formatted on one thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/write_tb0.hpp"
#include "tests/common/forced_threads.hpp"
#include "tests/common/write_tb0_fixture.hpp"

namespace quellix {
namespace {

using testing::read_all;

class ThreadedProducts : public testing::Tb0Test {
 protected:
  // The whole product of `rows` x `cols` values in format `code`, written on `threads` threads.
  std::string written(int rows, int cols, int code, int threads) {
    testing::ForcedThreads forced(threads);
    Tb0State st;
    fill(st, cols);
    st.num_rows = rows;
    st.outarray.assign(rows, cols, kNoData);
    for (int r = 1; r <= rows; ++r) {
      for (int k = 1; k <= cols; ++k) {
        const int n = (r * 7919 + k * 104729) % 20011;
        // No data, negatives, fractions and values too wide for their field.
        st.outarray.at(r, k) = n % 13 == 0   ? kNoData
                               : n % 97 == 0 ? 1.0e9f * static_cast<float>(n)
                                             : static_cast<float>(n - 10000) / 7.0f;
      }
    }
    RunConsole console;
    write_tb0(st, console, 99, 999, tb0::header, cols, code);
    write_tb0(st, console, 99, 999, tb0::data, cols, code);
    close_tb0(st, 99);
    return read_all(product());
  }
};

TEST_F(ThreadedProducts, AreTheSameBytesAsOnOneThread) {
  struct Shape {
    int rows, cols, code;
  };
  // Each over the 4 MB from which the blocks are shared: wide rows, and rows
  // that go on after 9999 values.
  for (const Shape s :
       {Shape{400, 1200, 14}, Shape{400, 1200, 13}, Shape{350, 1200, 8}, Shape{50, 10001, 13}}) {
    const std::string one = written(s.rows, s.cols, s.code, 1);
    ASSERT_GT(one.size(), std::size_t{4} << 20) << s.cols;
    for (const int threads : {2, 3}) {
      const std::string many = written(s.rows, s.cols, s.code, threads);
      ASSERT_EQ(many.size(), one.size()) << s.code << " on " << threads << " threads";
      EXPECT_TRUE(many == one) << s.code << " on " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace quellix
