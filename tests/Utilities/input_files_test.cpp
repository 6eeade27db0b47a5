// Inputs that are not regular files, station files that cannot be read, and
// the wait for a wscfetch still downloading: the built program run as a child
// process with a time limit, so that a run that waits for ever fails its test.
//
// The watershed: basins/b is the working directory, with two stations and one
// download (..\..\wsc\20200103\ON_) that holds 02GA003's file. The 2020
// configuration is of a past year: no date rule, whatever today is.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/platform.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/system_headers.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::Watershed;

const std::string kFile034 = "wsc/20200103/ON_02GA034_daily_hydrometric.csv";
const std::string kName034 = "..\\..\\wsc\\20200103\\ON_02GA034_daily_hydrometric.csv";

std::string csv(const std::string& station) {
  return testing::kProviderHeading + station + ",2020-01-02T00:00:00-05:00,262.000,,,1,,,,\n" +
         station + ",2020-01-02T01:00:00-05:00,262.100,,,1,,,,\n";
}

// One line of `text` is exactly `line`.
bool has_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l == line) return true;
  }
  return false;
}

std::string last_line(const std::string& text) {
  std::istringstream in(text);
  std::string last;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) last = l;
  }
  return last;
}

// presets::one_download() with a level folder and 02GA003's file.
testing::WatershedPreset basin() {
  testing::WatershedPreset p = testing::presets::one_download();
  p.folders = {"level"};
  p.files.emplace_back("wsc/20200103/ON_02GA003_daily_hydrometric.csv", csv("02GA003"));
  return p;
}

// quellix (with `args`) in the working directory, at most 30 seconds.
ChildResult run_quellix(const Watershed& b, const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env = {}) {
  return testing::run_child(b.dir(), QUELLIX_BINARY, args, env, b.top());
}

#ifndef _WIN32
void fifo(const Watershed& b, const std::string& rel) {
  fs::remove_all(b.path(rel));
  ASSERT_EQ(::mkfifo(b.path(rel).c_str(), 0600), 0) << std::strerror(errno);
}
#endif

// ---- a station file that is there but is not read ----------------------------------------

