// The turn of the year, as the guide's "The new year" walks through it: the
// last runs of the old configuration, a copy for the new year that still names
// last year's product, and the new configuration's first day, which has no row
// to write yet. One station; today's download on each day holds its readings
// of the 30 days before, every hour at 5 past, in the provider's -05:00.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/calendar.hpp"
#include "common/platform.hpp"
#include "tests/Utilities/watershed.hpp"

namespace quellix {
namespace {

using testing::day;
using testing::RunResult;
using testing::Watershed;

const std::string kOldConfig =
    ":Projection          LATLONG\n:Ellipsoid           WGS84\n:deltaT              1\n"
    ":outputFile          level\\20260101_lvl.tb0\n..\\..\\wsc\\20261201\\ON_\n";

// The provider's file of 02GA003 downloaded on `download` (y, m, d): hourly
// readings from `days` days before the download's day up to its 08:00.
std::string provider_file(int y, int m, int d, int days = 30) {
  // `days` days back from the download's day.
  int ry = y, rm = m, rd = d;
  for (int k = 0; k < days; ++k) {
    if (--rd == 0) {
      if (--rm == 0) rm = 12, --ry;
      rd = days_in_month_every_fourth(ry, rm);
    }
  }
  std::string text = testing::kProviderHeading;
  for (;;) {
    for (int h = 0; h < 24; ++h) {
      if (ry == y && rm == m && rd == d && h > 8) return text;
      char line[96];
      std::snprintf(line, sizeof line, "02GA003,%04d-%02d-%02dT%02d:05:00-05:00,%d.25,,,1,,,,\n",
                    ry, rm, rd, h, 100 + rd);
      text += line;
    }
    if (++rd > days_in_month_every_fourth(ry, rm)) {
      rd = 1;
      if (++rm > 12) rm = 1, ++ry;
    }
  }
}

class NewYear : public ::testing::Test {
 protected:
  NewYear() {
    w_.write("basin/grand/2026_level.cfg", kOldConfig);
    w_.write("basin/grand/level_station_list.xyz", "-80.31575 43.35311 02GA003\n");
    w_.mkdir("basin/grand/level");
    w_.mkdir("basin/grand/debug");
    download(2026, 12, 1);
  }
  // Today's download, as wscfetch makes it.
  void download(int y, int m, int d, int days = 30) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "%04d%02d%02d", y, m, d);
    w_.write(std::string("wsc/") + folder + "/ON_02GA003_daily_hydrometric.csv",
             provider_file(y, m, d, days));
  }
  // wscfetch --add-entry: today's entry as the configuration's new last line.
  void add_entry(const std::string& config, const std::string& date) {
    w_.write("basin/grand/" + config,
             w_.read("basin/grand/" + config) + "..\\..\\wsc\\" + date + "\\ON_\n");
  }
  RunResult run(const std::vector<std::string>& args, LocalTime now) const {
    return testing::run_in(w_.path("basin/grand"), args, now);
  }
  std::string product(const std::string& name) const {
    return w_.read_bytes("basin/grand/level/" + name);
  }
  // The lines after :endHeader (the header holds the run's date).
  static std::string data_block(const std::string& tb0) {
    const std::size_t at = tb0.find(":endHeader");
    return at == std::string::npos ? std::string() : tb0.substr(at);
  }
  // Data rows of a product: the lines after :endHeader.
  static std::size_t rows(const std::string& tb0) {
    const std::size_t at = tb0.find(":endHeader");
    if (at == std::string::npos) return 0;
    std::size_t n = 0;
    for (std::size_t k = tb0.find('\n', at) + 1; k < tb0.size(); k = tb0.find('\n', k) + 1) {
      ++n;
      if (tb0.find('\n', k) == std::string::npos) break;
    }
    return n;
  }

  Watershed w_;
};

