// The one rule that tells an option from a name on every program's command line.
#include "common/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quellix {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, ASlashBeginsAnOptionOnWindowsUnlessItNamesAFile) {
  // The working folder written from its drive's root with slashes ("/work/x"
  // for Z:\work\x): a name that exists, not an option.
  std::string here = fs::current_path().generic_string();
  if (here.size() > 1 && here[1] == ':') here.erase(0, 2);
  struct Row {
    std::string arg;
    bool option_on_windows, help_on_windows;
  };
  const std::vector<Row> rows = {
      {"/q", true, false},  {"/add-entry", true, false},
      {"/?", true, true},   {"/no/such/folder/2026_level.cfg", true, false},
      {here, false, false}, {"//server/share/2026_level.cfg", false, false},
      {"/", false, false},  {"2026_level.cfg", false, false},
      {"-q", false, false},
  };
  for (const Row& r : rows) {
#ifdef _WIN32
    EXPECT_EQ(windows_option(r.arg), r.option_on_windows) << r.arg;
    EXPECT_EQ(windows_help(r.arg), r.help_on_windows) << r.arg;
#else
    // Elsewhere a slash begins a path.
    EXPECT_FALSE(windows_option(r.arg)) << r.arg;
    EXPECT_FALSE(windows_help(r.arg)) << r.arg;
#endif
  }
}

}  // namespace
}  // namespace quellix
