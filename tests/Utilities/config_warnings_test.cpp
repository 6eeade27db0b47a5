// The warnings about what the configuration and the station list hold, as a
// run tells them: each named with its line and the fix.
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
// Two table-driven tests run the program inside a throwaway Watershed and compare what it prints
// with expected text. In the first, a case's setup overwrites or removes files of the
// two_downloads preset, then one run must end with status 0 and give the listed warnings. The
// second swaps the station list, runs with --strict and again with --check, and reads the
// product's column names. Each case gets a fresh Watershed, so its changes cannot reach the next
// one, and setup has to come before the run.
const std::string& kHeading = testing::kProviderHeading;

// What the configuration and the station list say that a run would read
// otherwise than the forecaster meant, each named with its line and the fix.
TEST(ConfigWarnings, EachNamesItsLineAndTheFix) {
  // The cases are brace-initialized by position, so reordering these fields means reordering every
  // row of the table.
  struct Case {
    const char* name;
    // Type-erased because the rows mix the closures made by cfg with lambdas that capture
    // different things. It takes a const Watershed, so setup works through its const members.
    std::function<void(const Watershed&)> setup;
    // Matched as fragments, so a row may stop before the end of a long message. An empty list
    // asserts nothing by itself; such rows rest on count alone.
    std::vector<std::string> warnings;  // each part of one warning line
    // With 0 or more the total must match exactly, which also catches a warning that no fragment
    // names. Signed so that -1 can mark the rows where other warnings may appear.
    int count;                          // how many warnings in all (-1: not checked)
  };
  // The text is captured by value: the returned closure is called in the loop below, long after
  // the temporary string passed here is gone.
  const auto cfg = [](const std::string& text) {
    return [text](const Watershed& s) { s.write("2020_level.cfg", text); };
  };
  const std::string output = ":outputFile          level\\20200103_lvl.tb0\n";
  const std::string utm = ":Projection UTM\n:Ellipsoid NAD83\n";
  const auto moved_02 = [](const std::string& lost) {
    return "..\\..\\wsc\\20200102\\: 1 station file(s) that the run does not read: the date "
           "rule moved the configuration's last entry (line 6) to today's folder "
           "..\\..\\wsc\\20200103\\; the hours not read, in the provider's time: 02GA034 (" +
           lost +
           "); add today's entry as a new last line (wscfetch --add-entry does it) so that both "
           "are read";
  };
  // The last entry is a day older than today's 20200103, so the date rule moves it and the folder
  // 20200102 goes unread. The first entry stays where it is written.
  const std::string moved_entries = "..\\..\\wsc\\20200101\\ON_\n..\\..\\wsc\\20200102\\ON_\n";
  const Case cases[] = {
      {"entries newest first",
       cfg(config("..\\..\\wsc\\20200103\\ON_\n..\\..\\wsc\\20200102\\ON_\n")),
       {"2020_level.cfg, lines 5 and 6: the download entries are not in date order (20200103, "
        "20200102); write them oldest first; the date rule moved the last entry, line 6, from "
        "20200102 to today's folder, 20200103",
        "2020_level.cfg, lines 5 and 6 read the same download, ..\\..\\wsc\\20200103\\ON_ (line "
        "6 "
        "by the date rule, written ..\\..\\wsc\\20200102\\ON_), so its files are read twice"},
       2},
      {"one download written twice",
       cfg(config("..\\..\\wsc\\20200102\\ON_\n..\\..\\wsc\\20200102\\ON_\n"
                  "..\\..\\wsc\\20200103\\ON_\n")),
       {"2020_level.cfg, lines 5 and 6 read the same download, ..\\..\\wsc\\20200102\\ON_, so "
        "its files are read twice"},
       1},
      // Only a station whose file today lacks readings of its file in the
      // moved entry's own folder loses them: today's file of the provider
      // holds the days before it.
      {"the last entry moved while its own folder holds a file today's lacks",
       [&](const Watershed& s) {
         // cfg returns a closure, so it is called at once with s here, because this setup has a
         // second change to make.
         cfg(config(moved_entries))(s);
         // Only 02GA034 loses its file of today; 02GA003 keeps its own, so the message counts 1
         // station file and names one station.
         s.remove_at_top("wsc/20200103/ON_02GA034_daily_hydrometric.csv");
       },
       {moved_02("no file today: its readings from 2020-01-01 00:05 to 2020-01-02 23:05")},
       -1},
      {"the last entry moved, the entry before it giving the first hours",
       [&](const Watershed& s) {
         cfg(config(moved_entries))(s);
         // Twenty hourly readings from 00:05 end at 19:05 on 1 January. The first entry is still
         // read, so those hours are not lost and the message starts after 19:05 rather than at
         // 00:05.
         s.csv("20200101", "02GA034", hourly("02GA034", 20));
         s.remove_at_top("wsc/20200103/ON_02GA034_daily_hydrometric.csv");
       },
       {moved_02("no file today: its readings after 2020-01-01 19:05, up to 2020-01-02 23:05")},
       -1},
      {"the last entry moved while today's file holds only its heading",
       [&](const Watershed& s) {
         cfg(config(moved_entries))(s);
         // The file exists but gives no reading, which must be worded differently from a missing
         // file although the same hours are lost.
         s.csv("20200103", "02GA034", kHeading);
       },
       {moved_02("today's file holds no reading: its readings from 2020-01-01 00:05 to 2020-01-02 "
                 "23:05")},
       -1},
      {"the last entry moved while today's file ends before its own folder's",
       [&](const Watershed& s) {
         cfg(config(moved_entries))(s);
         // Thirty readings from 1 January 00:05 are 24 on that day and 6 on the next, so the file
         // ends at 2 January 05:05. The 18 hours from 06:05 to 23:05 are lost.
         s.csv("20200103", "02GA034", hourly("02GA034", 30));
       },
       {moved_02("today's file ends at 2020-01-02 05:05: its readings after 2020-01-02 05:05, up "
                 "to 2020-01-02 23:05")},
       -1},
      {"the last entry moved, today's folder holding every station",
       cfg(config("..\\..\\wsc\\20200101\\ON_\n..\\..\\wsc\\20200102\\ON_\n")),
       {},
       1},  // the first entry's folder, which does not exist
      {"a station listed twice",
       [](const Watershed& s) {
         s.write("level_station_list.xyz",
                 "-80.3 43.3 02GA003\n-80.4 43.5 02GA034\n-80.3 43.3 02GA003\n");
       },
       {"station 02GA003 is listed 2 times in level_station_list.xyz, lines 1 and 3: the "
        "products get a column for each, with the same readings"},
       1},
      {"a station listed twice, once in small letters",
       [](const Watershed& s) {
         s.write("level_station_list.xyz",
                 "-80.3 43.3 02GA003\n-80.4 43.5 02GA034\n-80.3 43.3 02ga003\n");
       },
       {"station 02GA003 is listed 2 times in level_station_list.xyz, lines 1 and 3"},
       -1},
      // Named in capitals, as the provider writes it, whichever came first.
      {"a station listed twice, first in small letters",
       [](const Watershed& s) {
         s.write("level_station_list.xyz",
                 "-80.3 43.3 02ga003\n-80.4 43.5 02GA034\n-80.3 43.3 02Ga003\n");
       },
       {"station 02GA003 is listed 2 times in level_station_list.xyz, lines 1 and 3"},
       -1},
      // The list's rule keeps a number's first 7 characters: a longer number
      // gets the column of the station those name.
      {"a station number of 11 characters",
       [](const Watershed& s) {
         s.write("level_station_list.xyz", "-80.3 43.3 02GA003\n-80.4 43.5 02GA034XYZ\n");
       },
       {"level_station_list.xyz, line 2: station number 02GA034XYZ is longer than 7 characters: "
        "it is read as 02GA034, whose files fill its column; write the provider's 7-character "
        "number"},
       1},
      {"an 8-character number, another listed station's",
       [](const Watershed& s) {
         s.write("level_station_list.xyz", "-80.3 43.3 02GA003\n-80.4 43.5 02GA0039\n");
       },
       {"level_station_list.xyz, line 2: station number 02GA0039 is longer than 7 characters: it "
        "is read as 02GA003, whose files fill its column",
        "station 02GA003 is listed 2 times in level_station_list.xyz, lines 1 and 2"},
       2},
      {"a quoted number padded with blanks",
       [](const Watershed& s) {
         // The quotes hold 11 characters, but the four trailing blanks do not count towards the
         // length, so no warning about a long number may appear.
         s.write("level_station_list.xyz", "-80.3 43.3 '02GA003    '\n-80.4 43.5 02GA034\n");
       },
       {},
       0},
      {"an entry holding a slash",
       cfg(config("..\\..\\wsc\\20200102\\ON_\n..\\..\\wsc/20200103\\ON_\n")),
       {"2020_level.cfg, line 6: the entry was cut at a slash: \"..\\..\\wsc\" is read and its "
        "download is lost; a slash ends the items of a configuration line, so write the folders "
        "with backslashes: ..\\..\\wsc\\20200103\\ON_"},
       -1},
      {"a comment among the entries",
       cfg(config("# downloads kept\n" + kEntries)),
       {"2020_level.cfg, line 5: \"# downloads kept\" is passed over: the download entries are "
        "the lines that begin with ..\\..\\"},
       1},
      {"an entry cut at a blank",
       cfg(config("..\\..\\wsc\\20200102\\ON_\n..\\..\\my wsc\\20200103\\ON_\n")),
       {"2020_level.cfg, line 6: the entry was cut at a blank: \"..\\..\\my\" is read and the "
        "rest "
        "of the line passed over; a folder name that holds a blank must be quoted: "
        "\"..\\..\\my wsc\\20200103\\ON_\""},
       -1},
      {"the time step and the zone swapped",
       cfg(utm + ":deltaT 1\n:Zone 17\n" + output + kEntries),
       {"2020_level.cfg, line 3: the zone is read from a line labelled \":deltaT\", the time "
        "step's label (read: \"1\"); the header lines are out of order or one is missing or too "
        "many",
        "2020_level.cfg, line 4: the time step is read from a line labelled \":Zone\", the "
        "zone's "
        "label (read: \"17\")",
        "2020_level.cfg, line 3: zone 1 is read, but the products say :Zone 17"},
       3},
      {"labels in capitals",
       cfg(utm + ":DELTAT 1\n:ZONE 17\n" + output + kEntries),
       {"line 3: the zone is read from a line labelled \":DELTAT\"",
        "line 4: the time step is read from a line labelled \":ZONE\""},
       3},
      {"the projection line left out",
       cfg(":Ellipsoid WGS84\n:deltaT 1\n" + output + kEntries),
       {"2020_level.cfg, line 1: the projection is read from a line labelled \":Ellipsoid\", the "
        "ellipsoid's label (read: \"WGS84\")"},
       1},
      {"a zone other than the products'",
       cfg(utm + ":Zone 18\n:deltaT 1\n" + output + kEntries),
       {"2020_level.cfg, line 3: zone 18 is read, but the products say :Zone 17, the toolset's "
        "zone for its UTM products"},
       1},
      {"latitude and longitude swapped",
       [](const Watershed& s) {
         // The first station's x of 43.3 lies outside -141 to -52 and its y of -80.3 outside 41 to
         // 84. The second station is in the right order, so the count stays at 1.
         s.write("level_station_list.xyz", "43.3 -80.3 02GA003\n-80.4 43.5 02GA034\n");
       },
       {"station 02GA003: x 43.3, y -80.3 in level_station_list.xyz: swapped x and y? (the "
        "provider's stations lie at x -141 to -52 and y 41 to 84"},
       1},
      // What is written as Quellix expects gives no warning.
      {"a UTM header in order, zone 17",
       cfg(utm + ":Zone 17\n:deltaT 1\n" + output + kEntries),
       {},
       0},
      {"a quoted entry that holds a blank",
       [](const Watershed& s) {
         // Quoting keeps the blank in the folder name. The last entry is already today's,
         // 20200103, so the date rule has nothing to move.
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200102\\ON_\n'..\\..\\my wsc\\20200103\\ON_'\n"));
         // Both listed stations need a file in the new folder, since a warning about missing files
         // would break the expected count of 0.
         for (const char* station : {"02GA003", "02GA034"}) {
           s.write("../../my wsc/20200103/ON_" + std::string(station) + "_daily_hydrometric.csv",
                   hourly(station));
         }
       },
       {},
       0},
      {"swapped-looking coordinates in another projection",
       [output](const Watershed& s) {
         // This header goes from the ellipsoid straight to the time step: without UTM no zone line
         // is expected, and its absence must not be reported.
         s.write("2020_level.cfg",
                 ":Projection Lambert\n:Ellipsoid GRS80\n:deltaT 1\n" + output + kEntries);
         // The same coordinates as in the swapped case above, which must stay silent here because
         // the ranges are degrees and this projection's x and y are not.
         s.write("level_station_list.xyz", "43.3 -80.3 02GA003\n-80.4 43.5 02GA034\n");
       },
       {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    c.setup(s);
    const auto r = s.run({"2020_level.cfg"});
    // Warnings alone do not change the exit status when --strict is not given.
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    for (const auto& w : c.warnings) EXPECT_TRUE(r.warns(w)) << w << "\n" << r.errors;
    if (c.count >= 0) {
      // The cast is sound because the test above has already excluded -1, which would turn into a
      // huge unsigned number.
      EXPECT_EQ(r.warnings().size(), static_cast<std::size_t>(c.count)) << r.errors;
    }
  }
}

// A long station number fills its column from another station's files: the
// verdict is not clean, and --strict ends with 4; the numbers as written are not.
TEST(ConfigWarnings, ALongStationNumberIsNotClean) {
  struct Case {
    const char* name;
    std::string list;
    int strict_status;
    std::string verdict;
    // Both names in one string, so the order is checked too: the columns must follow the order of
    // the list.
    std::string columns;  // the product's column names
  };
  const Case cases[] = {
      {"an 11-character number", "-80.3 43.3 02GA003\n-80.4 43.5 02GA034XYZ\n", 4,
       "verdict: needs a look: ", ":ColumnName      02GA003     02GA034"},
      {"an 8-character number", "-80.3 43.3 02GA0341\n-80.4 43.5 02GA003\n", 4,
       "verdict: needs a look: ", ":ColumnName      02GA034     02GA003"},
      {"7-character numbers", "-80.3 43.3 02GA003\n-80.4 43.5 02GA034\n", 0,
       "verdict: clean: ", ":ColumnName      02GA003     02GA034"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    s.write("level_station_list.xyz", c.list);
    const auto r = s.run({"--strict", "2020_level.cfg"});
    EXPECT_EQ(r.status, c.strict_status) << r.errors;
    EXPECT_NE(r.errors.find(c.verdict), std::string::npos) << r.errors;
    // --check gives the verdict a run would give.
    const auto check = s.run({"--check", "2020_level.cfg"});
    // The same verdict text is looked for in another place: --check prints it to the console,
    // while the run above gave it among the errors.
    EXPECT_NE(check.console.find(c.verdict), std::string::npos) << check.console;
    // The column keeps the list's rule: named by the first 7 characters,
    // whose files fill it.
    const std::string product = s.read("level/20200103_lvl.tb0");
    // A failure message shows the first 2000 characters at most, enough for the header without the
    // hourly rows flooding the log.
    EXPECT_NE(product.find(c.columns), std::string::npos) << product.substr(0, 2000);
  }
}

}  // namespace
}  // namespace quellix
