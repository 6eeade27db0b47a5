/*
 * Drives a whole run from outside: arguments and a fixed date go in, and the exit status, the
 * console text and the files left in a scratch folder are checked. The cases follow the order of a
 * run, in which the banner and the opening of the configuration come before the start record in
 * runReport.txt, and the clock and the year are read after it. What the log holds therefore shows
 * how far a run got. Usage errors end with 2, other stops with 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>

#include "common/stop.hpp"
#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

using testing::day;
using testing::Watershed;

TEST(RunYear, FirstFourCharactersAsAnIntegerField) {
  struct Case {
    std::string arg;
    int want;
  };
  const Case cases[] = {
      {"2020_level.cfg", 2020}, {"2020", 2020}, {"20 1x", 201},  // a blank is ignored
      {"2 20.cfg", 220},        {"  ", 0},      {"", 0},        {"-202_x", -202}, {"+999", 999},
  };
  // Blanks drop out instead of counting as zeros: "20 1x" is cut to "20 1" and gives 201, while an
  // empty or all-blank field gives 0.
  for (const auto& c : cases) EXPECT_EQ(read_run_year(c.arg), c.want) << c.arg;
  // A sign needs a digit after it and may only lead, so "-   " and "2-20" stop the run just as
  // letters do.
  for (const std::string bad : {"abcd.cfg", "20a0.cfg", "-   ", "2-20"}) {
    EXPECT_THROW(read_run_year(bad), RunStop) << bad;
  }
}

TEST(RunFrame, MissingArgumentPrintsUsageAndWritesNothing) {
  Watershed w;
  const auto r = w.run({}, day(2020, 3, 15));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.console.find("usage: quellix"), std::string::npos);
  EXPECT_FALSE(w.exists("runReport.txt"));
}

TEST(RunFrame, HelpAndVersionTouchNoFile) {
  Watershed w;
  for (const std::string arg : {"--help", "-h", "--version"}) {
    const auto r = w.run({arg}, day(2020, 3, 15));
    EXPECT_EQ(r.status, 0) << arg;
    EXPECT_NE(r.console.find("quellix 1."), std::string::npos) << arg;
  }
  EXPECT_TRUE(std::filesystem::is_empty(w.dir()));
}

// A run started in the wrong folder leaves nothing there.
TEST(RunFrame, MissingConfigurationStopsAt128AndLogsNothing) {
  Watershed w;
  w.write("runReport.txt", " earlier line\n");
  const auto r = w.run({"2020_levle.cfg   "}, day(2020, 3, 15));
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> want = {" Problems opening 2020_levle.cfg", " Check spelling",
                                         "Quellix stopped @ 128"};
  // The blanks typed after the name are gone from the message.
  EXPECT_EQ(r.tail(3), want);
  EXPECT_EQ(w.read("runReport.txt"), " earlier line\n");
  EXPECT_FALSE(w.exists("debug"));
  // The first folder shows an existing log left unchanged; this one, which starts with no log,
  // shows that none is created.
  Watershed empty;
  empty.run({"2020_level.cfg"}, day(2020, 3, 15));
  EXPECT_TRUE(std::filesystem::is_empty(empty.dir()));
}

TEST(RunFrame, UnexpectedFailureEndsWithOneLineAndStatus1) {
  // Whatever escapes the phases (memory exhausted, any other failure) must
  // still end the run with a last line and status 1, never a crash or a 0.
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string last_line;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "Quellix: out of memory"},
      {"any other failure", [] { throw std::runtime_error("clock unavailable"); },
       "Quellix: clock unavailable"},
  };
  for (const auto& c : cases) {
    Watershed w;
    w.write("2020_level.cfg", ":Projection UTM\n");
    const auto previous = std::filesystem::current_path();
    // run_main works in the current folder, so the test enters the scratch folder and goes back
    // before w leaves scope.
    std::filesystem::current_path(w.dir());
    std::ostringstream console;
    // The clock is the first seam a run calls after its start record.
    const int status = run_main({"2020_level.cfg"}, console, [&c]() -> LocalTime {
      // Both cases throw here, so the empty time below is never returned.
      c.fail();
      return {};
    });
    std::filesystem::current_path(previous);
    EXPECT_EQ(status, 1) << c.name;
    testing::RunResult r;
    r.console = console.str();
    EXPECT_EQ(r.tail(1), std::vector<std::string>{c.last_line}) << c.name;
    EXPECT_EQ(w.read("runReport.txt"), " Quellix.exe - started\n") << c.name;
  }
}

TEST(RunFrame, RunLogRecordStandsOnItsOwnLine) {
  Watershed w;
  w.write("runReport.txt", " line without end");
  w.write("2020_x.cfg", "");
  w.run({"2020_x.cfg"}, day(2020, 3, 15));
  // The old log lacks a final line end, so the run adds one before its record; otherwise the two
  // would share a line.
  EXPECT_EQ(w.read("runReport.txt"), " line without end\n Quellix.exe - started\n");
}

TEST(RunFrame, ArgumentIsCutTo80Characters) {
  Watershed w;
  const std::string name = "2020_" + std::string(90, 'a');
  const auto r = w.run({name}, day(2020, 3, 15));
  // The name has 95 characters; the cut keeps "2020_" and 75 of the 90 letters.
  EXPECT_TRUE(r.has_line(" Problems opening " + name.substr(0, 80)));
}

TEST(RunFrame, NonNumericYearIsOneClearLine) {
  Watershed w;
  w.write("level.cfg", "x\n");
  const auto r = w.run({"level.cfg"}, day(2020, 3, 15));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.tail(1)[0].find("must be the year of the run"), std::string::npos);
  // The year is taken from "leve" only after the start record is written, so that record stays.
  EXPECT_EQ(w.read("runReport.txt"), " Quellix.exe - started\n");
}

TEST(RunFrame, StartBannerKeepsItsBox) {
  Watershed w;
  const auto r = w.run({"2020_x.cfg"}, day(2020, 3, 15));
  const auto lines = r.lines();
  // Stops the test here if lines are missing, since the checks below index up to 18.
  ASSERT_GE(lines.size(), 21u);
  // Each box line is one blank plus 56 characters.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)].size(), 57u) << i;
  EXPECT_EQ(lines[0], " " + std::string(56, '*'));
  EXPECT_EQ(lines[10], " *     Write yyymmdd_str.tb0 files from raw data        *");
  EXPECT_EQ(lines[17], "");
  EXPECT_EQ(lines[18], " Must be executed in the watershed working directory");
}

}  // namespace
}  // namespace quellix
