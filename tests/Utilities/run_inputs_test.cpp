// The run's way in: a configuration named with its folder, the explanations
// of a configuration that cannot be opened, inputs saved as UTF-16, and the
// platform's way to ask for help.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::RunResult;
using testing::Watershed;

const std::string kConfig = testing::config("..\\..\\wsc\\20200102\\ON_\n");
const std::string kStations = "-80.3 43.3 02GA003\n";

// A watershed basin/grand/ with one station and one download of two days,
// and a folder elsewhere/ beside it; runs on 1 February 2020.
testing::WatershedPreset one_station() {
  testing::WatershedPreset p;
  p.basin = "basin/grand";
  p.now = day(2020, 2, 1);
  p.in_basin = {{"2020_level.cfg", kConfig}, {"level_station_list.xyz", kStations}};
  p.folders = {"level", "debug"};
  p.top_folders = {"elsewhere"};
  std::string csv = testing::kProviderHeading;
  for (int h = 0; h < 48; ++h) {
    char line[96];
    std::snprintf(line, sizeof line, "02GA003,2020-01-%02dT%02d:00:00-05:00,%d.25,,,1,,,,\n",
                  1 + h / 24, h % 24, 100 + h);
    csv += line;
  }
  p.files = {{"wsc/20200102/ON_02GA003_daily_hydrometric.csv", csv}};
  return p;
}

// A run started in the folder `rel` of the top.
RunResult run_from(const Watershed& b, const std::string& rel,
                   const std::vector<std::string>& args) {
  return testing::run_in(b.path(rel), args, day(2020, 2, 1));
}

// Every file under the top's folder `rel` with its bytes (runReport.txt and
// products included).
std::map<std::string, std::string> files(const Watershed& b, const std::string& rel) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(b.path(rel))) {
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      out[fs::relative(e.path(), b.path(rel)).generic_string()] = bytes.str();
    }
  }
  return out;
}

// Dragged onto the program, typed with its folder, or relative to where the
// program was started: the run takes place in the configuration's folder.
TEST(ConfigFolder, ARunNamedWithItsFolderIsTheRunStartedThere) {
  Watershed here(one_station());
  const RunResult in_place = run_from(here, "basin/grand", {"2020_level.cfg"});
  ASSERT_EQ(in_place.status, 0) << in_place.errors;
  const auto want = files(here, "basin/grand");

  struct Case {
    const char* name;
    const char* start;     // folder the program is started in, under the watershed's root
    std::string argument;  // "<root>" stands for the watershed's root, a full path
  };
  const Case cases[] = {
      {"full path", "elsewhere", "<root>/basin/grand/2020_level.cfg"},
      {"relative with backslashes", "", "basin\\grand\\2020_level.cfg"},
      {"dot folder", "basin/grand", ".\\2020_level.cfg"},
  };
  for (const Case& c : cases) {
    Watershed fresh(one_station());
    std::string arg = c.argument;
    if (arg.starts_with("<root>")) arg.replace(0, 6, fresh.top().string());
    const RunResult r = run_from(fresh, c.start, {arg});
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.errors;
    EXPECT_EQ(r.console, in_place.console) << c.name;
    EXPECT_NE(r.errors.find("quellix: working in "), std::string::npos) << c.name;
    auto got = files(fresh, "basin/grand");
    EXPECT_EQ(got.size(), want.size()) << c.name;
    for (const auto& [name, bytes] : want) {
      if (name.ends_with(".tb0") || name == "runReport.txt") {
        EXPECT_EQ(got[name], bytes) << c.name << ": " << name;
      }
    }
    // Nothing is written where the program was started.
    EXPECT_TRUE(fs::is_empty(fresh.path("elsewhere"))) << c.name;
    EXPECT_FALSE(fs::exists(fresh.path("runReport.txt"))) << c.name;
  }
}

TEST(ConfigFolder, CheckAndAMissingFolderWriteNothingWhereStarted) {
  Watershed b(one_station());
  const std::string cfg = b.path("basin/grand").string() + "/2020_level.cfg";
  const RunResult check = run_from(b, "elsewhere", {"--check", cfg});
  EXPECT_EQ(check.status, 0) << check.console;
  EXPECT_NE(check.console.find("1 of 1 station files found"), std::string::npos);

  const RunResult missing = run_from(b, "elsewhere", {"no/such/folder/2020_level.cfg"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.console.find("cannot work in the configuration's folder no/such/folder/"),
            std::string::npos)
      << missing.console;
  EXPECT_TRUE(fs::is_empty(b.path("elsewhere")));
}

TEST(Explanations, AConfigurationNotFoundNamesTheFolderAndANameWithTxt) {
  Watershed b(one_station());
  fs::rename(b.path("basin/grand/2020_level.cfg"), b.path("basin/grand/2020_level.cfg.txt"));
  const RunResult r = run_from(b, "basin/grand", {"2020_level.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.tail(1), std::vector<std::string>{"Quellix stopped @ 128"});
  EXPECT_NE(r.errors.find("2020_level.cfg: not found in "), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("grand"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("2020_level.cfg.txt is there"), std::string::npos) << r.errors;
}

// "Unicode" in Notepad is UTF-16 with a byte-order mark.
std::string utf16(const std::string& text, bool little) {
  std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
  for (char c : text) {
    out.push_back(little ? c : '\0');
    out.push_back(little ? '\0' : c);
  }
  return out;
}

TEST(Explanations, InputsSavedAsUtf16AreReadOrNamed) {
  Watershed plain(one_station());
  const RunResult want = run_from(plain, "basin/grand", {"2020_level.cfg"});
  for (const bool little : {true, false}) {
    Watershed b(one_station());
    b.write("2020_level.cfg", utf16(kConfig, little));
    b.write("level_station_list.xyz", utf16(kStations, little));
    const RunResult r = run_from(b, "basin/grand", {"2020_level.cfg"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(b.read_bytes("level/20200103_lvl.tb0"), plain.read_bytes("level/20200103_lvl.tb0"));
  }
  // A character beyond one byte (U+2013, an en dash) cannot be read as such.
  Watershed b(one_station());
  std::string list = utf16(kStations, true);
  list.insert(list.size() - 2, std::string("\x13\x20", 2));
  b.write("level_station_list.xyz", list);
  const RunResult r = run_from(b, "basin/grand", {"2020_level.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("level_station_list.xyz: saved as UTF-16 (\"Unicode\")"),
            std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find("save it as ANSI or UTF-8"), std::string::npos);
}

TEST(RunFrame, SlashQuestionMarkIsHelpOnWindows) {
  Watershed w;
  const RunResult r = w.run({"/?"}, day(2020, 3, 15));
#ifdef _WIN32
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("usage: quellix"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(w.dir()));
#else
  // Elsewhere "/?" is a name in the root folder: not a usage question.
  EXPECT_NE(r.status, 0);
#endif
}

}  // namespace
}  // namespace quellix