TEST_F(NewYear, TheStepsOfFirstJanuary) {
  // 31 December: the last day of 2026, its entry moved to today by the date rule.
  download(2026, 12, 31);
  RunResult r = run({"2026_level.cfg"}, day(2026, 12, 31));
  ASSERT_EQ(r.status, 0) << r.errors;

  // 1 January 2027, step 1: the old configuration finishes 2026 from today's
  // download, and says that today is past its year.
  download(2027, 1, 1);
  add_entry("2026_level.cfg", "20270101");
  r = run({"2026_level.cfg"}, day(2027, 1, 1));
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(
      r.warns("today (2027-01-01) is past the run's year 2026: its products end on "
              "31 December 2026"))
      << r.errors;
  EXPECT_TRUE(r.warns("start 2027 with wscfetch --new-year 2026_level.cfg")) << r.errors;
  const std::string year_2026 = product("20260101_lvl.tb0");
  EXPECT_EQ(rows(year_2026), 8760u);
  EXPECT_TRUE(year_2026.find(":StartDate          2026/01/01") != std::string::npos);

  // Step 2, done halfway: a copy that still names the 2026 product stops
  // before anything is read or written, and names the line to change.
  w_.write("basin/grand/2027_level.cfg", w_.read("basin/grand/2026_level.cfg"));
  for (const auto& args : {std::vector<std::string>{"2027_level.cfg"},
                           std::vector<std::string>{"--check", "2027_level.cfg"}}) {
    r = run(args, day(2027, 1, 1));
    EXPECT_EQ(r.status, 1) << args.front();
    const std::string expected =
        "level\\20260101_lvl.tb0 holds the year 2026 and this run is of 2027: it is not replaced "
        "by another year's rows; name this year's product in 2027_level.cfg, line 4: "
        ":outputFile level\\20270101_lvl.tb0";
    EXPECT_TRUE(r.console.find(expected) != std::string::npos) << r.console;
    EXPECT_TRUE(product("20260101_lvl.tb0") == year_2026);
  }
  EXPECT_FALSE(w_.exists("basin/grand/level/20270101_lvl.tb0"));

  // Step 2 done: this year's product and today's entry only. On 1 January
  // there is no row to write yet: status 3, and nothing holding readings is
  // replaced.
  w_.write("basin/grand/2027_level.cfg",
           ":Projection          LATLONG\n:Ellipsoid           WGS84\n:deltaT              1\n"
           ":outputFile          level\\20270101_lvl.tb0\n..\\..\\wsc\\20270101\\ON_\n");
  // --check works the same day: the configuration is ready, only the rows
  // wait for tomorrow.
  r = run({"--check", "2027_level.cfg"}, day(2027, 1, 1));
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(r.console.find("check: the dated product has no row to write: today is 1 January, "
                             "the first day of 2027") != std::string::npos)
      << r.console;
  EXPECT_TRUE(
      r.has_line("check: a run today has no row to write; tomorrow's run writes its "
                 "first rows"))
      << r.console;
  r = run({"2027_level.cfg"}, day(2027, 1, 1));
  EXPECT_EQ(r.status, 3) << r.errors;
  EXPECT_TRUE(
      r.errors.starts_with("verdict: needs a look: today is 1 January, the first day of "
                           "2027: the dated product has no row yet; its first rows, "
                           "from the readings of 31 December 21:00 on, come with "
                           "tomorrow's run\n"))
      << r.errors;
  EXPECT_TRUE(
      r.warns("the dated product has no row to write: today is 1 January, the first day "
              "of 2027"))
      << r.errors;
  EXPECT_TRUE(product("20260101_lvl.tb0") == year_2026);

  // 2 January: the first day of 2027 is written.
  download(2027, 1, 2);
  add_entry("2027_level.cfg", "20270102");
  r = run({"2027_level.cfg"}, day(2027, 1, 2));
  EXPECT_EQ(r.status, 0) << r.errors;
  const std::string year_2027 = product("20270101_lvl.tb0");
  EXPECT_EQ(rows(year_2027), 24u);
  EXPECT_TRUE(product("20260101_lvl.tb0") == year_2026);

  // No clock hour falls between the two years: 2026's last row holds
  // 31 December 20:05 (131.25), and 2027's first four rows the hours from
  // 21:05 to 1 January 00:05 (101.25) that the downloads of 2027 hold.
  const std::string nl(platform::kLineEnd);
  EXPECT_TRUE(year_2026.ends_with("131.250" + nl)) << year_2026.substr(year_2026.size() - 40);
  std::size_t at = year_2027.find('\n', year_2027.find(":endHeader")) + 1;
  for (const char* want : {"131.250", "131.250", "131.250", "101.250", "101.250"}) {
    const std::size_t end = year_2027.find('\n', at);
    EXPECT_EQ(year_2027.substr(at, end - at),
              std::string(20, ' ') + "     " + want + (nl.size() == 2 ? "\r" : ""));
    at = end + 1;
  }
}

