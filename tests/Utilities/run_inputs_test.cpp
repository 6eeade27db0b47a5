// The run's way in: a configuration named with its folder, the explanations
// of a configuration that cannot be opened, inputs saved as UTF-16, and the
// platform's way to ask for help.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::RunResult;
using testing::Watershed;

const std::string kConfig =
    ":Projection          LATLONG\n:Ellipsoid           WGS84\n:deltaT              1\n"
    ":outputFile          level\\20200103_lvl.tb0\n..\\..\\wsc\\20200102\\ON_\n";
const std::string kStations = "-80.3 43.3 02GA003\n";

// A watershed basin/grand/ with one station and one download of two days.
class Basin {
 public:
  Basin() {
    w.write("basin/grand/2020_level.cfg", kConfig);
    w.write("basin/grand/level_station_list.xyz", kStations);
    w.mkdir("basin/grand/level");
    w.mkdir("basin/grand/debug");
    w.mkdir("elsewhere");
    std::string csv = testing::kProviderHeading;
    for (int h = 0; h < 48; ++h) {
      char line[96];
      std::snprintf(line, sizeof line, "02GA003,2020-01-%02dT%02d:00:00-05:00,%d.25,,,1,,,,\n",
                    1 + h / 24, h % 24, 100 + h);
      csv += line;
    }
    w.write("wsc/20200102/ON_02GA003_daily_hydrometric.csv", csv);
  }
  RunResult run_from(const std::string& rel, const std::vector<std::string>& args) const {
    return testing::run_in(w.path(rel), args, day(2020, 2, 1));
  }
  // Every file under `rel` with its bytes (runReport.txt and products included).
  std::map<std::string, std::string> files(const std::string& rel) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(w.path(rel))) {
      if (e.is_regular_file()) {
        out[fs::relative(e.path(), w.path(rel)).generic_string()] =
            w.read_bytes(fs::relative(e.path(), w.dir()).generic_string());
      }
    }
    return out;
  }
  Watershed w;
};

// Dragged onto the program, typed with its folder, or relative to where the
// program was started: the run takes place in the configuration's folder.
TEST(ConfigFolder, ARunNamedWithItsFolderIsTheRunStartedThere) {
  Basin here;
  const RunResult in_place = here.run_from("basin/grand", {"2020_level.cfg"});
  ASSERT_EQ(in_place.status, 0) << in_place.errors;
  const auto want = here.files("basin/grand");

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
    Basin fresh;
    std::string arg = c.argument;
    if (arg.starts_with("<root>")) arg.replace(0, 6, fresh.w.dir().string());
    const RunResult r = fresh.run_from(c.start, {arg});
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.errors;
    EXPECT_EQ(r.console, in_place.console) << c.name;
    EXPECT_NE(r.errors.find("quellix: working in "), std::string::npos) << c.name;
    auto got = fresh.files("basin/grand");
    EXPECT_EQ(got.size(), want.size()) << c.name;
    for (const auto& [name, bytes] : want) {
      if (name.ends_with(".tb0") || name == "runReport.txt") {
        EXPECT_EQ(got[name], bytes) << c.name << ": " << name;
      }
    }
    // Nothing is written where the program was started.
    EXPECT_TRUE(fs::is_empty(fresh.w.path("elsewhere"))) << c.name;
    EXPECT_FALSE(fresh.w.exists("runReport.txt")) << c.name;
  }
}

TEST(ConfigFolder, CheckAndAMissingFolderWriteNothingWhereStarted) {
  Basin b;
  const std::string cfg = b.w.path("basin/grand").string() + "/2020_level.cfg";
  const RunResult check = b.run_from("elsewhere", {"--check", cfg});
  EXPECT_EQ(check.status, 0) << check.console;
  EXPECT_NE(check.console.find("1 of 1 station files found"), std::string::npos);

  const RunResult missing = b.run_from("elsewhere", {"no/such/folder/2020_level.cfg"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.console.find("cannot work in the configuration's folder no/such/folder/"),
            std::string::npos)
      << missing.console;
  EXPECT_TRUE(fs::is_empty(b.w.path("elsewhere")));
}

TEST(Explanations, AConfigurationNotFoundNamesTheFolderAndANameWithTxt) {
  Basin b;
  fs::rename(b.w.path("basin/grand/2020_level.cfg"), b.w.path("basin/grand/2020_level.cfg.txt"));
  const RunResult r = b.run_from("basin/grand", {"2020_level.cfg"});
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
  Basin plain;
  const RunResult want = plain.run_from("basin/grand", {"2020_level.cfg"});
  for (const bool little : {true, false}) {
    Basin b;
    b.w.write("basin/grand/2020_level.cfg", utf16(kConfig, little));
    b.w.write("basin/grand/level_station_list.xyz", utf16(kStations, little));
    const RunResult r = b.run_from("basin/grand", {"2020_level.cfg"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(b.w.read_bytes("basin/grand/level/20200103_lvl.tb0"),
              plain.w.read_bytes("basin/grand/level/20200103_lvl.tb0"));
  }
  // A character beyond one byte (U+2013, an en dash) cannot be read as such.
  Basin b;
  std::string list = utf16(kStations, true);
  list.insert(list.size() - 2, std::string("\x13\x20", 2));
  b.w.write("basin/grand/level_station_list.xyz", list);
  const RunResult r = b.run_from("basin/grand", {"2020_level.cfg"});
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
