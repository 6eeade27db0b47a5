// What a run tells beyond Quellix's console: the run summary and warnings
// on standard error, exit status 3, --quiet and unknown options, in the
// watershed of presets::two_downloads() (watershed.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "common/platform.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/common/scoped_variable.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::RunResult;
using testing::Watershed;

using testing::config;
using testing::hourly;
using testing::kEntries;
const std::string& kHeading = testing::kProviderHeading;

// The files end with a reading of 23:05 on 2 January, hour 47, yet the product's last row, dated
// 23:00, holds hour 44. Hours 45 to 47 count for the latest reading but have no row in this
// product, so a good run still says 45 of 48.
TEST(RunSummary, OneLinePerStationAndNoWarningForAGoodRun) {
  Watershed s(testing::presets::two_downloads());
  const auto r = s.run({"2020_level.cfg"});
  ASSERT_EQ(r.status, 0) << r.console << r.errors;
  EXPECT_EQ(r.tail(1), std::vector<std::string>{"Normal ending"});
  // 48 rows: rows 4 to 48 hold hours 0 to 44 (4 hours later in UTC); rows 1
  // to 3 would hold 31 December 2019 from 21:00, which no download holds.
  EXPECT_NE(r.errors.find("  02GA003  2 of 2 files, 45 of 48 hours with data, latest reading "
                          "2020-01-02 23:05\n"),
            std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find("  02GA034  2 of 2 files, 45 of 48 hours with data"), std::string::npos);
  EXPECT_TRUE(r.warnings().empty()) << r.errors;
}