// The old configuration kept in daily use after New Year warns on each day;
// one reprocessing a past year from its own downloads does not.
TEST_F(NewYear, PastYearWarnedOnlyWhileInDailyUse) {
  RunResult r = run({"2026_level.cfg"}, day(2027, 1, 5));
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_FALSE(r.warns("past the run's year")) << r.errors;
  download(2027, 1, 5);
  add_entry("2026_level.cfg", "20270105");
  r = run({"2026_level.cfg"}, day(2027, 1, 5));
  EXPECT_TRUE(r.warns("today (2027-01-05) is past the run's year 2026")) << r.errors;
  r = run({"--check", "2026_level.cfg"}, day(2027, 1, 5));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.console.find("check: today (2027-01-05) is past the run's year 2026") !=
              std::string::npos)
      << r.console;
  // A year later, that configuration reprocesses 2026 from downloads none of
  // which is of today's year: no word.
  r = run({"2026_level.cfg"}, day(2028, 1, 5));
  EXPECT_FALSE(r.warns("past the run's year")) << r.errors;
}

// A finished year run again in January reads its last entry as written: a
// later download that no longer reaches back to 31 December (here one of two
// days) takes no hour away from the year's product. This year's
// configuration still reads today's folder in place of its last entry.
TEST_F(NewYear, AFinishedYearKeepsItsLastEntry) {
  download(2027, 1, 1);
  add_entry("2026_level.cfg", "20270101");
  RunResult r = run({"2026_level.cfg"}, day(2027, 1, 1));
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string year_2026 = product("20260101_lvl.tb0");
  // 31 December holds a reading in every hour: 31.25 each, in the last rows.
  const std::string last_value = "131.250" + std::string(platform::kLineEnd);
  EXPECT_TRUE(year_2026.ends_with(last_value)) << year_2026.substr(year_2026.size() - 40);

  download(2027, 1, 5, 2);
  struct Case {
    const char* name;
    std::string config;
    LocalTime today;
    std::string last_read;  // the last download as --check lists it
  };
  const Case cases[] = {
      {"a finished year, a few days on", "2026_level.cfg", day(2027, 1, 5),
       "download 2: ..\\..\\wsc\\20270101\\ON_\n"},
      {"a finished year, a year on", "2026_level.cfg", day(2028, 1, 3),
       "download 2: ..\\..\\wsc\\20270101\\ON_\n"},
      {"this year", "2027_level.cfg", day(2027, 1, 5),
       "download 1: ..\\..\\wsc\\20270105\\ON_  (today's folder, by the date rule)\n"},
  };
  w_.write("basin/grand/2027_level.cfg",
           ":Projection          LATLONG\n:Ellipsoid           WGS84\n:deltaT              1\n"
           ":outputFile          level\\20270101_lvl.tb0\n..\\..\\wsc\\20270101\\ON_\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r = run({"--check", c.config}, c.today);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(r.console.find(c.last_read) != std::string::npos) << r.console;
    r = run({c.config}, c.today);
    EXPECT_EQ(r.status, 0) << r.errors;
    // The date rule prints the entry it moved, once per station.
    EXPECT_EQ(r.console.find("..\\..\\wsc\\20270105\\ON_\n") != std::string::npos,
              c.config == "2027_level.cfg")
        << r.console;
    if (c.config == "2026_level.cfg") {
      // Every run of the finished year writes the rows of 1 January's run again.
      EXPECT_TRUE(data_block(product("20260101_lvl.tb0")) == data_block(year_2026));
    }
  }
  // This year's product was read from today's folder alone, whose file begins on
  // 3 January: its first row is empty.
  const std::string year_2027 = product("20270101_lvl.tb0");
  EXPECT_EQ(rows(year_2027), 96u);
  const std::size_t first_row = year_2027.find('\n', year_2027.find(":endHeader")) + 1;
  EXPECT_EQ(year_2027.substr(first_row, 32), std::string(20, ' ') + "    -999.000");
}

