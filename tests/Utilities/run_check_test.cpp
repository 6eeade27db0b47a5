// quellix --check: what a run would find and write, told without writing
// anything, and the same findings as the run's own warnings.
#include <gtest/gtest.h>

#include <functional>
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

// Status 0 means a run could still give products, even with findings to report; status 1 is for a
// missing products' folder, no station file in any download, or a station list that would stop the
// run. Each case changes a fresh watershed, then compares the report, the status and the files on
// disk.
TEST(RunCheck, TellsWhatARunWouldFindAndWritesNothing) {
  struct Case {
    const char* name;
    // Applied after the watershed is built and before the check runs, so a case states only what
    // differs from the usable one.
    std::function<void(const Watershed&)> setup;
    int status;
    std::vector<std::string> lines;  // lines the report must hold
  };
  const Case cases[] = {
      {"a usable watershed",
       [](const Watershed&) {},
       0,
       {"download 1: ..\\..\\wsc\\20200102\\ON_", "  2 of 2 station files found",
        "products: level\\ exists and can be written", "debug: debug\\ exists",
        "yearly record: no 2020_PCdly.cfg",
        "check: a run would find its station files and write its products"}},
      {"a station file missing",
       [](const Watershed& s) { s.remove_at_top("wsc/20200103/ON_02GA034_daily_hydrometric.csv"); },
       0,
       {"  1 of 2 station files found; missing: ON_02GA034_daily_hydrometric.csv"}},
      {"no level folder",
       [](const Watershed& s) { s.remove("level"); },
       1,
       {"products: level\\ not found",
        "check: the products' folder level\\ does not exist (create it)",
        "check: a run would not give usable products"}},
      {"no station file anywhere",
       [](const Watershed& s) {
         // Both download folders must go: with one left, the report would still find station files
         // and the status would be 0.
         s.remove_at_top("wsc/20200102");
         s.remove_at_top("wsc/20200103");
       },
       1,
       {"  folder ..\\..\\wsc\\20200102\\ not found",
        "check: no station file in any download: the products would hold no reading"}},
      {"today's folder by the date rule",
       [](const Watershed& s) {
         // The last entry, 20200101, lies in today's month, so the date rule turns it into today's
         // folder, 20200103. The report shows the folder a run would read, not the one written in
         // the configuration.
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200102\\ON_\n..\\..\\wsc\\20200101\\ON_\n"));
       },
       0,
       {"download 2: ..\\..\\wsc\\20200103\\ON_  (today's folder, by the date rule)"}},
      {"today's folder not made yet",
       [](const Watershed& s) {
         // The same moved entry, but its folder is then removed. The finding has to name 20200103,
         // which appears nowhere in the configuration, and the first download is enough to keep
         // the status at 0.
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200102\\ON_\n..\\..\\wsc\\20200101\\ON_\n"));
         s.remove_at_top("wsc/20200103");
       },
       0,
       {"  folder ..\\..\\wsc\\20200103\\ not found (today's download not made yet?)",
        "check: download 2: the folder ..\\..\\wsc\\20200103\\ does not exist (today's download "
        "not made yet?): a run reads nothing from it",
        "check: a run would find station files and write its products, with the findings above"}},
      {"a download without station files",
       [](const Watershed& s) {
         // The folder exists and holds files, but none begins with OM_, so the finding points to
         // the prefix or the station numbers instead of a missing folder.
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200102\\ON_\n..\\..\\wsc\\20200103\\OM_\n"));
       },
       0,
       {"check: download 2: no station file in ..\\..\\wsc\\20200103\\ (a wrong file prefix in "
        "the entry, or the station numbers?)",
        "check: a run would find station files and write its products, with the findings above"}},
      {"today's folder empty",
       [](const Watershed& s) {
         // Removed and made again, the folder exists but is empty. That is told apart from a
         // missing folder, and for today's folder the hint is a download not made or still
         // running.
         s.remove_at_top("wsc/20200103");
         s.mkdir_at_top("wsc/20200103");
       },
       0,
       {"  0 of 2 station files found; missing: ON_02GA003_daily_hydrometric.csv "
        "ON_02GA034_daily_hydrometric.csv",
        "check: download 2: the folder ..\\..\\wsc\\20200103\\ is empty (today's download not "
        "made, or still running?): a run reads nothing from it"}},
      {"an earlier folder empty",
       [](const Watershed& s) {
         // The same emptiness in an earlier folder gets another hint, since a download still
         // running cannot explain it.
         s.remove_at_top("wsc/20200102");
         s.mkdir_at_top("wsc/20200102");
       },
       0,
       {"check: download 1: the folder ..\\..\\wsc\\20200102\\ is empty (a download not made, "
        "or its files removed?): a run reads nothing from it"}},
      {"earlier folders gone, told once",
       [](const Watershed& s) {
         // Three missing folders share one finding that gives their count and the newest of them,
         // with its place in the list (download 3). The usual entries follow them, so the run
         // still has files to read.
         s.write("2020_level.cfg", config("..\\..\\wsc\\20191201\\ON_\n..\\..\\wsc\\20191215\\ON_\n"
                                          "..\\..\\wsc\\20191230\\ON_\n" +
                                          kEntries));
       },
       0,
       {"  folder ..\\..\\wsc\\20191215\\ not found",
        "check: 3 download folders do not exist, the newest ..\\..\\wsc\\20191230\\ (download "
        "3); check the entries: a run reads nothing from them"}},
      {"one earlier folder gone",
       [](const Watershed& s) {
         // A single missing folder is named with its own download number instead of a count.
         s.write("2020_level.cfg", config("..\\..\\wsc\\20191230\\ON_\n" + kEntries));
       },
       0,
       {"check: download 1: the folder ..\\..\\wsc\\20191230\\ does not exist; check the "
        "entry: a run reads nothing from it"}},
      {"entries newest first",
       [](const Watershed& s) {
         // The date rule works on the last entry, whatever the order. Here the last is 20200102,
         // which becomes 20200103, so both entries end up naming the same folder and 20200102 is
         // no longer read. The finding therefore tells of the move as well as the order.
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200103\\ON_\n..\\..\\wsc\\20200102\\ON_\n"));
       },
       0,
       {"check: 2020_level.cfg, lines 5 and 6: the download entries are not in date order "
        "(20200103, 20200102); write them oldest first; the date rule moved the last entry, line "
        "6, from 20200102 to today's folder, 20200103",
        "check: a run would find station files and write its products, with the findings above"}},
      {"products of an earlier run",
       [](const Watershed& s) {
         // The contents are not a real product; the report only has to say that each file can be
         // replaced. The snapshot compared below also proves that finding this out leaves the
         // files as they were.
         for (const char* p : {"20200103_lvl.tb0", "regl_lvl.tb0", "glb_lvl.tb0"}) {
           s.write(std::string("level/") + p, "earlier\n");
         }
       },
       0,
       {"products: level\\20200103_lvl.tb0 exists and can be replaced",
        "products: level\\regl_lvl.tb0 exists and can be replaced",
        "products: level\\glb_lvl.tb0 exists and can be replaced",
        "check: a run would find its station files and write its products"}},
      {"no debug folder",
       [](const Watershed& s) { s.remove("debug"); },
       0,
       {"debug: debug\\ not found (the run goes on; passed-over lines are not listed)"}},
      // The list's rule reads a long number as its first 7 characters, another
      // station's: named, and the verdict a run would give is not clean.
      {"a station number longer than 7 characters",
       [](const Watershed& s) {
         s.write("level_station_list.xyz", "-80.3 43.3 02GA003\n-80.4 43.5 02GA034XYZ\n");
       },
       0,
       {"check: level_station_list.xyz, line 2: station number 02GA034XYZ is longer than 7 "
        "characters: it is read as 02GA034, whose files fill its column; write the provider's "
        "7-character number",
        "check: a run would find station files and write its products, with the findings above"}},
      {"debug\\ a file",
       [](const Watershed& s) {
         // The folder has to go first, because a file cannot take the name of a folder that is
         // still there.
         s.remove("debug");
         s.write("debug", "a file saved as debug\n");
       },
       0,
       {"debug: debug\\ is a file, not a folder: the debug files and debug\\run_summary.txt are "
        "not written; move that file away and create the folder debug\\"}},
      {"a station list that stops a run",
       [](const Watershed& s) { s.write("level_station_list.xyz", "x y id\n"); },
       1,
       {"check: a run would stop: in Quellix at 241"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    c.setup(s);
    // Taken after the setup, so the comparison at the end sees only what the check itself changed.
    const auto before = s.snapshot();
    const auto r = s.run({"--check", "2020_level.cfg"});
    EXPECT_EQ(r.status, c.status) << r.console;
    for (const auto& line : c.lines) EXPECT_TRUE(r.has_line(line)) << line << "\n" << r.console;
    // A note is told once: never two lines for one cause.
    EXPECT_EQ(r.console.find("does not exist;", r.console.find("does not exist;") + 1),
              std::string::npos)
        << r.console;
    // Nothing at all is written: no run log, no temp.txt, no debug file, no product.
    EXPECT_EQ(s.snapshot(), before);
  }
}

// --check tells the same hidden hours as the run, before it.
TEST(RunCheck, NamesTheHoursAHeadingOnlyFileHides) {
  // The last entry, 20200102, is moved to today's folder, 20200103, where 02GA034's file is then
  // replaced by a heading without readings. The report must give the span of the earlier readings
  // that this file hides.
  Watershed s(testing::presets::two_downloads());
  s.write("2020_level.cfg", config("..\\..\\wsc\\20200101\\ON_\n..\\..\\wsc\\20200102\\ON_\n"));
  s.csv("20200103", "02GA034", kHeading);
  const auto r = s.run({"--check", "2020_level.cfg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("02GA034 (today's file holds no reading: its readings from "
                           "2020-01-01 00:05 to 2020-01-02 23:05)"),
            std::string::npos)
      << r.console;
  // Hidden hours are a finding, not a failure: the status stays 0, but the closing line must point
  // to the findings above.
  EXPECT_EQ(r.tail(1).front(),
            "check: a run would find station files and write its products, with the findings "
            "above");
}

}  // namespace
}  // namespace quellix