// Named with its reason, in the run's warnings and in --check, and never
// counted as found; a pipe is never waited on.
TEST(InputFiles, AStationFileThatCannotBeReadIsNamedAndNotFound) {
  struct Case {
    const char* name;
    std::function<void(const Watershed&)> make;
    std::string problem;  // after the file's name
  };
  std::vector<Case> cases = {
      {"a folder", [](const Watershed& b) { fs::create_directories(b.path(kFile034)); },
       " is not a file"},
#ifndef _WIN32
      {"a named pipe", [](const Watershed& b) { fifo(b, kFile034); }, " is not a file"},
      // Root reads everything, but no one opens a link that leads to itself.
      {"a link to itself",
       [](const Watershed& b) { fs::create_symlink(b.path(kFile034), b.path(kFile034)); },
       std::string(" cannot be read: ") + std::strerror(ELOOP)},
#endif
  };
#ifndef _WIN32
  if (::geteuid() != 0) {
    cases.push_back({"no read permission",
                     [](const Watershed& b) {
                       b.file(kFile034, csv("02GA034"));
                       fs::permissions(b.path(kFile034), fs::perms::none);
                     },
                     std::string(" cannot be read: ") + std::strerror(EACCES)});
  }
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed b(basin());
    c.make(b);
    const std::string problem = kName034 + c.problem;

    const ChildResult r = run_quellix(b, {"2020_level.cfg"});
    ASSERT_FALSE(r.timed_out) << "the run waited on the station file";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has_line(r.err, "warning: " + problem)) << r.err;
    EXPECT_NE(r.err.find("  02GA034  0 of 1 files"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("station 02GA034: no file"), std::string::npos) << r.err;

    const ChildResult check = run_quellix(b, {"--check", "2020_level.cfg"});
    ASSERT_FALSE(check.timed_out) << "--check waited on the station file";
    EXPECT_TRUE(has_line(check.out, "  1 of 2 station files found")) << check.out;
    EXPECT_TRUE(has_line(check.out, "  " + problem)) << check.out;
    EXPECT_TRUE(has_line(check.out, "check: " + problem + ": a run does not read it")) << check.out;
    std::error_code ignored;  // a link to itself has no permissions to give back
    fs::permissions(b.path(kFile034), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

#ifdef _WIN32
// A file that another program holds open without sharing it cannot be read.
TEST(InputFiles, AStationFileHeldOpenIsNamedWithItsReason) {
  Watershed b(basin());
  b.file(kFile034, csv("02GA034"));
  const HANDLE held = ::CreateFileW(b.path(kFile034).wstring().c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ChildResult r = run_quellix(b, {"2020_level.cfg"});
  ::CloseHandle(held);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(has_line(r.err, "warning: " + kName034 + " cannot be read: " + std::strerror(EACCES)))
      << r.err;
}
#endif

// ---- the configuration, the lists and the record ------------------------------------------

// Named in a line, and taken as the configuration that cannot be opened, the
// station list that does not exist, the yearly record list or record that
// cannot be read: each stops as it always has. Neither a run nor --check waits.
TEST(InputFiles, AnInputThatIsNotAFileIsNamedAndTakenAsMissing) {
  struct Case {
    const char* name;
    std::string input;  // in the working directory
    bool pipe;          // else a folder
    std::string err_line;
    int status;
    std::string last;             // the run's last line
    std::string check_line = {};  // where --check names it on standard output, if not on error
  };
  const std::string record_list =
      "Yearly record of hourly levels\nfile:       record_2020.txt\n"
      "columns 1\nids 02GA034\n";
  std::vector<Case> cases = {
      {"the configuration, a folder", "2020_level.cfg", false, "2020_level.cfg is not a file", 1,
       "Quellix stopped @ 128"},
      {"the station list, a folder", "level_station_list.xyz", false,
       "level_station_list.xyz is not a file", 1, "program aborted in Quellix @ 141"},
      {"the yearly record list, a folder", "2020_PCdly.cfg", false, "2020_PCdly.cfg is not a file",
       1, "Cannot read the yearly record list 2020_PCdly.cfg"},
#ifndef _WIN32
      {"the configuration, a pipe", "2020_level.cfg", true, "2020_level.cfg is not a file", 1,
       "Quellix stopped @ 128"},
      {"the station list, a pipe", "level_station_list.xyz", true,
       "level_station_list.xyz is not a file", 1, "program aborted in Quellix @ 141"},
      {"the yearly record list, a pipe", "2020_PCdly.cfg", true, "2020_PCdly.cfg is not a file", 1,
       "Cannot read the yearly record list 2020_PCdly.cfg"},
      {"the record, a pipe", "record_2020.txt", true, "record_2020.txt is not a file", 1,
       "Program aborted @ 42",
       "check: record_2020.txt is not a file: a run would stop with \"Program aborted @ 42\""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed b(basin());
    b.file("basins/b/2020_PCdly.cfg", record_list);
    const std::string rel = "basins/b/" + c.input;
    fs::remove_all(b.path(rel));
#ifndef _WIN32
    if (c.pipe) {
      fifo(b, rel);
    } else
#endif
    {
      fs::create_directories(b.path(rel));
    }
    const ChildResult r = run_quellix(b, {"2020_level.cfg"});
    ASSERT_FALSE(r.timed_out) << "the run waited on " << c.input;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(has_line(r.err, c.err_line)) << r.err;
    EXPECT_EQ(last_line(r.out), c.last) << r.out;

    const ChildResult check = run_quellix(b, {"--check", "2020_level.cfg"});
    ASSERT_FALSE(check.timed_out) << "--check waited on " << c.input;
    EXPECT_EQ(check.status, c.status) << check.out << check.err;
    if (c.check_line.empty()) {
      EXPECT_TRUE(has_line(check.err, c.err_line)) << check.err;
    } else {
      EXPECT_TRUE(has_line(check.out, c.check_line)) << check.out;
    }
  }
}

// ---- waiting for wscfetch ---------------------------------------------------------------

const std::string kWaiting =
    "quellix: wscfetch is downloading into ..\\..\\wsc\\; waiting for it to end (at most "
    "2 seconds)";
const std::string kStillDownloading =
    "..\\..\\wsc\\: today's download was still in progress (wscfetch still downloading after "
    "2 seconds): the run read the files that were there";
const std::pair<std::string, std::string> kShortWait{"QUELLIX_TEST_DOWNLOAD_LOCK_WAIT_MS", "1500"};

// A run while wscfetch holds the download root says so and waits; past the
// wait it goes on and warns, and once wscfetch lets go it reads what it made.
TEST(InputFiles, ARunWaitsForWscfetchToEndItsDownload) {
  Watershed b(basin());
  const std::string lock = b.path("wsc/wscfetch.lock").string();
  int error = 0;
  int held = platform::try_lock_file(lock, error);
  ASSERT_GE(held, 0) << error;

  // Still held at the end of the wait.
  ChildResult r = run_quellix(b, {"--quiet", "2020_level.cfg"}, {kShortWait});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(has_line(r.err, kWaiting)) << r.err;
  EXPECT_TRUE(has_line(r.err, "warning: " + kStillDownloading)) << r.err;
  r = run_quellix(b, {"--check", "2020_level.cfg"}, {kShortWait});
  ASSERT_FALSE(r.timed_out);
  EXPECT_TRUE(has_line(r.err, kWaiting)) << r.err;
  EXPECT_TRUE(has_line(r.out, "check: " + kStillDownloading)) << r.out;

  // Let go during the wait, after writing a file the run then reads.
  std::thread wscfetch([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    b.file(kFile034, csv("02GA034"));
    platform::unlock_file(held);
  });
  r = run_quellix(b, {"2020_level.cfg"}, {{kShortWait.first, "20000"}});
  wscfetch.join();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(
      has_line(r.err, kWaiting.substr(0, kWaiting.find("(at most")) + "(at most 20 seconds)"))
      << r.err;
  EXPECT_EQ(r.err.find("still in progress"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  02GA034  1 of 1 files"), std::string::npos) << r.err;
}

// Readers share the lock: a run never waits for another run, and a run in a
// download root where no wscfetch ever ran creates no lock file.
TEST(InputFiles, RunsDoNotWaitForEachOtherNorCreateTheLockFile) {
  Watershed b(basin());
  ChildResult r = run_quellix(b, {"2020_level.cfg"}, {kShortWait});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(b.path("wsc/wscfetch.lock")));

  { std::ofstream(b.path("wsc/wscfetch.lock")) << ""; }
  int error = 0;
  const int reader = platform::try_lock_file_shared(b.path("wsc/wscfetch.lock").string(), error);
  ASSERT_GE(reader, 0) << error;
  const auto start = std::chrono::steady_clock::now();
  r = run_quellix(b, {"2020_level.cfg"}, {{kShortWait.first, "20000"}});
  const auto took = std::chrono::steady_clock::now() - start;
  platform::unlock_file(reader);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("waiting"), std::string::npos) << r.err;
  EXPECT_LT(took, std::chrono::seconds(15));
}

}  // namespace
}  // namespace quellix