// A year that has ended is complete when every station has a value in its
// last row (31 December 23:00, the readings of 20:00): its run says so, or
// names the rows still missing and says to run it again after the next
// download; while the new year is not started, that comes first. The run,
// --check and the page say the same, and --strict gives 4 until complete.
TEST_F(NewYear, AYearThatHasEndedIsCompleteOrSaysWhatIsMissing) {
  download(2026, 12, 31);
  add_entry("2026_level.cfg", "20261231");
  // 1 January's file holds its heading only: 31 December ends at 08:05.
  w_.write("wsc/20270101/ON_02GA003_daily_hydrometric.csv", testing::kProviderHeading);
  add_entry("2026_level.cfg", "20270101");
  const std::string not_complete =
      "the products of 2026 are not complete: 0 of 1 stations have a value in the year's last "
      "row, dated 2026-12-31 23:00 (the readings of 2026-12-31 20:00, the provider's standard "
      "time); 02GA003: no value in its last 12 rows, 2026-12-31 12:00 to 2026-12-31 23:00: its "
      "file of download 3 (..\\..\\wsc\\20270101\\) holds only its heading: the provider had "
      "sent no reading yet";
  const std::string again =
      "; run it again after the next download (wscfetch --add-entry 2026_level.cfg, then quellix "
      "2026_level.cfg)";
  struct Step {
    const char* name;
    std::function<void()> before;
    LocalTime today;
    int strict;
    std::string verdict_starts, verdict_ends;
    const char* page_word;
    const char* tag;
  };
  const Step steps[] = {
      {"1 January, the new year not started", [] {}, day(2027, 1, 1), 4,
       "verdict: needs a look: 2026's products end on 31 December; start 2027 with wscfetch "
       "--new-year 2026_level.cfg (the readings of 2027 in its entries are in no product until "
       "then); " +
           not_complete,
       again, "Needs a look", "incomplete"},
      {"1 January, 2027 started",
       [this] {
         w_.write("basin/grand/2027_level.cfg",
                  ":Projection          LATLONG\n:Ellipsoid           WGS84\n"
                  ":deltaT              1\n:outputFile          level\\20270101_lvl.tb0\n"
                  "..\\..\\wsc\\20270101\\ON_\n");
       },
       day(2027, 1, 1), 4, "verdict: needs a look: " + not_complete, again, "Not complete",
       "incomplete"},
      {"2 January, the late hours in the next download",
       [this] {
         download(2027, 1, 2);
         add_entry("2026_level.cfg", "20270102");
       },
       day(2027, 1, 2), 0,
       "verdict: complete: the products of 2026 are complete: 1 of 1 stations have a value in "
       "the year's last row, dated 2026-12-31 23:00 (the readings of 2026-12-31 20:00, the "
       "provider's standard time); the hours after it are in 2027's first rows",
       "", "Complete", "complete"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    const RunResult r = run({"--strict", "--report", "morning.html", "2026_level.cfg"}, step.today);
    EXPECT_EQ(r.status, step.strict) << r.errors;
    const std::string verdict = r.errors.substr(0, r.errors.find('\n'));
    EXPECT_TRUE(verdict.starts_with(step.verdict_starts)) << verdict;
    EXPECT_TRUE(verdict.ends_with(step.verdict_ends)) << verdict;
    const RunResult check = run({"--check", "2026_level.cfg"}, step.today);
    EXPECT_TRUE(check.has_line(verdict)) << check.console;
    const std::string page = w_.read("basin/grand/morning.html");
    EXPECT_NE(page.find("<p class=\"word\">" + std::string(step.page_word) + "</p>"),
              std::string::npos);
    EXPECT_NE(page.find("\">" + std::string(step.tag) + "</span>"), std::string::npos);
    EXPECT_EQ(page.find("\">reporting</span>"), std::string::npos);
    // Once its newest reading is 1 January 00:05, it is in the next year's first rows.
    EXPECT_EQ(page.find("past the year's last row, it is in the first rows of 2027's product") !=
                  std::string::npos,
              step.strict == 0);
    EXPECT_EQ(page.find("reaches the product with the next day's run"), std::string::npos);
  }
}

// Reprocessing last year with this year's product named: the newer year is
// kept just the same.
TEST_F(NewYear, AProductOfALaterYearIsKeptToo) {
  // The 2026 configuration names a product that now holds 2027.
  const std::string product_2027 =
      "########################################\n"
      ":StartDate          2027/01/01   0:00:00\n:endHeader\n  1.0\n";
  w_.write("basin/grand/level/20260101_lvl.tb0", product_2027);
  const RunResult r = run({"2026_level.cfg"}, day(2027, 1, 5));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.console.find("level\\20260101_lvl.tb0 holds the year 2027 and this run is of "
                             "2026") != std::string::npos)
      << r.console;
  EXPECT_EQ(w_.read_bytes("basin/grand/level/20260101_lvl.tb0"), product_2027);
}

}  // namespace
}  // namespace quellix
