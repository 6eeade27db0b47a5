// Tests of the tb0 writer that need POSIX facilities: a file size limit
// (setrlimit), a device that is always full (/dev/full) and permission bits.
// Compiled on POSIX systems only; the rest of the writer's tests run everywhere.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/stop.hpp"
#include "common/tb0_output.hpp"
#include "common/write_tb0.hpp"
#include "tests/common/write_tb0_fixture.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;

using testing::read_all;
using testing::Tb0SetTest;
using testing::Tb0Test;

// The new product takes the permission bits of the one it replaces.
TEST_F(Tb0Test, AReplacedProductKeepsItsPermissionBits) {
  std::ofstream(product()) << "earlier product\n";
  fs::permissions(product(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);  // 0640
  Tb0State st;
  fill(st, 1);
  RunConsole console;
  write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3);
  close_tb0(st, 99);
  EXPECT_EQ(read_all(product()).substr(0, 41), std::string(40, '#') + "\n");
  EXPECT_EQ(fs::status(product()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A write that fails stops the run with the stop of a product not written:
// its lines name the product, standard error gives the reason in plain words
// with the system's own and what to do, and the product stays as it was.
TEST_F(Tb0Test, FailedWritesStopTheRunNamingTheProductAndTheReason) {
  struct Case {
    const char* what;
    bool size_limit;
    std::string name;
    std::string reason;  // the stop's, for the verdict
    std::string warning;
  };
  const Case cases[] = {
      {"disk full", false, "/dev/full", "the disk is full",
       "/dev/full: cannot be written to its end: the disk is full (" +
           std::string(std::strerror(ENOSPC)) +
           "); no product was changed: free some space on that disk and run again\n"},
      {"file size limit", true, product_name(),
       "the file would be larger than this process may write (a file size limit)",
       product_name() +
           ": cannot be written to its end: the file would be larger than this process may "
           "write (a file size limit) (" +
           std::string(std::strerror(EFBIG)) +
           "); no product was changed: raise the limit (ulimit -f) or run where there is none\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.name == "/dev/full" && !fs::exists("/dev/full")) continue;
    std::ofstream(product(), std::ios::binary) << "earlier product\n";
    Tb0State st;
    fill(st, 100);
    st.fln[999] = c.name;
    st.outarray.assign(5000, 100, kNoData);
    st.num_rows = 5000;
    RunConsole console;
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    if (c.size_limit) {
      rlimit small = old;
      small.rlim_cur = 64 * 1024;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    std::string text, stopped_product, reason;
    try {
      write_tb0(st, console, 99, 999, tb0::header, 100, tb0::f11_3);
      write_tb0(st, console, 99, 999, tb0::data, 100, tb0::f11_3);
      close_tb0(st, 99);
    } catch (const ProductNotWritten& stop) {
      text = stop.text();
      stopped_product = stop.product;
      reason = stop.reason;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(text, "Program aborted in write_tb0: products not written");
    EXPECT_EQ(stopped_product, c.name);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(console.warnings_str(), c.warning);
    const std::string lines = console.str();
    EXPECT_NE(lines.find("\n Unable to write file" + c.name + " "), std::string::npos) << lines;
    EXPECT_TRUE(st.units.empty());
    EXPECT_EQ(read_all(product()), "earlier product\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"out.tb0"});
  }
}

// A product made read-only after the set was written: the check before the
// first rename finds it, and neither product changes. Root may write any
// file, so the case needs an ordinary user (a folder in its place is the
// case that runs everywhere).
TEST_F(Tb0SetTest, AReadOnlyProductLeavesEveryProductAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  Tb0State st;
  RunConsole console;
  write_both(st, console);
  fs::permissions(b(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_THROW(commit_tb0(st, console), RunStop);
  fs::permissions(b(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(console.warnings_str(),
            b_name() + ": cannot be replaced: Permission denied; no product was changed\n");
  EXPECT_EQ(read_all(a()), "earlier product\n");
  EXPECT_EQ(read_all(b()), "earlier product\n");
  EXPECT_EQ(files(), (std::vector<std::string>{"level/a.tb0", "other/b.tb0"}));
}

}  // namespace
}  // namespace quellix
