// Tests of the tb0 writer that need POSIX facilities: a file size limit
// (setrlimit), a device that is always full (/dev/full) and permission bits.
// Compiled on POSIX systems only; the rest of the writer's tests run everywhere.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/stop.hpp"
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

TEST_F(Tb0Test, FailedWritesStopTheRunWithOneLine) {
  struct Case {
    const char* what;
    bool size_limit;
    std::string name;
    std::string want_prefix;
  };
  const Case cases[] = {
      {"disk full", false, "/dev/full", "Unable to write /dev/full: "},
      {"file size limit", true, product_name(), "Unable to write " + product_name() + ": "},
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
    std::string text;
    try {
      write_tb0(st, console, 99, 999, tb0::header, 100, tb0::f11_3);
      write_tb0(st, console, 99, 999, tb0::data, 100, tb0::f11_3);
      close_tb0(st, 99);
    } catch (const RunStop& stop) {
      text = stop.text();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(text.rfind(c.want_prefix, 0), 0U) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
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
