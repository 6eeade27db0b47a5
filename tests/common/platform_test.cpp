// The platform layer's folder and time questions, on the operating system the tests run
// on (also as a Windows program under wine).
#include "common/platform.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/portable.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quellix {
namespace {

namespace fs = std::filesystem;

class Platform : public ::testing::Test {
 protected:
  Platform() : dir(testing::make_temp_dir("quellix-platform-")) {}
  ~Platform() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // A name under the test's folder, given as the program's bytes (UTF-8).
  std::string name(const char* utf8) const { return dir.string() + "/" + utf8; }
  fs::path path(const char* utf8) const {
    return dir / fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8)));
  }
  fs::path dir;
};

TEST_F(Platform, MakeFolderMakesOneFolderOrSaysWhyNot) {
  std::ofstream(path("file")) << "x";
  fs::create_directory(path("there"));
  struct Row {
    const char* what;
    const char* name;
    int status;
    bool folder_after;
  };
  const Row rows[] = {
      {"a new folder", "new", 0, true},
      {"a folder that exists", "there", 0, true},
      {"a name outside ASCII, in UTF-8", "rivi\xc3\xa8re", 0, true},
      {"a file in the way", "file", EEXIST, false},
      {"a parent that does not exist", "no/such", ENOENT, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(platform::make_folder(name(r.name)), r.status);
    EXPECT_EQ(fs::is_directory(path(r.name)), r.folder_after);
  }
  EXPECT_FALSE(fs::exists(path("no"))) << "parents are never made";
}

TEST_F(Platform, ModificationTimeIsTheFilesOwn) {
  std::ofstream(path("old.csv")) << "x";
  const std::time_t now = std::time(nullptr);
  fs::last_write_time(path("old.csv"), fs::file_time_type::clock::now() - std::chrono::hours(50));
  std::time_t when = 0;
  ASSERT_TRUE(platform::modification_time(name("old.csv"), when));
  EXPECT_NEAR(static_cast<double>(when), static_cast<double>(now - 50 * 3600), 5.0);
  EXPECT_FALSE(platform::modification_time(name("missing.csv"), when));
}

// Only a regular file is an input: what else has an input's name is told
// apart without ever being waited on (a pipe without a writer, a console).
TEST_F(Platform, OnlyARegularFileOpensAsAnInput) {
  { std::ofstream(path("file.csv"), std::ios::binary) << "ID,Date\n"; }
  fs::create_directory(path("folder.csv"));
  struct Case {
    std::string name;
    int error;
  };
  std::vector<Case> cases = {
      {name("file.csv"), 0},
      {name("folder.csv"), platform::kNotAFile},
      {name("missing.csv"), ENOENT},
#ifdef _WIN32
      {"NUL", platform::kNotAFile},
      {"CON", platform::kNotAFile},
      {name("nul.csv"), platform::kNotAFile},
      {"\\\\.\\pipe\\quellix-none", platform::kNotAFile},
#else
      {"/dev/null", platform::kNotAFile},
      {name("pipe.csv"), platform::kNotAFile},
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(name("pipe.csv").c_str(), 0600), 0);
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::input_status(c.name), c.error);
    std::string bytes = "old";
    int error = 12345;
    EXPECT_EQ(platform::read_whole(c.name, bytes, error), c.error == 0);
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(bytes, "ID,Date\n");
    }
  }
}

// The names Windows takes for devices in every folder, whatever their case and
// extension; POSIX has none (/dev/null is a file there, found by its kind).
TEST_F(Platform, DeviceNamesAreNamedOnWindowsOnly) {
  struct Case {
    std::string path;
    std::string windows;  // the device Windows takes it for, "" for a file
  };
  const Case cases[] = {
      {"level\\CON.tb0", "CON"},
      {"NUL", "NUL"},
      {"nul.html", "NUL"},
      {"level/Com1.TB0", "COM1"},
      {"C:\\w\\aux", "AUX"},
      {"prn", "PRN"},
      {"LPT9.svg", "LPT9"},
      {"CON .tb0", "CON"},
      {"\\\\.\\COM3", "\\\\.\\COM3"},
      {"COM0.tb0", ""},
      {"COM10", ""},
      {"console.tb0", ""},
      {"level\\nul\\a.tb0", ""},
      {"level\\20201231_lvl.tb0", ""},
      {"CONX", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
#ifdef _WIN32
    EXPECT_EQ(platform::device_name(c.path), c.windows);
#else
    EXPECT_EQ(platform::device_name(c.path), "");
#endif
  }
}

// Readers share the download root's lock; wscfetch's exclusive lock keeps
// them out and is kept out by them; a reader never creates the lock file.
TEST_F(Platform, SharedLocksKeepOnlyTheExclusiveOneOut) {
  const std::string lock = name("wscfetch.lock");
  int error = 0;
  EXPECT_EQ(platform::try_lock_file_shared(lock, error), -1);
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(fs::exists(path("wscfetch.lock")));

  const int writer = platform::try_lock_file(lock, error);
  ASSERT_GE(writer, 0) << error;
  EXPECT_EQ(platform::try_lock_file_shared(lock, error), -1);
  EXPECT_EQ(error, EWOULDBLOCK);
  platform::unlock_file(writer);

  const int a = platform::try_lock_file_shared(lock, error);
  ASSERT_GE(a, 0) << error;
  const int b = platform::try_lock_file_shared(lock, error);
  EXPECT_GE(b, 0) << error;
  EXPECT_EQ(platform::try_lock_file(lock, error), -1);
  EXPECT_EQ(error, EWOULDBLOCK);
  platform::unlock_file(a);
  platform::unlock_file(b);
  const int again = platform::try_lock_file(lock, error);
  EXPECT_GE(again, 0) << error;
  platform::unlock_file(again);
}

}  // namespace
}  // namespace quellix