// Each case spoils a fresh copy of the preset, runs it once and looks for part of a warning. Where
// the remaining files still give readings of the configuration's year the status stays 0; a year
// without a single reading gives 3. The last console line is the same in both.
TEST(RunSummary, WarningsNameTheFileAndTheLikelyFix) {
  struct Case {
    const char* name;
    std::function<void(const Watershed&)> setup;
    std::string warning;  // part of one warning line
    int status;
    bool strict = false;  // run with --strict
  };
  // A warning writes a path as the configuration's entry does, with backslashes on Linux too: the
  // entry's text up to ON_, then the station number and the fixed ending of the file name.
  const std::string f003 = "..\\..\\wsc\\20200103\\ON_02GA003_daily_hydrometric.csv";
  const Case cases[] = {
      {"a download folder that does not exist",
       [](const Watershed& s) { s.remove_at_top("wsc/20200102"); },
       "..\\..\\wsc\\20200102\\: download folder not found (entry 1 of 2020_level.cfg)", 0},
      {"earlier download folders that do not exist, told once",
       [](const Watershed& s) {
         // Four missing entries but three missing folders: 20191201 is written twice and counts
         // once. The newest is picked by its date, not by its place, so entry 3 is named although
         // entry 4 is missing too.
         s.write("2020_level.cfg", config("..\\..\\wsc\\20191201\\ON_\n"
                                          "..\\..\\wsc\\20191215\\ON_\n..\\..\\wsc\\20191230\\ON_\n"
                                          "..\\..\\wsc\\20191201\\ON_\n" +
                                          kEntries));
       },
       "earlier downloads: 3 download folders not found, the newest ..\\..\\wsc\\20191230\\ "
       "(entry 3 of 2020_level.cfg); check their names",
       0},
      {"the last entry moved to today's folder, not there yet",
       [](const Watershed& s) {
         // On 3 January the date rule turns the last entry, 20200101, into 20200103. That folder
         // is removed below, so the warning names a folder that the configuration does not contain
         // and has to say where it came from.
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200102\\ON_\n..\\..\\wsc\\20200101\\ON_\n"));
         s.remove_at_top("wsc/20200103");
       },
       "..\\..\\wsc\\20200103\\: download folder not found: the date rule moved the "
       "configuration's last entry to today's folder (today's download not made yet?)",
       0},
      {"debug\\ a file",
       [](const Watershed& s) {
         // The folder has to go before a file can take its name. The run still ends with 0, since
         // the debug files are extras and not its products.
         s.remove("debug");
         s.write("debug", "a file saved as debug\n");
       },
       "debug\\ is a file, not a folder: the debug files and debug\\run_summary.txt are not "
       "written; move that file away and create the folder debug\\",
       0},
      {"a mistyped station number",
       [](const Watershed& s) {
         // 02GA043 is 02GA034 with two digits exchanged. The entries are sound and the other
         // station is found, so the number is what the warning asks the user to check.
         s.write("level_station_list.xyz", "-80.3 43.3 02GA003\n-80.4 43.5 02GA043\n");
       },
       "station 02GA043: no file in any download; looked for "
       "..\\..\\wsc\\20200103\\ON_02GA043_daily_hydrometric.csv (check the station number",
       0},
      {"a station missing from an earlier download",
       [](const Watershed& s) { s.remove_at_top("wsc/20200102/ON_02GA034_daily_hydrometric.csv"); },
       "earlier downloads: 1 station file(s) not found, the newest "
       "..\\..\\wsc\\20200102\\ON_02GA034_daily_hydrometric.csv",
       0},
      {"a station missing from the latest download",
       [](const Watershed& s) { s.remove_at_top("wsc/20200103/ON_02GA034_daily_hydrometric.csv"); },
       "station 02GA034: no file in the latest download; looked for "
       "..\\..\\wsc\\20200103\\ON_02GA034_daily_hydrometric.csv",
       0},
      {"an empty file", [](const Watershed& s) { s.csv("20200103", "02GA003", ""); },
       f003 + ": the file is empty", 0},
      {"a file with only its heading",
       [](const Watershed& s) { s.csv("20200103", "02GA003", kHeading); },
       f003 + ": only its heading, no reading", 0},
      {"an HTML page saved as the file",
       [](const Watershed& s) {
         s.csv("20200103", "02GA003", "<!DOCTYPE html>\n<html><body>Not Found</body></html>\n");
       },
       f003 + ": its first line is not the provider's heading (an HTML page", 0},
      {"lines passed over, listed",
       [](const Watershed& s) { s.csv("20200103", "02GA003", hourly("02GA003") + "garbage\n"); },
       "1 line(s) passed over in 1 file(s): listed in debug\\wsc_problems reading.txt", 0},
      {"lines passed over, no debug folder",
       [](const Watershed& s) {
         // The same bad line as in the case before. It is still counted without the debug folder;
         // only the place where it would be listed is gone, and the warning says so.
         s.remove("debug");
         s.csv("20200103", "02GA003", hourly("02GA003") + "garbage\n");
       },
       "1 line(s) passed over in 1 file(s): not listed, there is no debug folder", 0},
      {"a configuration named for the wrong year",
       [](const Watershed& s) { s.write("2021_level.cfg", s.read("2020_level.cfg")); },
       "station 02GA003: its files hold no reading of 2021 (wrong year in the configuration's "
       "name 2021_level.cfg?)",
       3},
      {"no reading at all",
       [](const Watershed& s) { s.write("2021_level.cfg", s.read("2020_level.cfg")); },
       "rows hold no reading of any station: exit status 3", 3},
      // A run without readings is not a verdict's matter: --strict keeps its 3.
      {"no reading at all, with --strict",
       [](const Watershed& s) { s.write("2021_level.cfg", s.read("2020_level.cfg")); },
       "rows hold no reading of any station: exit status 3", 3, true},
      {"another station's file under this station's name",
       [](const Watershed& s) { s.csv("20200103", "02GA003", hourly("02GA034")); },
       f003 + " holds 02GA034's readings: a misnamed file?", 0},
      {"a download cut mid-line",
       [](const Watershed& s) {
         // The added line has no line end and three of the ten columns. Its level 28 may be the
         // start of a longer number, so the line is passed over rather than read as a level.
         s.csv("20200103", "02GA003", hourly("02GA003") + "02GA003,2020-01-03T01:00:00-05:00,28");
       },
       f003 + ": the file ends mid-line: a cut download? Its last line, without line end and short "
              "of the provider's ten columns, is passed over",
       0},
      {"an entry with a mistyped province prefix",
       [](const Watershed& s) {
         // Only the first entry is mistyped. The second still supplies both stations, which is why
         // the status is 0 and the mistake would go unseen without the warning.
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200102\\OM_\n..\\..\\wsc\\20200103\\ON_\n"));
       },
       "..\\..\\wsc\\20200102\\: holds ON_ files; the entry asks for OM_ (entry 1 of "
       "2020_level.cfg)",
       0},
      {"a folder holding the files of two other prefixes",
       [](const Watershed& s) {
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200102\\OM_\n..\\..\\wsc\\20200103\\ON_\n"));
         // The file is added beside the ON_ files of the preset, so the folder now holds two
         // prefixes and neither is the OM_ asked for; the warning has to name both.
         s.file("wsc/20200102/QC_02GA003_daily_hydrometric.csv", hourly("02GA003"));
       },
       "..\\..\\wsc\\20200102\\: holds ON_ and QC_ files; the entry asks for OM_", 0},
      {"a station number in small letters",
       [](const Watershed& s) {
         // Whether 02ga034 finds its file depends on the file system, so the case rests on the
         // warning and on a status that 02GA003's readings keep at 0 either way.
         s.write("level_station_list.xyz", "-80.3 43.3 02GA003\n-80.4 43.5 02ga034\n");
       },
       "station 02ga034 in level_station_list.xyz has small letters: the provider writes 02GA034 "
       "(its file names and addresses use capitals; Windows finds either, Linux only the exact "
       "name)",
       0},
      {"a gauge that stopped reporting",
       [](const Watershed& s) {
         // Both downloads are cut to the first 10 readings, 00:05 to 09:05 on 1 January. Were only
         // one cut, the other would supply newer readings and the gauge would not look silent.
         for (const char* folder : {"20200102", "20200103"}) {
           s.csv(folder, "02GA034", hourly("02GA034", 10));
         }
       },
       "station 02GA034: gauge not reporting? its latest reading, 2020-01-01 09:05, is more than "
       "24 hours before the run's clock",
       0},
      {"readings dated after the run's clock",
       [](const Watershed& s) {
         // 12:05 at -05:00 is 17:05 UTC, more than six hours after the run's clock of 10:30 UTC.
         // The line is otherwise well formed, with all ten columns, so it does fill an hour.
         s.csv("20200103", "02GA003",
               hourly("02GA003") + "02GA003,2020-01-03T12:05:00-05:00,1.5,,,1,,,,\n");
       },
       "station 02GA003: 1 hour(s) filled by readings dated after the run's clock, the latest "
       "2020-01-03 12:05 (a wrong clock at the gauge, or a wrong file?)",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    c.setup(s);
    // The cases that expect 3 are the ones that write 2021_level.cfg. They also need a clock in
    // 2021, so that the rows belong to a year of which the files, all of 2020, hold nothing.
    const bool next_year = c.status == 3;
    std::vector<std::string> args;
    // Options go before the configuration's name; what follows the name is not taken as an option.
    if (c.strict) args.push_back("--strict");
    args.push_back(next_year ? "2021_level.cfg" : "2020_level.cfg");
    const auto r = s.run(args, next_year ? day(2021, 1, 3) : day(2020, 1, 3));
    EXPECT_EQ(r.status, c.status) << r.console << r.errors;
    EXPECT_EQ(r.tail(1), std::vector<std::string>{"Normal ending"});
    EXPECT_TRUE(r.warns(c.warning)) << r.errors;
    // A folder is named in one warning at most.
    EXPECT_FALSE(r.warns("20191201\\: download folder not found")) << r.errors;
  }
}

// `text` as Notepad saves it as "Unicode": UTF-16, little-endian, with its mark.
std::string as_utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  // Each byte becomes a two-byte unit with its low byte first, so "02" gives 30 00 32 00. This is
  // right for ASCII text, which is what the station files here hold.
  for (const char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// A station file re-saved by an editor (UTF-16, CR-only line ends) is read as
// the provider's file and named; one that cannot be taken as text is named
// for what it is.
TEST(RunSummary, AFileReSavedByAnEditorIsReadAndNamed) {
  struct Case {
    const char* name;
    std::string bytes;    // 02GA034's file of 3 January
    std::string warning;  // "" for none
    bool read;            // the product as from the provider's file
  };
  const std::string file = hourly("02GA034");
  // CR takes the place of LF one for one, so the text has no LF left and a reader that splits at
  // LF alone would see the whole file as its heading line.
  std::string cr_only = file;
  std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
  std::string crlf;
  for (const char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string name = "..\\..\\wsc\\20200103\\ON_02GA034_daily_hydrometric.csv";
  // The last case adds the unit 0x263A, stored as 3A 26, and a line feed, stored as 0A 00. The
  // length 4 is given because a literal without it would end before the final NUL.
  const Case cases[] = {
      {"the provider's file", file, "", true},
      {"CRLF line ends", crlf, "", true},
      {"UTF-16", as_utf16(file),
       name + ": saved as UTF-16 (\"Unicode\"), not as the provider's one-byte text; read all "
              "the same (download it again, or save it as UTF-8)",
       true},
      {"UTF-16 with CRLF line ends", as_utf16(crlf),
       name + ": saved as UTF-16 (\"Unicode\"), not as the provider's one-byte text; read all "
              "the same",
       true},
      {"CR-only line ends", cr_only,
       name + ": its lines end with CR alone (old Mac line ends), not as the provider ends them; "
              "read all the same (a file passed through an old editor or tool?)",
       true},
      {"UTF-16 beyond one-byte text", as_utf16(file) + std::string("\x3A\x26\n\0", 4),
       name + ": saved as UTF-16 (\"Unicode\") with characters beyond one-byte text; its lines "
              "are passed over (download it again, or save it as UTF-8)",
       false},
  };
  Watershed plain(testing::presets::two_downloads());
  // The earlier download is cut to 10 hours here and in every case below. Hours from 10 on can
  // then come only from the file of 3 January; with a full earlier file the product would be the
  // same whether the re-saved file was read or not.
  plain.csv("20200102", "02GA034", hourly("02GA034", 10));
  ASSERT_EQ(plain.run({"2020_level.cfg"}).status, 0);
  const std::string product = plain.read("level/20200103_lvl.tb0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    s.csv("20200102", "02GA034", hourly("02GA034", 10));
    s.csv("20200103", "02GA034", c.bytes);
    const auto r = s.run({"2020_level.cfg"});
    EXPECT_EQ(r.status, 0) << r.errors;
    if (c.warning.empty()) {
      EXPECT_EQ(r.errors.find("warning: "), std::string::npos) << r.errors;
    } else {
      EXPECT_TRUE(r.warns(c.warning)) << r.errors;
    }
    // Equality is compared with `read`, so the check works both ways: a file that is read must
    // give the provider's product byte for byte, and one that is passed over must give a different
    // one.
    EXPECT_EQ(s.read("level/20200103_lvl.tb0") == product, c.read);
  }
}

// A clock `minutes_behind_utc` behind Universal Time (300 in Ontario in winter).
LocalTime clock_at(int y, int m, int d, int hh, int mm, int minutes_behind_utc) {
  LocalTime t = day(y, m, d, hh, mm);
  // day() gives a clock in Universal Time. The offset counts minutes ahead of it, hence the minus:
  // clock_at(2020, 1, 3, 5, 30, 300) is 05:30 at -05:00, the instant 10:30 UTC.
  t.utc_offset_minutes = -minutes_behind_utc;
  return t;
}

// The "gauge not reporting?" warnings and the one line that replaces them.
std::vector<std::string> not_reporting(const RunResult& r) {
  std::vector<std::string> out;
  for (const auto& w : r.warnings()) {
    // The single line for all stations, "every station's gauge not reporting?", holds this text
    // too, so one search finds both forms. A test can then compare the whole list and notice a
    // line too many.
    if (w.find("gauge not reporting?") != std::string::npos) {
      out.push_back(w);
    }
  }
  return out;
}

// A gauge is old when its latest reading lies more than 24 hours before the reference, exactly 24
// hours being allowed. The reference is the run's clock, or the newest reading of the run when a
// past year is reprocessed, as otherwise every gauge of that year would be named.
TEST(RunSummary, AGaugeNotReportingIsNamedOnceItsLatestReadingIsADayOld) {
  struct Case {
    const char* name;
    int hours_003, hours_034;  // the readings each station's files hold (48: all)
    std::string config;        // the configuration's name
    LocalTime now;
    std::vector<std::string> warnings;
  };
  const std::string old_034 =
      "station 02GA034: gauge not reporting? its latest reading, 2020-01-01 09:05, is more than 24 "
      "hours before ";
  // 34 readings end at 09:05 on 2 January, so in the two boundary cases 02GA003 is level with the
  // clock or a minute behind it and never ahead. In the last case 23:05 at -05:00 is 04:05 UTC on
  // 3 January, 25 hours and 1 minute before the clock of 05:06 UTC on the 4th.
  const Case cases[] = {
      {"every gauge up to date", 48, 48, "2020_level.cfg", day(2020, 1, 3), {}},
      {"one gauge a day and more behind the clock",
       48,
       10,
       "2020_level.cfg",
       day(2020, 1, 3),
       {old_034 + "the run's clock"}},
      // 02GA034's last reading, 09:05 at -05:00, is 14:05 UTC on 1 January.
      {"24 hours before the clock is not old",
       34,
       10,
       "2020_level.cfg",
       clock_at(2020, 1, 2, 9, 5, 300),
       {}},
      {"a minute more is",
       34,
       10,
       "2020_level.cfg",
       clock_at(2020, 1, 2, 9, 6, 300),
       {old_034 + "the run's clock"}},
      // A past year: the newest reading of the run is the reference.
      {"a past year reprocessed",
       48,
       10,
       "2020_level.cfg",
       day(2021, 3, 1),
       {old_034 + "the run's newest reading (02GA003, 2020-01-02 23:05)"}},
      {"a past year, every gauge as old as the newest",
       48,
       48,
       "2020_level.cfg",
       day(2021, 3, 1),
       {}},
      // Every gauge stopped at once: one line, not one per station.
      {"every gauge a day behind the clock",
       48,
       48,
       "2020_level.cfg",
       day(2020, 1, 4, 5, 6),
       {"every station's gauge not reporting? none has a reading in the 24 hours before the "
        "run's clock; the newest is "
        "02GA003's of 2020-01-02 23:05 (today's download not made, or a provider outage?)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    // Both downloads get the same number of readings, so that neither can fill in what the other
    // leaves out.
    for (const char* folder : {"20200102", "20200103"}) {
      s.csv(folder, "02GA003", hourly("02GA003", c.hours_003));
      s.csv(folder, "02GA034", hourly("02GA034", c.hours_034));
    }
    const auto r = s.run({c.config}, c.now);
    EXPECT_EQ(r.status, 0) << r.errors;
    // The lists are compared whole: a warning for each station beside the common line would fail,
    // and so would a warning where none is due.
    EXPECT_EQ(not_reporting(r), c.warnings) << r.errors;
  }
}

// Reading and clock are compared as instants, each with its own offset, and a reading may be up to
// one hour ahead. What is counted is the hours filled, not the lines of the file.
TEST(RunSummary, ReadingsDatedAfterTheClockAreCountedInUniversalTime) {
  struct Case {
    const char* name;
    std::vector<std::string> date_times;  // of readings added to 02GA003's last file
    LocalTime now;
    std::string warning;  // "" for none
  };
  const std::string after = "station 02GA003: ";
  // In Universal Time 06:30 at -05:00 is 11:30, one hour ahead, and 05:45 at -06:00 is 11:45,
  // which would pass if read at -05:00. In the last case 08:05 and 08:35 share an hour, so four
  // readings fill 3 hours, and 09:05 is named as the latest although it is not the last line.
  const Case cases[] = {
      // The run's clock: 10:30 UTC on 3 January 2020.
      {"one hour after the clock is allowed", {"2020-01-03T06:30:00-05:00"}, day(2020, 1, 3), ""},
      {"a minute more is not",
       {"2020-01-03T06:31:00-05:00"},
       day(2020, 1, 3),
       after + "1 hour(s) filled by readings dated after the run's clock, the latest "
               "2020-01-03 06:31 (a wrong clock at the gauge, or a wrong file?)"},
      {"the reading's own offset",
       {"2020-01-03T05:45:00-06:00"},
       day(2020, 1, 3),
       after + "1 hour(s) filled by readings dated after the run's clock, the latest 2020-01-03 "
               "05:45"},
      {"the clock's own offset",
       {"2020-01-03T06:00:00-05:00"},
       clock_at(2020, 1, 3, 5, 30, 300),
       ""},
      {"counted per hour, the latest named",
       {"2020-01-03T07:05:00-05:00", "2020-01-03T09:05:00-05:00", "2020-01-03T08:05:00-05:00",
        "2020-01-03T08:35:00-05:00"},
       day(2020, 1, 3),
       after + "3 hour(s) filled by readings dated after the run's clock, the latest 2020-01-03 "
               "09:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    std::string text = hourly("02GA003");
    // The added lines have the provider's ten columns and this station's number, so that only
    // their date-time can set them apart from the others.
    for (const auto& t : c.date_times) text += "02GA003," + t + ",1.5,,,1,,,,\n";
    s.csv("20200103", "02GA003", text);
    const auto r = s.run({"2020_level.cfg"}, c.now);
    EXPECT_EQ(r.status, 0) << r.errors;
    if (c.warning.empty()) {
      EXPECT_FALSE(r.warns("dated after the run's clock")) << r.errors;
    } else {
      EXPECT_TRUE(r.warns(c.warning)) << r.errors;
    }
    // Readings ahead of the clock never make the others look old.
    EXPECT_TRUE(not_reporting(r).empty()) << r.errors;
  }
}

// Only a folder holding no file of the entry's own prefix is blamed on it.
TEST(RunSummary, APrefixIsNamedOnlyWhenTheFolderHoldsNoneOfTheEntrys) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // the only files in wsc/20200102/
    bool warned;
  };
  // The entry asks for ON_. One file with that prefix is enough to clear it, even for a station
  // not in the list; a wrong ending or a name without the provider's form does not count as
  // another prefix.
  const Case cases[] = {
      {"files of another prefix", {"QC_02GA003_daily_hydrometric.csv"}, true},
      {"the entry's prefix, other stations", {"ON_09ZZ999_daily_hydrometric.csv"}, false},
      {"both", {"QC_02GA003_daily_hydrometric.csv", "ON_09ZZ999_daily_hydrometric.csv"}, false},
      {"an empty folder", {}, false},
      {"files that are not the provider's",
       {"QC_02GA003_daily_hydrometric.txt", "notes_daily_hydrometric.csv"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    s.remove_at_top("wsc/20200102");
    // Writing a file brings the removed folder back. Without it the case of an empty folder would
    // test a missing folder, which has a warning of its own.
    s.file("wsc/20200102/.keep", "");
    for (const auto& f : c.files) s.file("wsc/20200102/" + f, hourly("02GA003"));
    const auto r = s.run({"2020_level.cfg"});
    // Only the start of the sentence is looked for, up to "holds ", so the same check serves the
    // cases with a warning and those without.
    EXPECT_EQ(r.warns("..\\..\\wsc\\20200102\\: holds "), c.warned) << r.errors;
  }
}

TEST(RunSummary, EntriesWrittenAnotherWayAreNamed) {
  Watershed s(testing::presets::two_downloads());
  // The counted entry first: the entries are read from the line after the
  // output-file line, one per counted entry.
  s.write("2020_level.cfg", config("..\\..\\wsc\\20200103\\ON_\n../../wsc/20200102/ON_\n"
                                   ".\\wsc\\20200103\\ON_\nwsc\\20200103\\ON_\n"
                                   "C:\\wsc\\20200103\\ON_\n..\\wsc\\20200103\\ON_\n"));
  const auto r = s.run({"2020_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(r.has_line(" # entires in config file = 1"));
  int line = 6;
  for (const std::string item :
       {"../../wsc/20200102/ON_", ".\\wsc\\20200103\\ON_", "wsc\\20200103\\ON_",
        "C:\\wsc\\20200103\\ON_", "..\\wsc\\20200103\\ON_"}) {
    EXPECT_TRUE(r.warns("2020_level.cfg, line " + std::to_string(line++) + ": \"" + item +
                        "\" looks like a download entry but is not counted: entries begin with "
                        "..\\..\\"))
        << item << "\n"
        << r.errors;
  }
}

TEST(RunSummary, QuietKeepsOnlyTheStopTextAndTheWarnings) {
  Watershed s(testing::presets::two_downloads());
  // One file is taken away so that there is exactly one warning for --quiet to keep; with a good
  // watershed the test could not tell a kept warning from a lost one.
  s.remove_at_top("wsc/20200102/ON_02GA034_daily_hydrometric.csv");
  for (const std::string option : {"-q", "--quiet"}) {
    const auto r = s.run({option, "2020_level.cfg"});
    EXPECT_EQ(r.status, 0);
    // The whole console text is compared, so a single progress line that escapes --quiet fails the
    // test.
    EXPECT_EQ(r.console, "Normal ending\n");
    EXPECT_EQ(r.errors.find("Run summary"), std::string::npos) << r.errors;
    EXPECT_EQ(r.warnings().size(), 1u) << r.errors;
    EXPECT_TRUE(s.exists("level/20200103_lvl.tb0"));
  }
  // A stop: its console lines and its text, nothing else.
  s.remove("level_station_list.xyz");
  const auto r = s.run({"--quiet", "2020_level.cfg"});
  EXPECT_EQ(r.status, 1);
  // Under --quiet a stop keeps all its lines, compared here in full, because they are all the user
  // gets to see of the reason.
  EXPECT_EQ(r.console,
            " level_station_list.xyz\n  not found\n OR\n wrong directory?\n"
            "program aborted in Quellix @ 141\n");
}

TEST(RunSummary, UnknownOptionTouchesNothing) {
  Watershed s(testing::presets::two_downloads());
  // The snapshots before and after must be equal: the option has to be refused before the run
  // creates or replaces a file, although the configuration named after it is a good one.
  const auto before = s.snapshot();
  const auto r = s.run({"--verbose", "2020_level.cfg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.console, "");
  EXPECT_NE(r.errors.find("unknown option --verbose"), std::string::npos);
  EXPECT_NE(r.errors.find("usage: quellix"), std::string::npos);
  EXPECT_EQ(s.snapshot(), before);
}

// A stop speaks in two places. The console ends with the short stop text, and standard error
// carries the explanation with the file, the line, what was found and what was expected; each case
// checks both.
TEST(Explanations, TheStopsUsersHitMostSayWhatWasFoundAndExpected) {
  struct Case {
    const char* name;
    std::function<void(const Watershed&)> setup;
    std::string explanation;  // part of a line of standard error
    std::string stop;
  };
  const Case cases[] = {
      {"a heading in the station list",
       [](const Watershed& s) {
         s.write("level_station_list.xyz", "x y station\n-80.3 43.3 02GA003\n");
       },
       "level_station_list.xyz, line 1: a heading, found \"x y station\"; expected \"x y "
       "station\"",
       "in Quellix at 241"},
      {"a blank line between stations",
       [](const Watershed& s) {
         // The list has three lines, and the blank one counts as a station, but there are only two
         // sets of values. Reading skips the blank and runs out at station 3, so the explanation
         // points at the blank line as the cause.
         s.write("level_station_list.xyz", "-80.3 43.3 02GA003\n\n-80.4 43.5 02GA034\n");
       },
       "level_station_list.xyz, line 3: the list ends before station 3's values (1 blank line(s) "
       "between stations count as stations; remove them)",
       "in Quellix at 241"},
      {"an output type in capitals",
       [](const Watershed& s) {
         std::string cfg = s.read("2020_level.cfg");
         // Both texts are 8 characters long, so only the letters of the type change. The type is
         // compared with its case: TB0 is not taken for tb0.
         cfg.replace(cfg.find("_lvl.tb0"), 8, "_lvl.TB0");
         s.write("2020_level.cfg", cfg);
       },
       "2020_level.cfg, line 4: the output name \"level\\20200103_lvl.TB0\" has the type \"TB0\"",
       "program aborted @597"},
      {"an output name written with a slash",
       [](const Watershed& s) {
         std::string cfg = s.read("2020_level.cfg");
         // "level\" is 6 characters. With a slash there the name ends at "level", which has no
         // point and so no type, and the message shows three blanks in its place.
         cfg.replace(cfg.find("level\\"), 6, "level/");
         s.write("2020_level.cfg", cfg);
       },
       "2020_level.cfg, line 4: the output name \"level\" has the type \"   \" (the three "
       "characters after its first point); expected tb0, in small letters, or nc; a slash ends "
       "the items of a configuration line, so only \"level\" was read: write the folders with "
       "backslashes, level\\20200103_lvl.tb0\n",
       "program aborted @597"},
      {"an output name cut at a blank",
       [](const Watershed& s) {
         std::string cfg = s.read("2020_level.cfg");
         // The folder's name holds a blank and is not quoted, so reading ends at "level\my". The
         // line end in the expected text makes sure that the advice with the quoted name closes
         // the message.
         cfg.replace(cfg.find("level\\"), 6, "level\\my products\\");
         s.write("2020_level.cfg", cfg);
       },
       "; the name was cut at a blank, so only \"level\\my\" was read: quote a name that holds "
       "a blank, \"level\\my products\\20200103_lvl.tb0\"\n",
       "program aborted @597"},
      {"a header line missing",
       [](const Watershed& s) {
         s.write(
             "2020_level.cfg",
             ":Projection LATLONG\n:deltaT 1\n:outputFile level\\20200103_lvl.tb0\n" + kEntries);
       },
       "2020_level.cfg, line 4: expected the output-file line (:outputFile and the dated level "
       "file's name), found \"..\\..\\wsc\\20200102\\ON_\"; with the projection \"LATLONG\" the "
       "header lines are the projection line, the ellipsoid line, the time-step line, then "
       ":outputFile",
       "Program aborted in Quellix @ 291"},
      {"no level folder", [](const Watershed& s) { s.remove("level"); },
       "level\\20200103_lvl.tb0: cannot be written: No such file or directory (the folder "
       "level\\ "
       "does not exist: create it)",
       "Program aborted in write_tb0 @ 52"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    c.setup(s);
    const auto r = s.run({"2020_level.cfg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.tail(1), std::vector<std::string>{c.stop});
    EXPECT_NE(r.errors.find(c.explanation), std::string::npos) << r.errors;
  }
}

// The list of lines passed over is the run's own once it reads station files.
TEST(ProblemsFile, HoldsOnlyThisRunsLines) {
  // `problems` is the whole content of the list, so "" means that the file is there and empty, not
  // that it was left alone.
  struct Case {
    const char* name;
    std::function<void(const Watershed&)> setup;
    int status;
    std::string problems;  // the file's content after the run
  };
  const std::string f003 = "..\\..\\wsc\\20200103\\ON_02GA003_daily_hydrometric.csv";
  const Case cases[] = {
      {"no line passed over", [](const Watershed&) {}, 0, ""},
      {"no download folder at all",
       [](const Watershed& s) {
         // Without any download folder there is no reading, hence status 3, but the run has
         // reached the intake and so has emptied the list.
         s.remove_at_top("wsc/20200102");
         s.remove_at_top("wsc/20200103");
       },
       3, ""},
      {"another station's line",
       [](const Watershed& s) {
         s.csv("20200103", "02GA003",
               hourly("02GA003") + "02AB006,2020-01-03T01:00:00-05:00,163.4,,,1,,,,\n");
       },
       0,
       f003 + "  line 50: another station's line: "
              "02AB006,2020-01-03T01:00:00-05:00,163.4,,,1,,,,\n"},
      {"a cut last line",
       [](const Watershed& s) {
         s.csv("20200103", "02GA003", hourly("02GA003") + "02GA003,2020-01-03T01:00:00-05:00,28");
       },
       0,
       f003 + "  line 50: the file ends mid-line: a cut download?: "
              "02GA003,2020-01-03T01:00:00-05:00,28\n"},
      // The run stops when it writes the products, after the intake.
      {"a stop after the intake", [](const Watershed& s) { s.remove("level"); }, 1, ""},
      // A run that stops before it reads any station file leaves the list as it was.
      {"a stop before the intake", [](const Watershed& s) { s.remove("level_station_list.xyz"); },
       1, "an earlier run's line\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    // The old line is put there before the setup and the run. Without it an empty list would prove
    // nothing: it could be one the run had cleared or one nobody had written.
    s.write("debug/wsc_problems reading.txt", "an earlier run's line\n");
    c.setup(s);
    const auto r = s.run({"2020_level.cfg"});
    EXPECT_EQ(r.status, c.status) << r.console << r.errors;
    EXPECT_EQ(s.read("debug/wsc_problems reading.txt"), c.problems);
  }
}

// 25 bad lines give 20 listed lines and one that counts the other 5, so 21 in all. The console's
// total stays 25, as it counts the lines passed over and not those listed.
TEST(ProblemsFile, ListsAtMostTwentyLinesPerFileAndCountsTheRest) {
  Watershed s(testing::presets::two_downloads());
  std::string text = hourly("02GA003");
  // The line holds a control byte, a byte beyond ASCII and more than 80 characters, so that it
  // also shows how such text is made fit for the list.
  const std::string bad = "02GA003,\x01\x80 not a reading " + std::string(100, 'x') + "\n";
  for (int i = 0; i < 25; ++i) text += bad;
  s.csv("20200103", "02GA003", text);
  const auto r = s.run({"2020_level.cfg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.has_line(" lines passed over, listed in debug\\wsc_problems reading.txt: 25"));
  std::istringstream in(s.read("debug/wsc_problems reading.txt"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 21u);
  const std::string name = "..\\..\\wsc\\20200103\\ON_02GA003_daily_hydrometric.csv";
  // The two odd bytes appear as question marks and the line is cut at 80 characters. What stands
  // before the x's takes 25 of them, 8 for the number and its comma, 2 for the bytes and 15 for
  // the words, which leaves 55.
  EXPECT_EQ(lines[0], name + "  line 50: the date-time is not made of whole numbers: " +
                          "02GA003,?? not a reading " + std::string(80 - 25, 'x'));
  EXPECT_EQ(lines[20], name + ": 5 more lines passed over");
}

}  // namespace
}  // namespace quellix

namespace quellix {
namespace {

// `text` with every "-05:00" offset written as `offset`, from its line `from` on.
// `text` with the level column emptied on every data line after the first `keep`.
std::string without_levels(const std::string& text, int keep) {
  std::string out;
  // Starting at -1 makes the heading number 0. With `keep` 10 the readings 1 to 10 stay as they
  // are and the 11th is the first to lose its level.
  int data = -1;  // the heading is not a data line
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl - at);
    // A last line without a line end sets `at` to the text's size, which ends the loop; it is
    // given a line end in the result.
    at = nl == std::string::npos ? text.size() : nl + 1;
    if (++data > keep) {
      // The level is the third column, so what lies between the second and the third comma is
      // erased and both commas stay: "A,T,1.5,," becomes "A,T,,,". The line keeps its ten columns
      // and differs only in having no level.
      const std::size_t second = line.find(',', line.find(',') + 1);
      line.erase(second + 1, line.find(',', second + 1) - second - 1);
    }
    out += line + "\n";
  }
  return out;
}

// Lines count from 0, the heading. With `from` 41 the heading and 40 readings are skipped, which
// leaves 8 of 48 with the new offset. The text must have at least `from` line ends.
std::string with_offset(std::string text, const std::string& offset, int from = 0) {
  std::size_t at = 0;
  for (int line = 0; line < from; ++line) at = text.find('\n', at) + 1;
  // The search goes on from the place just replaced, so `offset` must not be "-05:00" itself, or
  // the loop would not end.
  for (at = text.find("-05:00", at); at != std::string::npos; at = text.find("-05:00", at)) {
    text.replace(at, 6, offset);
  }
  return text;
}

// Readings of another offset are placed by their own clock hour, as all are,
// and named: a row then holds readings taken at other instants.
TEST(RunSummary, ReadingsOfAnotherOffsetAreNamed) {
  struct Case {
    const char* name;
    std::string third;    // 05PB014's file in both downloads
    std::string warning;  // "" for none
  };
  const std::string file = hourly("05PB014");
  // The same clock hour at -06:00 is one hour later in Universal Time than at -05:00, and at
  // -04:00 one hour earlier. The first 40 hours of the mixed file keep -05:00, the last 8 do not.
  const Case cases[] = {
      {"the next zone west", with_offset(file, "-06:00"),
       "station 05PB014: its readings carry the offset -06:00 where the watershed's most common "
       "is -05:00, so its rows hold readings taken 1 hour later than the others'; each reading "
       "is placed by its own clock hour"},
      {"daylight time", with_offset(file, "-04:00"),
       "station 05PB014: its readings carry the offset -04:00 where the watershed's most common "
       "is -05:00, so its rows hold readings taken 1 hour earlier than the others'"},
      {"two offsets in one station", with_offset(file, "-06:00", 41),
       "station 05PB014: its readings carry more than one offset (-05:00 in 40 hour(s), -06:00 "
       "in 8 hour(s)), so its rows do not all hold the same instant: against the watershed's "
       "-05:00, those of -06:00 1 hour later"},
      {"the same offset everywhere", file, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    // The two stations of the preset stay at -05:00 and outweigh the third, so -05:00 is the most
    // common offset in each case and 05PB014 the one that is named.
    s.write("level_station_list.xyz",
            "-80.3 43.3 02GA003\n-80.4 43.5 02GA034\n-94.5 49.7 05PB014\n");
    for (const char* folder : {"20200102", "20200103"}) s.csv(folder, "05PB014", c.third);
    const auto r = s.run({"2020_level.cfg"});
    EXPECT_EQ(r.status, 0);
    if (c.warning.empty()) {
      EXPECT_FALSE(r.warns("offset")) << r.errors;
    } else {
      EXPECT_TRUE(r.warns(c.warning)) << r.errors;
    }
  }
}

}  // namespace
}  // namespace quellix

namespace quellix {
namespace {

// The verdict line answers whether today's products can be used, and
// --strict turns an unclean verdict into status 4. Days on 3 January 2020 at
// 10:30; the rows end with the hour 2020-01-02 20:00 held in the row dated
// 23:00. 02GA034's earlier download holds only its first 10 hours.
TEST(RunSummary, TheVerdictAndStrictStatusOfADay) {
  // The defaults stand for the usual morning, so a case writes only what differs. `strict_status`
  // holds for --strict alone: without it each of these days ends with 0.
  struct Case {
    const char* name;
    std::function<void(const Watershed&)> setup;
    std::string verdict;  // the start of the verdict line, after the newest row
    int strict_status;
    LocalTime now = day(2020, 1, 3);
    bool wscfetch_running = false;  // another program holds the download folder's lock
  };
  // Shared by the cases whose clock is early January 2020. A reading of 20:00 stands in the row
  // dated 23:00, which is why the line gives two times for one row.
  const std::string all_read =
      "the newest data row is dated 2020-01-02 23:00 and holds the readings of 2020-01-02 20:00 "
      "(the provider's standard time); ";
  // "1 of 2" leaves out 02GA034, whose last level is then the tenth of the earlier download, 09:05
  // on 1 January. The cases add only the reason, the part that has to differ between them.
  const std::string one_silent = all_read +
                                 "1 of 2 stations have a value in the product's last 24 "
                                 "hours and a reading in the 24 hours before the run's clock; "
                                 "02GA034 (latest 2020-01-01 09:05): ";
  // The earlier download has to be cut, since a full one would still give 02GA034 values in the
  // last 24 hours and hide whatever is wrong with its file of today.
  const auto earlier_short = [](const Watershed& s) {
    s.csv("20200102", "02GA034", hourly("02GA034", 10));
  };
  // In the past-year case hours 0 to 47 fill rows 4 to 51. Of the 8784 rows of 2020 that leaves
  // 8733 empty at the end, from row 52, dated 3 January 03:00.
  const Case cases[] = {
      {"all well", nullptr,
       "verdict: clean: " + all_read +
           "2 of 2 stations have a value in the product's last 24 hours and a reading in the 24 "
           "hours before the run's clock",
       0},
      {"a station missing today (404)",
       [&](const Watershed& s) {
         earlier_short(s);
         s.remove_at_top("wsc/20200103/ON_02GA034_daily_hydrometric.csv");
       },
       "verdict: needs a look: " + one_silent + "no file in the latest download", 4},
      {"a heading-only file today",
       [&](const Watershed& s) {
         earlier_short(s);
         s.csv("20200103", "02GA034", kHeading);
       },
       "verdict: needs a look: " + one_silent + "its file of the latest download holds no reading",
       4},
      {"a failed download saved as the file",
       [&](const Watershed& s) {
         earlier_short(s);
         s.csv("20200103", "02GA034", "<html><body>502 Bad Gateway</body></html>\n");
       },
       "verdict: needs a look: " + one_silent + "its file of the latest download holds no reading",
       4},
      {"a silent gauge",
       [&](const Watershed& s) {
         earlier_short(s);
         s.csv("20200103", "02GA034", hourly("02GA034", 10));
       },
       "verdict: needs a look: " + one_silent +
           "readings older than 24 hours: the gauge is silent or the latest download failed",
       4},
      {"the newest readings without a level",
       [&](const Watershed& s) {
         earlier_short(s);
         // All 48 readings are there up to 23:05, but only the first 10 have a level. The gauge is
         // heard, so the reason must not be the silent gauge of the case before.
         s.csv("20200103", "02GA034", without_levels(hourly("02GA034"), 10));
       },
       "verdict: needs a look: " + one_silent +
           "its newest readings have no level (the level column is empty up to 2020-01-02 "
           "23:05; a gauge that reports discharge only, or a failed sensor?)",
       4},
      {"another station's file under its name",
       [&](const Watershed& s) {
         earlier_short(s);
         // The file is sound but its lines carry 02GA003's number, so none is taken for 02GA034
         // and the reason names the station the lines belong to.
         s.csv("20200103", "02GA034", hourly("02GA003"));
       },
       "verdict: needs a look: " + one_silent +
           "its file of the latest download holds 02GA003's readings, not its own (a misnamed "
           "file?)",
       4},
      {"a station at another offset",
       [](const Watershed& s) {
         for (const char* folder : {"20200102", "20200103"}) {
           // Both downloads are changed, so the station has the one offset throughout. Every hour
           // is still filled, and the offset alone is to make the verdict unclean; just the start
           // of the line is compared.
           s.csv(folder, "02GA034", with_offset(hourly("02GA034"), "-06:00"));
         }
       },
       "verdict: needs a look: ", 4},
      // Both stations' newest reading, 23:05 on 2 January at -05:00, is 24
      // hours before the clock: still reporting.
      {"the newest readings exactly a day before the clock", nullptr, "verdict: clean: ", 0,
       clock_at(2020, 1, 3, 23, 5, 300)},
      // A minute later neither gauge has a reading in the last 24 hours,
      // though the product's last rows hold both.
      {"the newest readings a day and a minute before the clock", nullptr,
       "verdict: needs a look: " + all_read +
           "0 of 2 stations have a value in the product's last 24 hours and a reading in the 24 "
           "hours before the run's clock; 02GA003 (latest 2020-01-02 23:05), 02GA034 (latest "
           "2020-01-02 23:05): readings older than 24 hours: the gauge is silent or the latest "
           "download failed",
       4, clock_at(2020, 1, 3, 23, 6, 300)},
      {"today's download still in progress", nullptr,
       "verdict: needs a look: " + all_read +
           "2 of 2 stations have a value in the product's last 24 hours and a reading in the 24 "
           "hours before the run's clock",
       4, day(2020, 1, 3), true},
      // A year that has ended is judged by its last row: a product whose
      // readings stop on 2 January is not complete, and says what is missing.
      {"a past year reprocessed from its own downloads", nullptr,
       "verdict: needs a look: the products of 2020 are not complete: 0 of 2 stations have a "
       "value in the year's last row, dated 2020-12-31 23:00 (the readings of 2020-12-31 20:00, "
       "the provider's standard time); 02GA003: no value in its last 8733 rows, 2020-01-03 03:00 "
       "to 2020-12-31 23:00: no download the run read holds those hours",
       4, day(2021, 3, 1)},
      // The old configuration given today's entry while the new year's does
      // not exist: that leads.
      {"the old configuration still in daily use in the next year",
       [](const Watershed& s) {
         // The clock is in 2021 while the configuration and its products are of 2020. The advice
         // to start the new year has to come before the finding that 2020 is not complete, which
         // would be true but of less use.
         s.write("2020_level.cfg", config(kEntries + "..\\..\\wsc\\20210105\\ON_\n"));
       },
       "verdict: needs a look: 2020's products end on 31 December; start 2021 with wscfetch "
       "--new-year 2020_level.cfg (the readings of 2021 in its entries are in no product until "
       "then); the products of 2020 are not complete: 0 of 2 stations",
       4, day(2021, 1, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    if (c.setup) c.setup(s);
    // -1 stands for no lock held. Zero is a possible lock, so the checks compare with >= 0.
    int lock = -1;
    std::optional<testing::ScopedVariable> short_wait;
    if (c.wscfetch_running) {
      // The run waits for the lock while another program holds it. The variable shortens that wait
      // to 100 milliseconds; the optional keeps it set until the end of this case, through all
      // three runs.
      short_wait.emplace("QUELLIX_TEST_DOWNLOAD_LOCK_WAIT_MS", "100");
      int error = 0;
      // The test itself takes the lock that wscfetch would hold and keeps it until the runs are
      // done, so each of them finds a download in progress.
      lock = platform::try_lock_file(s.dir("../../wsc/wscfetch.lock").string(), error);
      ASSERT_GE(lock, 0) << error;
    }
    // Run first without --strict: the same findings must leave the status at 0, so that only the
    // option turns them into 4.
    const auto plain = s.run({"-q", "2020_level.cfg"}, c.now);
    EXPECT_EQ(plain.status, 0) << plain.errors;
    const auto strict = s.run({"--quiet", "--strict", "2020_level.cfg"}, c.now);
    EXPECT_EQ(strict.status, c.strict_status) << strict.errors;
    // The verdict is the summary's first line on standard error, also under
    // --quiet (only a wait for wscfetch comes before it).
    const std::size_t at = strict.errors.find("verdict: ");
    ASSERT_NE(at, std::string::npos) << strict.errors;
    EXPECT_TRUE(at == 0 || c.wscfetch_running) << strict.errors;
    // The line is cut out whole, without its line end, because --check below must give it word for
    // word.
    const std::string first = strict.errors.substr(at, strict.errors.find('\n', at) - at);
    // Only as much of the line is compared as the case gives, so a case may end where the wording
    // stops mattering to it.
    EXPECT_EQ(first.substr(0, c.verdict.size()), c.verdict) << first;
    // --check gives the same line.
    const auto check = s.run({"--check", "2020_level.cfg"}, c.now);
    // --check writes the verdict on the console, where the runs above wrote it on standard error.
    EXPECT_TRUE(check.has_line(first)) << check.console;
    if (lock >= 0) platform::unlock_file(lock);
  }
}

// Today's problems first; a problem of earlier downloads once per kind, with
// its newest example.
TEST(RunSummary, WarningsOfTheLatestDownloadComeFirst) {
  Watershed s(testing::presets::two_downloads());
  s.write("2020_level.cfg",
          config("..\\..\\wsc\\20191230\\ON_\n..\\..\\wsc\\20191231\\ON_\n" + kEntries));
  for (const char* folder : {"20191230", "20191231"}) {
    // The same fault in both December folders gives "2 file(s)", with the one of 20191231 as the
    // newest example. 02GA034 gets good files there, so that no second kind of earlier problem
    // joins in.
    s.csv(folder, "02GA003", "<html></html>\n");
    s.csv(folder, "02GA034", hourly("02GA034"));
  }
  s.csv("20200103", "02GA034", kHeading);
  const auto r = s.run({"2020_level.cfg"});
  const auto w = r.warnings();
  // An ASSERT, as the next checks read the first two warnings; more may follow them.
  ASSERT_GE(w.size(), 2u) << r.errors;
  EXPECT_EQ(w[0],
            "..\\..\\wsc\\20200103\\ON_02GA034_daily_hydrometric.csv: only its heading, no reading "
            "(the station sent no data?)");
  EXPECT_EQ(w[1],
            "earlier downloads: 2 file(s) that are not the provider's (an HTML page or an error "
            "text?), their lines passed over, the newest "
            "..\\..\\wsc\\20191231\\ON_02GA003_daily_hydrometric.csv");
}

}  // namespace
}  // namespace quellix

namespace quellix {
namespace {

// Readings of `station` every hour from hour `from` to hour `to` (0 is 00:05
// on 1 January 2020, 47 is 23:05 on the 2nd, 48 and later fall on the 3rd),
// with `level_text` in place of the level of hours in `odd`.
std::string hours_of(const std::string& station, int from, int to, const std::vector<int>& odd = {},
                     const std::string& level_text = "") {
  // The text begins with the heading. To join two spans into one file, the second must lose its
  // heading, which the callers do with substr(kHeading.size()).
  std::string text = kHeading;
  for (int k = from; k <= to; ++k) {
    char stamp[48];
    // Hour 30 gives day 1 + 30 / 24 = 2 and clock hour 30 % 24 = 6, so 2020-01-02T06:05. The month
    // is fixed, so the hours must stay within January.
    std::snprintf(stamp, sizeof stamp, ",2020-01-%02dT%02d:05:00-05:00,", 1 + k / 24, k % 24);
    const bool is_odd = std::find(odd.begin(), odd.end(), k) != odd.end();
    // Built by concatenation: an odd level may hold a NUL.
    text += station + stamp + (is_odd ? level_text : std::to_string(k) + ".5") + ",,,1,,,,\n";
  }
  return text;
}

// The verdict is judged on what the dated product holds: its last 24 hours,
// its holes and the values the product it replaces held. Each day is run with
// --check first (what a run would give) and then with --strict --report.
TEST(RunSummary, TheVerdictJudgesWhatTheProductsHold) {
  struct Case {
    const char* name;
    std::function<void(const Watershed&)> setup;
    std::vector<std::string> verdict;  // parts of the verdict line, in order
    int strict_status;
    std::vector<std::string> warning;  // parts of one warning
    // The page's tags of 02GA003 and 02GA034, joined by +; the scene's levels
    // rise by some 29 cm a day, so a station with a day of values is rising.
    std::vector<std::string> tags;
  };
  const std::string both = "2 of 2 stations have a value in the product's last 24 hours";
  // A gap of 13 hours on 1 January in every file of both stations.
  const auto with_gap = [](const Watershed& s, const std::string& folder) {
    // Hours 11 to 23 are left out, 13 of them. A reading stands three hours later in the product,
    // so the hole runs from the row of 14:00 on 1 January to that of 02:00 on the 2nd.
    for (const char* station : {"02GA003", "02GA034"}) {
      std::string text = hours_of(station, 0, 10);
      text += hours_of(station, 24, 47).substr(kHeading.size());
      s.csv(folder, station, text);
    }
  };
  const Case cases[] = {
      {"every hour read",
       nullptr,
       {"verdict: clean: ", both},
       0,
       {},
       {"rising+reporting", "rising+reporting"}},
      {"a gap the provider left: shown, not judged",
       [&](const Watershed& s) {
         // Both downloads get the same gap. That is what makes it the provider's: the files on
         // either side were read and neither holds those hours.
         with_gap(s, "20200102");
         with_gap(s, "20200103");
       },
       {"verdict: clean: ", both},
       0,
       {"the dated product has 2 hole(s) in its last 7 days that the provider left: 02GA003 13 "
        "rows, 2020-01-01 14:00 to 2020-01-02 02:00 (the provider sent none"},
       {"reporting", "reporting"}},
      {"an entry not counted leaves a hole",
       [](const Watershed& s) {
         s.write("2020_level.cfg", config("..\\..\\wsc\\20200101\\ON_\n"
                                          "\\\\server\\share\\wsc\\20200102\\ON_\n"
                                          "..\\..\\wsc\\20200103\\ON_\n"));
         for (const char* station : {"02GA003", "02GA034"}) {
           // The two downloads that are read leave out hours 11 to 23, so the hole has the same 13
           // rows as in the case before, but here it counts against the verdict.
           s.csv("20200101", station, hours_of(station, 0, 10));
           s.csv("20200103", station, hours_of(station, 24, 47));
         }
       },
       {"verdict: needs a look: ", both,
        "; holes of readings not read in the last 7 days: 02GA003, 02GA034"},
       4,
       {"the dated product has 2 hole(s) of 3 empty rows or more in its last 7 days where "
        "readings were not read: 02GA003 13 rows, 2020-01-01 14:00 to 2020-01-02 02:00 (the "
        "configuration's line 6 looks like a download entry but is not counted)"},
       {"hole", "hole"}},
      {"readings of today only after the product's end",
       [](const Watershed& s) {
         // The last 24 rows hold hours 21 to 44, and 02GA034 has hours 0 to 12 and 48 to 53. The
         // gauge does report, with 05:05 on 3 January shortly before the clock, yet the product
         // shows nothing of it for that day.
         for (const char* folder : {"20200102", "20200103"}) {
           s.csv(folder, "02GA034",
                 hours_of("02GA034", 0, 12) + hours_of("02GA034", 48, 53).substr(kHeading.size()));
         }
       },
       {"verdict: needs a look: ", "1 of 2 stations",
        "02GA034 (latest 2020-01-03 05:05): no reading in the product's last 24 hours; its newer "
        "readings, up to 2020-01-03 05:05, come after the product's last row"},
       4,
       {},
       {"rising+reporting", "silent"}},
      {"lines of today's download passed over",
       [](const Watershed& s) {
         // The length 5 keeps the NUL inside the level, which a plain literal would end at. Two
         // lines are lost and 46 stay, so both stations still count and only the lines passed over
         // spoil the verdict.
         s.csv("20200103", "02GA034",
               hours_of("02GA034", 0, 47, {30, 31}, std::string("17\0.5", 5)));
       },
       {"verdict: needs a look: ", both, "; 2 line(s) of the latest download passed over"},
       4,
       {},
       {"rising+reporting", "rising+reporting"}},
      {"a level the product cannot hold",
       [](const Watershed& s) {
         // The text is a number, but one too large for the product, and its line is passed over
         // like an unreadable one. The other 47 hours keep the station in the count.
         s.csv("20200103", "02GA003", hours_of("02GA003", 0, 47, {40}, "999999999"));
       },
       {"verdict: needs a look: ", both, "; 1 line(s) of the latest download passed over"},
       4,
       {},
       {"rising+reporting", "rising+reporting"}},
      // Today's files hold 2 January only: the hours of the 1st that the
      // download of the 2nd held are lost with its entry.
      {"an entry removed after a run",
       [](const Watershed& s) {
         // The setup plays two days' work: a run with three entries writes the product, then the
         // middle entry is taken out. Hours 11 to 23 came only from that entry, 13 rows for each
         // of two stations, hence 26 values taken away.
         s.write("2020_level.cfg", config("..\\..\\wsc\\20200101\\ON_\n" + kEntries));
         for (const char* station : {"02GA003", "02GA034"}) {
           s.csv("20200101", station, hours_of(station, 0, 10));
           s.csv("20200103", station, hours_of(station, 24, 47));
         }
         // This run must come before the configuration is changed, since it writes the product
         // that the later runs compare with.
         EXPECT_EQ(s.run({"-q", "2020_level.cfg"}).status, 0);
         s.write("2020_level.cfg",
                 config("..\\..\\wsc\\20200101\\ON_\n..\\..\\wsc\\20200103\\ON_\n"));
       },
       {"verdict: needs a look: ", both,
        "; values that level\\20200103_lvl.tb0 held and this run takes away: 02GA003, 02GA034"},
       4,
       {"this run takes away 26 value(s) of 2 station(s) that level\\20200103_lvl.tb0 held: "
        "02GA003 13 rows, 2020-01-01 14:00 to 2020-01-02 02:00 (this run read less than the run "
        "that wrote it"},
       {"hole+taken away", "hole+taken away"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed s(testing::presets::two_downloads());
    if (c.setup) c.setup(s);
    // --check has to go first. The real run replaces the product, and a check after it would
    // compare with the new one and find no values taken away.
    const auto check = s.run({"--check", "2020_level.cfg"});
    EXPECT_EQ(check.status, 0) << check.console;
    const auto r = s.run({"--quiet", "--strict", "--report", "morning.html", "2020_level.cfg"});
    EXPECT_EQ(r.status, c.strict_status) << r.errors;
    // The verdict is the first line on standard error, so the text up to the first line end is the
    // verdict.
    const std::string verdict = r.errors.substr(0, r.errors.find('\n'));
    std::size_t at = 0;
    for (const std::string& part : c.verdict) {
      // Each search starts where the part before was found, so the parts must appear in the order
      // given, with any text between them.
      at = verdict.find(part, at);
      ASSERT_NE(at, std::string::npos) << part << "\n" << verdict;
    }
    // --check, before the run, said the same of the products.
    const std::string dry = verdict.substr(0, verdict.find(": ", 9));
    EXPECT_NE(check.console.find("\n" + dry + ": "), std::string::npos) << check.console;
    if (c.strict_status == 4 && c.warning.empty()) {
      EXPECT_TRUE(check.console.find("check: a run would find station files and write its "
                                     "products, with the findings above") != std::string::npos ||
                  check.console.find("verdict: needs a look") != std::string::npos);
    }
    for (const std::string& part : c.warning)
      EXPECT_TRUE(r.warns(part)) << part << "\n" << r.errors;
    const std::string page = s.read("morning.html");
    std::vector<std::string> tags;
    // Each station has one h3 heading on the page. Only the text up to its closing tag is
    // searched, so tags further down are not counted for it.
    for (std::size_t t = page.find("<h3>"); t != std::string::npos; t = page.find("<h3>", t + 1)) {
      const std::string head = page.substr(t, page.find("</h3>", t) - t);
      std::string all;
      // The pattern stops before the closing quote of the class, so a tag with further classes
      // after "tag" is found as well.
      for (std::size_t tag = head.find("<span class=\"tag"); tag != std::string::npos;
           tag = head.find("<span class=\"tag", tag + 1)) {
        // The tag's text lies between the next > and the next <. Two tags, rising and reporting,
        // give "rising+reporting".
        const std::size_t from = head.find('>', tag) + 1;
        if (!all.empty()) all += '+';
        all.append(head, from, head.find('<', from) - from);
      }
      // A heading without tags still adds an empty text, so the list keeps one item per station
      // and its order stays that of the page.
      tags.push_back(all);
    }
    EXPECT_EQ(tags, c.tags);
  }
}

}  // namespace
}  // namespace quellix
