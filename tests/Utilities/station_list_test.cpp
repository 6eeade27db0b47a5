/*
 * Runs the whole program on a small watershed and checks how it treats the station list: missing,
 * well formed, unreadable, ending in blank lines, or with a station split over two lines. Each run
 * gets a new Watershed, an empty 2020_level.cfg and, except in the missing-file test, a list; it
 * is dated 15 March 2020 and judged by its console lines, exit status or error text. The files
 * must be written before the run, since the run reads them.
 */
#include <gtest/gtest.h>

#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

using testing::day;
using testing::Watershed;

// Console lines from the station list's first line to the end of the run.
std::vector<std::string> from_station_list(const testing::RunResult& r) {
  auto lines = r.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // rfind with position 0 is a prefix test, so the rest of the sta_exists line may vary; the
    // line printed for a missing list must match whole.
    if (lines[i].rfind(" sta_exists", 0) == 0 || lines[i] == " level_station_list.xyz") {
      return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
    }
  }
  // With neither line printed the result is empty, which a caller must check before indexing.
  return {};
}

// The echo of a list line is cut or padded to exactly 80 columns, so "ios=" starts in column 81
// whatever its length: the 26 characters of "-80.31575 43.35311 02GA003" are followed by 54
// blanks.
std::string echo(const std::string& line) {
  std::string e = line.substr(0, 80);
  e.resize(80, ' ');
  return e + "ios=    0";
}

TEST(StationList, MissingFileStopsAt141) {
  Watershed w;
  w.write("2020_level.cfg", "");
  const auto r = w.run({"2020_level.cfg"}, day(2020, 3, 15));
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> want = {" level_station_list.xyz", "  not found", " OR",
                                         " wrong directory?", "program aborted in Quellix @ 141"};
  EXPECT_EQ(r.tail(5), want);
}

TEST(StationList, CountsEchoesAndReadsInFileOrder) {
  Watershed w;
  w.write("2020_level.cfg", "");
  const std::string l1 = "-80.31575 43.35311 02GA003";
  const std::string l2 = "-79.25,43.5,02GA034 further words";
  const std::string l3 = "1.5e2 -2 02GA0479";  // an 8-character number keeps its first 7
  // The three lines end in CRLF, in LF and in nothing, so one run covers each ending; the expected
  // echoes hold no carriage return.
  w.write("level_station_list.xyz", l1 + "\r\n" + l2 + "\n" + l3);
  const auto r = w.run({"2020_level.cfg"}, day(2020, 3, 15));
  const auto lines = from_station_list(r);
  // An assertion that ends the test, because begin() + 9 below would run past a shorter vector.
  ASSERT_GE(lines.size(), 9u);
  // The echoes keep the text as written, while the last three lines show parsed values: commas
  // separate like blanks, "further words" is dropped and 1.5e2 becomes 150.
  const std::vector<std::string> want = {" sta_exists(1) T",
                                         echo(l1),
                                         echo(l2),
                                         echo(l3),
                                         " # level stations found = 3",
                                         " Opened level_station_list.xyz",
                                         " -80.31575 43.35311 02GA003",
                                         " -79.25 43.5 02GA034",
                                         " 150 -2 02GA047"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), want);
}

TEST(StationList, UnreadableLinesStopAt241) {
  struct Case {
    const char* name;
    // A std::string and not a char pointer, so that the binary case keeps its zero byte; its
    // length of 4 is passed explicitly for the same reason.
    std::string content;
    int line;
    std::string why = {};  // on standard error, when given
  };
  const std::string commas =
      ": the coordinates are not two numbers with decimal points (decimal commas or semicolons, "
      "as a spreadsheet may save them?); expected \"x y station\"";
  const Case cases[] = {
      {"header line", "x y id\n-80.3 43.3 02GA003\n", 1},
      {"blank line between stations", "-80.3 43.3 02GA003\n\n-80.4 43.4 02GA034\n", 3},
      {"non-numeric y", "-80.3 43.3 02GA003\n-80.3 north 02GA034\n", 2},
      {"binary garbage", std::string("\x01\xff\x00\x7f", 4) + "\n", 1},
      // A spreadsheet's list read as other numbers and stations named "43".
      {"decimal commas and semicolons", "-80,31575;43,35311;02GA003\n", 1,
       "level_station_list.xyz, line 1: found \"-80,31575;43,35311;02GA003\"" + commas},
      {"semicolons between numbers with points", "-80.31575;43.35311;02GA003\n", 1,
       "level_station_list.xyz, line 1: found \"-80.31575;43.35311;02GA003\"" + commas},
      {"decimal commas between blanks", "-80.3 43.3 02GA003\n-80,27222 43,86172 02GA014\n", 2,
       "level_station_list.xyz, line 2: found \"-80,27222 43,86172 02GA014\"" + commas},
  };
  for (const auto& c : cases) {
    Watershed w;
    w.write("2020_level.cfg", "");
    w.write("level_station_list.xyz", c.content);
    const auto r = w.run({"2020_level.cfg"}, day(2020, 3, 15));
    EXPECT_EQ(r.status, 1) << c.name;
    const auto tail = r.tail(3);
    EXPECT_EQ(tail[0], " error reading levelstationcoordinates") << c.name;
    EXPECT_EQ(tail[1], " line # " + std::to_string(c.line)) << c.name;
    EXPECT_EQ(tail[2], "in Quellix at 241") << c.name;
    // Cases that leave `why` out pass here, since find gives 0 for an empty string.
    EXPECT_NE(r.errors.find(c.why), std::string::npos) << c.name << "\n" << r.errors;
  }
}

TEST(StationList, TrailingBlankLinesAreNotStations) {
  // Editors end a file with an empty line; blanks, tabs and CRLF as well.
  for (const std::string tail : {"\n", "\n\n", "\r\n \t\r\n", "\n   \n\t"}) {
    Watershed w;
    w.write("2020_level.cfg", "");
    // The last station has no line end of its own, so each tail starts by ending it; the last tail
    // finishes in a tab without a line end.
    w.write("level_station_list.xyz", "-80.3 43.3 02GA003\n-80.4 43.4 02GA034" + tail);
    const auto r = w.run({"2020_level.cfg"}, day(2020, 3, 15));
    EXPECT_TRUE(r.has_line(" # level stations found = 2")) << r.console;
    EXPECT_FALSE(r.has_line("in Quellix at 241"));
  }
}

TEST(StationList, ShortLineIsCompletedFromTheNext) {
  Watershed w;
  w.write("2020_level.cfg", "");
  // Two lines, one station's values spread over them: the second station then
  // finds no line left.
  w.write("level_station_list.xyz", "-80.3 43.3\n02GA003\n");
  const auto r = w.run({"2020_level.cfg"}, day(2020, 3, 15));
  EXPECT_TRUE(r.has_line(" -80.3 43.3 02GA003"));
  // The second line from the end carries the number: the list has two lines, and it is the second
  // station that fails.
  EXPECT_EQ(r.tail(2)[0], " line # 2");
}

}  // namespace
}  // namespace quellix
