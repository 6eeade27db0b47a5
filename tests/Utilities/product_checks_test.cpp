// What a run tells of its products apart from writing them: a folder that
// cannot take them, warned before the intake, and the products a run
// without readings keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::config;
using testing::day;
using testing::hourly;
using testing::kEntries;
using testing::Watershed;
const std::string& kHeading = testing::kProviderHeading;

TEST(ProductChecks, AMissingLevelFolderIsWarnedBeforeTheIntake) {
  Watershed s(testing::presets::two_downloads());
  s.remove("level");
  const auto r = s.run({"2020_level.cfg"});
  EXPECT_TRUE(r.warns("level\\: the products' folder does not exist")) << r.errors;
  // The warning comes before the intake, the explanation with the stop.
  EXPECT_LT(r.errors.find("warning: level\\"), r.errors.find("cannot be written"));
}

// A run whose rows hold no reading (here a configuration named for the next
// year) keeps a product that holds readings, and writes the others as before.
TEST(ProductChecks, ARunWithoutReadingKeepsTheProductsThatHoldReadings) {
  const std::string header = "########\n:FileType tb0  ASCII  EnSim 1.0\n:EndHeader\n";
  const std::string with_reading = header + "  -999.000    262.100\n";
  const std::string without = header + "  -999.000   -999.000\n  -999.000   -999.000\n";
  struct Case {
    const char* name;
    std::map<std::string, std::string> earlier;  // product -> its earlier bytes
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"no earlier product", {}, {}},
      {"a dated product with a reading",
       {{"20200103_lvl.tb0", with_reading}},
       {"20200103_lvl.tb0"}},
      {"a dated product of no-data rows", {{"20200103_lvl.tb0", without}}, {}},
      {"a file that is not a tb0", {{"20200103_lvl.tb0", "262.1\n"}}, {}},
      {"a reading only in the header",
       {{"20200103_lvl.tb0", "########\n:UnitConversion 1.0\n:endHeader\n  -999.000\n"}},
       {}},
      {"every product with a reading",
       {{"20200103_lvl.tb0", with_reading},
        {"regl_lvl.tb0", with_reading},
        {"glb_lvl.tb0", with_reading}},
       {"20200103_lvl.tb0", "regl_lvl.tb0", "glb_lvl.tb0"}},
  };
  std::string console;  // the same standard output whatever was kept
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    s.write("2021_level.cfg", s.read("2020_level.cfg"));
    for (const auto& [name, bytes] : c.earlier) s.write("level/" + name, bytes);
    const auto r = s.run({"2021_level.cfg"}, day(2021, 1, 3));
    EXPECT_EQ(r.status, 3) << r.errors;
    if (console.empty()) console = r.console;
    EXPECT_EQ(r.console, console);
    for (const char* name : {"20200103_lvl.tb0", "regl_lvl.tb0", "glb_lvl.tb0"}) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
      const std::string warning =
          std::string("level\\") + name + " kept: this run's rows hold no reading";
      EXPECT_EQ(r.warns(warning), kept) << name << "\n" << r.errors;
      const std::string now = s.read(std::string("level/") + name);
      if (kept) {
        EXPECT_EQ(now, c.earlier.at(name)) << name;
      } else {
        EXPECT_EQ(now.rfind("########################################\n:FileType", 0), 0u) << name;
      }
    }
    // The kept products are named before the last warning, which gives the status.
    EXPECT_NE(r.warnings().back().find("exit status 3"), std::string::npos) << r.errors;
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(s.dir("level"))) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);  // no temporary file left
  }
  // A run with readings replaces a product that holds some, as always.
  Watershed s(testing::presets::two_downloads());
  s.write("level/20200103_lvl.tb0", with_reading);
  const auto r = s.run({"2020_level.cfg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.warnings().empty()) << r.errors;
  EXPECT_NE(s.read("level/20200103_lvl.tb0"), with_reading);
}

}  // namespace
}  // namespace quellix
