// The platform layer's folder and time questions, on the system the tests run
// on (also as a Windows program under wine).
#include "common/platform.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/portable.hpp"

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

}  // namespace
}  // namespace quellix
