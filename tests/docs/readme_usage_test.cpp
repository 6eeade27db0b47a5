// The documents show each program's usage as `--help` prints it: a block that
// begins with the line `$ <program> --help`, indented by four blanks, with
// `<version>` where the version stands, once in README.md and the .md files
// under docs/ together (the user's guide has them). A usage text changed in
// the code fails here until the documents show the new one, and a second copy
// left anywhere in them fails too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/version.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/portable.hpp"

namespace quellix {
namespace {

// README.md and every .md file under docs/, as paths from the source folder.
std::vector<std::filesystem::path> documents() {
  const std::filesystem::path source(QUELLIX_SOURCE_DIR);
  std::vector<std::filesystem::path> files{"README.md"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source / "docs")) {
    if (entry.is_regular_file() && entry.path().extension() == ".md") {
      files.push_back(entry.path().lexically_relative(source));
    }
  }
  std::sort(files.begin() + 1, files.end());
  return files;
}

struct HelpBlock {
  std::filesystem::path file;  // from the source folder
  std::string text;
};

// Every block of the documents that follows the line `    $ <program> --help`,
// without its indent: the lines up to the first one that is neither blank
// nor indented, trailing blank lines left out.
std::vector<HelpBlock> help_blocks(const std::string& program) {
  const std::string indent = "    ";
  const std::string command = indent + "$ " + program + " --help";
  std::vector<HelpBlock> blocks;
  for (const std::filesystem::path& file : documents()) {
    std::ifstream in(std::filesystem::path(QUELLIX_SOURCE_DIR) / file, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << file;
    std::string* block = nullptr;
    std::string blanks;  // blank lines kept back until an indented line follows
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == command) {
        blocks.push_back({file, ""});
        block = &blocks.back().text;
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

TEST(DocsUsage, ShowWhatEachProgramsHelpPrintsOnce) {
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
    // The guide shows wscfetch's usage on Linux; wscfetch.exe has no --ca-file.
    if (p.name == "wscfetch") continue;
#endif
    const std::vector<HelpBlock> blocks = help_blocks(p.name);
    std::string where;
    for (const HelpBlock& b : blocks) {
      where += ' ';
      where += b.file.generic_string();
    }
    ASSERT_EQ(blocks.size(), 1u) << "blocks after \"$ " << p.name
                                 << " --help\" in README.md and docs/:" << where;
    EXPECT_EQ(blocks.front().text, help_text(p.name, p.binary)) << p.name << " in " << where;
  }
}

}  // namespace
}  // namespace quellix
