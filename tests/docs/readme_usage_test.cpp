// The README shows each program's usage as `--help` prints it: a block that
// begins with the line `$ <program> --help`, indented by four blanks, with
// `<version>` where the version stands. A usage text changed in the code
// fails here until the README shows the new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/version.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/portable.hpp"

namespace quellix {
namespace {

// Every block of README.md that follows the line `    $ <program> --help`,
// without its indent: the lines up to the first one that is neither blank
// nor indented, trailing blank lines left out.
std::vector<std::string> readme_help_blocks(const std::string& program) {
  std::ifstream in(std::filesystem::path(QUELLIX_SOURCE_DIR) / "README.md", std::ios::binary);
  const std::string indent = "    ";
  const std::string command = indent + "$ " + program + " --help";
  std::vector<std::string> blocks;
  std::string* block = nullptr;
  std::string blanks;  // blank lines kept back until an indented line follows
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == command) {
      blocks.emplace_back();
      block = &blocks.back();
      blanks.clear();
    } else if (block != nullptr && line.empty()) {
      blanks += '\n';
    } else if (block != nullptr && line.rfind(indent, 0) == 0) {
      *block += blanks + line.substr(indent.size()) + '\n';
      blanks.clear();
    } else {
      block = nullptr;
    }
  }
  return blocks;
}

// What `program --help` prints on standard output, CRLF read as LF, with
// `<version>` for the version in its first line.
std::string help_text(const std::string& name, const std::string& binary) {
  const std::filesystem::path dir = testing::make_temp_dir("quellix_usage_");
  const testing::ChildResult r = testing::run_child(dir, binary, {"--help"}, {}, dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.status, 0) << name << " --help";
  EXPECT_EQ(r.err, "") << name << " --help";
  std::string text;
  for (char c : r.out) {
    if (c != '\r') text += c;
  }
  const std::string versioned = name + " " + kVersion + ":";
  if (text.rfind(versioned, 0) == 0) text.replace(0, versioned.size(), name + " <version>:");
  return text;
}

TEST(ReadmeUsage, ShowsWhatEachProgramsHelpPrints) {
  const struct {
    std::string name, binary;
  } programs[] = {
      {"quellix", QUELLIX_BINARY},
      {"wscfetch", WSCFETCH_BINARY},
      {"tb0plot", TB0PLOT_BINARY},
      {"wscgen", QUELLIX_WSCGEN},
  };
  for (const auto& p : programs) {
#ifdef _WIN32
    // The README shows wscfetch's usage on Linux; wscfetch.exe has no --ca-file.
    if (p.name == "wscfetch") continue;
#endif
    const std::vector<std::string> blocks = readme_help_blocks(p.name);
    ASSERT_EQ(blocks.size(), 1u) << "README.md: blocks after \"$ " << p.name << " --help\"";
    EXPECT_EQ(blocks.front(), help_text(p.name, p.binary)) << p.name;
  }
}

}  // namespace
}  // namespace quellix
