// The table of stops: what the user's guide promises, and the console lines each
// stop prints before its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Utilities/outcome.hpp"
#include "common/console.hpp"
#include "common/stop.hpp"

namespace quellix {
namespace {

// The rows of the guide's stop table (its section "Stops"): quoted text ->
// exit status.
std::map<std::string, int> guide_stops() {
  std::ifstream in(
      std::filesystem::path(QUELLIX_SOURCE_DIR) / "docs/guide/08-exit-status-and-stops.md",
      std::ios::binary);
  // EXPECT rather than ASSERT, because ASSERT_* can't be used in a function that returns a value.
  // After a failed open the loop reads nothing and an empty map is returned.
  EXPECT_TRUE(in.is_open()) << "docs/guide/08-exit-status-and-stops.md";
  std::map<std::string, int> rows;
  bool in_section = false;
  for (std::string line; std::getline(in, line);) {
    // Binary mode can leave the '\r' of a CRLF file in place, and with it the exact heading
    // comparison below would fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Any other level 2 or 3 heading ends the section, so a "### " subsection under "## Stops" is
    // not read.
    if (line.rfind("### ", 0) == 0 || line.rfind("## ", 0) == 0) in_section = line == "## Stops";
    if (!in_section || line.rfind("| \"", 0) != 0) continue;
    const std::size_t close = line.find("\" | ", 3);
    if (close == std::string::npos) continue;
    const std::string text = line.substr(3, close - 3);
    // The offsets skip the 3 characters before the text and the 4 of the separator after it. In `|
    // "abc" | 2 |`, close is 6, the status starts at 10 and status_end is 11, which leaves the one
    // character "2".
    const std::size_t status_end = line.find(" |", close + 4);
    rows[text] = std::stoi(line.substr(close + 4, status_end - close - 4));
  }
  return rows;
}

TEST(Stops, GuideListsEveryStopWithItsExitStatus) {
  std::map<std::string, int> table;
  for (const StopText* stop : stops::all) table[std::string(stop->text)] = stop->exit_status;
  // Comparing whole maps catches a stop absent from the guide as well as a guide row with no stop
  // behind it.
  EXPECT_EQ(guide_stops(), table);
}

// The exit map decides every status; the table says the same.
TEST(Stops, ExitMapGivesEachStopItsStatus) {
  for (const StopText* stop : stops::all) {
    // The comparison is by address, so stops::all has to point at the stops objects themselves,
    // not at copies.
    const Outcome outcome = stop == &stops::normal_ending ? Outcome::normal : Outcome::stopped;
    EXPECT_EQ(exit_status(outcome), stop->exit_status) << stop->text;
  }
}

TEST(Stops, LinesPrintedBeforeTheText) {
  struct Case {
    const StopText& stop;
    std::string argument;
    std::string lines;
  };
  const Case cases[] = {
      {stops::config_not_opened, "2020_x.cfg", " Problems opening 2020_x.cfg\n Check spelling\n"},
      {stops::station_list_missing, "",
       " level_station_list.xyz\n  not found\n OR\n wrong directory?\n"},
      {stops::output_line_missing, "",
       "\n NEW:\n now require the output file in line #4\n e.g.:\n"
       " :outputFile   e.g.  level\\20200101_lvl.tb0\n\n"},
      {stops::unknown_file_type, "TB0", "\n Unknow file type TB0\n"},
      {stops::tables_not_allocated, "", ""},
      {stops::tb0_not_written, "level\\regl_lvl.tb0",
       "\n Unable to write filelevel\\regl_lvl.tb0\n Possible cause(s):\n disk full or file "
       "size limit\n or the disk failed\n"},
  };
  for (const auto& c : cases) {
    RunConsole out;
    std::ostringstream err;
    try {
      raise_stop(out, c.stop, c.argument);
      // Reached only if raise_stop returns instead of throwing.
      ADD_FAILURE() << c.stop.text << ": no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.text(), c.stop.text);
    }
    EXPECT_EQ(out.str(), c.lines) << c.stop.text;
    // Under --quiet the other console lines are dropped, the stop lines are not.
    std::ostringstream quiet_out;
    RunConsole quiet(quiet_out, err, true);
    // Must not show up in quiet_out, which is compared below with the stop's lines alone.
    quiet << " a line of the run\n";
    EXPECT_THROW(raise_stop(quiet, c.stop, c.argument), RunStop);
    EXPECT_EQ(quiet_out.str(), c.lines) << c.stop.text;
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
}  // namespace quellix
