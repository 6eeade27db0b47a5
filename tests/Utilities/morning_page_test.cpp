// The morning page (--report FILE): its verdict, station rows, charts,
// warnings and products, its escaping, where it goes, and that a page that
// cannot be written changes nothing else. The watershed: basins/w with two
// stations, 02GA003 (hourly readings on 1 and 2 January 2020, none from 10:00
// to 12:59 on the 2nd) and 02GA034 (1 January only: silent on the 3rd); the
// downloads of 2 and 3 January, and a comment line the run warns about. Runs
// are on 3 January 2020 at 10:30.
#include "Utilities/morning_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Utilities/level_products.hpp"
#include "Utilities/page_charts.hpp"
#include "Utilities/run_state.hpp"
#include "common/interrupt.hpp"
#include "common/svg_chart.hpp"
#include "common/version.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/common/forced_threads.hpp"
#include "tests/common/system_headers.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::RunResult;
using testing::Watershed;

std::string hourly(const std::string& station, int last_day, bool gap) {
  std::string text = testing::kProviderHeading;
  for (int d = 1; d <= last_day; ++d) {
    for (int h = 0; h < 24; ++h) {
      if (gap && d == 2 && h >= 10 && h <= 12) continue;
      char line[96];
      std::snprintf(line, sizeof line, "%s,2020-01-%02dT%02d:05:00-05:00,%d.5,,,1,,,,\n",
                    station.c_str(), d, h, 100 + d * 24 + h);
      text += line;
    }
  }
  return text;
}

// basins/w (or `folder`) as the file's first comment tells.
testing::WatershedPreset morning(const fs::path& folder = "basins/w") {
  testing::WatershedPreset p;
  p.basin = folder;
  p.in_basin = {
      {"2020_level.cfg", testing::config(testing::kEntries + "# the downloads of January\n",
                                         "level\\20200101_lvl.tb0")},
      {"level_station_list.xyz", testing::kTwoStations}};
  p.folders = {"level", "debug"};
  for (const char* download : {"20200102", "20200103"}) {
    const std::string at = std::string("wsc/") + download + "/ON_";
    p.files.emplace_back(at + "02GA003_daily_hydrometric.csv", hourly("02GA003", 2, true));
    p.files.emplace_back(at + "02GA034_daily_hydrometric.csv", hourly("02GA034", 1, false));
  }
  return p;
}

// The page the run wrote in its working folder, as bytes.
std::string page_of(const Watershed& scene, const std::string& name = "morning.html") {
  return scene.read_bytes(name);
}

// The texts between each `open` and the next `close` in `text`.
std::vector<std::string> between(const std::string& text, const std::string& open,
                                 const std::string& close) {
  std::vector<std::string> out;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const std::size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// The page names nothing outside itself: no script, style sheet, font or
// image to fetch, no address of any kind.
::testing::AssertionResult SelfContained(const std::string& page) {
  for (const char* part : {"http:", "https:", "//", "src=", "<script", "<link", "<img", "url(",
                           "@import", "xmlns", "<iframe", "<object", "<embed"}) {
    if (page.find(part) != std::string::npos) {
      return ::testing::AssertionFailure() << "the page holds \"" << part << "\"";
    }
  }
  for (const std::string& href : between(page, "href=\"", "\"")) {
    if (!href.starts_with("#")) return ::testing::AssertionFailure() << "href=\"" << href << "\"";
  }
  return ::testing::AssertionSuccess();
}

TEST(MorningPage, TellsTheVerdictStationsWarningsAndProducts) {
  Watershed scene(morning());
  const RunResult r = scene.run({"--report", "morning.html", "2020_level.cfg"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string page = page_of(scene);
  EXPECT_TRUE(SelfContained(page));
  EXPECT_TRUE(
      page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width"), std::string::npos);

  // The verdict on top, in words, with the verdict line the run told.
  const std::string verdict_line = r.errors.substr(0, r.errors.find('\n'));
  ASSERT_TRUE(verdict_line.starts_with("verdict: needs a look: ")) << verdict_line;
  const std::size_t verdict = page.find("<header class=\"verdict look\"");
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_LT(verdict, page.find("<h2"));
  EXPECT_NE(page.find("<p class=\"word\">Needs a look</p>"), std::string::npos);
  EXPECT_NE(page.find("1 of 2 stations are reporting: a value in the product's last 24 hours and a "
                      "reading in the last 24 hours"),
            std::string::npos);
  EXPECT_NE(page.find("<p class=\"line wide\">" + svg::escape_text(verdict_line) + "</p>"),
            std::string::npos);
  for (const std::string& fact :
       std::vector<std::string>{"<dt>Run's clock</dt><dd>2020-01-03 10:30:00 (UTC+00:00)</dd>",
                                "<dt>Configuration</dt><dd>2020_level.cfg</dd>",
                                "<dt>Exit status</dt><dd>0 (Normal ending)</dd>",
                                "<dt>Program</dt><dd>quellix " + std::string(kVersion) + "</dd>"}) {
    EXPECT_NE(page.find(fact), std::string::npos) << fact;
  }

  // One row per station, in list order, each with its facts and one chart.
  const std::vector<std::string> rows = between(page, "<section class=\"station", "</section>");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with("\" id=\"s-02GA003\">")) << rows[0].substr(0, 60);
  EXPECT_TRUE(rows[1].starts_with(" silent\" id=\"s-02GA034\">")) << rows[1].substr(0, 60);
  EXPECT_NE(rows[0].find("<p>2 of 2 files read; 42 of 48 hours with data</p>"), std::string::npos);
  // One time base, the product's rows: its newest value where the ring is,
  // and the provider's newest reading dated as a row would date it (23:05
  // in the station's standard time is 02:05 in row time), past the
  // product's last row, with the rise the product does not hold yet.
  EXPECT_NE(rows[0].find("Newest in the product: <strong>168.500 m</strong>, row 2020-01-02 "
                         "23:00 (the ring)."),
            std::string::npos)
      << rows[0];
  EXPECT_NE(rows[0].find("Newest reading: 171.500 m, at 2020-01-03 02:05, 6 hours before the "
                         "run's clock; past the product's last row, it reaches the product with "
                         "the next day's run (+300.0 cm on the product's newest)."),
            std::string::npos)
      << rows[0];
  EXPECT_NE(rows[1].find("Newest reading: 147.500 m, at 2020-01-02 02:05, 30 hours before the "
                         "run's clock."),
            std::string::npos)
      << rows[1];
  // 02GA003's three hours without a reading on the 2nd: a hole the
  // provider left, shown but not judged.
  EXPECT_NE(rows[0].find("<strong>Hole:</strong> 02GA003 3 rows, 2020-01-02 13:00 to "
                         "2020-01-02 15:00 (the provider sent none"),
            std::string::npos)
      << rows[0];
  EXPECT_EQ(rows[0].find(">hole</span>"), std::string::npos);
  EXPECT_EQ(count(rows[0], "<rect class=\"band\""), 1u);  // shaded on its chart
  // 02GA034's empty rows after its readings of the 1st: its product's last 21.
  EXPECT_EQ(count(rows[1], "<rect class=\"band\""), 1u);
  EXPECT_NE(rows[1].find("<strong>Hole:</strong> 02GA034 21 rows, 2020-01-02 03:00 to "
                         "2020-01-02 23:00"),
            std::string::npos)
      << rows[1];
  EXPECT_NE(page.find("Times are the product's row times"), std::string::npos);
  EXPECT_EQ(rows[0].find("Why:"), std::string::npos);
  EXPECT_NE(rows[1].find("<strong>Why:</strong> readings older than 24 hours: the gauge is "
                         "silent or the latest download failed"),
            std::string::npos);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(count(rows[k], "<svg "), 1u);
    EXPECT_NE(rows[k].find("viewBox=\"0 0 "), std::string::npos);
    EXPECT_EQ(rows[k].find(" width=\"100%\""), std::string::npos);  // the page's style gives it
    EXPECT_NE(rows[k].find("<title>" + std::string(k == 0 ? "02GA003" : "02GA034") +
                           ": water level of the last 7 days (m)</title>"),
              std::string::npos);
    EXPECT_EQ(count(rows[k], "<circle class=\"newest\""), 1u) << "the newest reading marked";
  }
  // The hours without a reading leave a gap: two runs of the line around it.
  const auto runs = [](const std::string& row) {
    const std::vector<std::string> d = between(row, "<path data-column=\"1\"", "/>");
    return d.size() == 1 ? count(d[0], "M") : 0u;
  };
  EXPECT_EQ(runs(rows[0]), 2u);
  EXPECT_EQ(runs(rows[1]), 1u);
  // The newest row of 02GA003, dated 2 January 23:00, holds the readings of
  // 20:00 (168.5 m): the ring's value.
  EXPECT_NE(rows[0].find(">newest 168.500</text>"), std::string::npos);
  // The charts share one time axis: the same tick labels under each.
  EXPECT_EQ(between(rows[0], "text-anchor=\"middle\">2020-", "<"),
            between(rows[1], "text-anchor=\"middle\">2020-", "<"));

  // The warnings, in the order told, then the lines passed over.
  const std::vector<std::string> told = r.warnings();
  ASSERT_GE(told.size(), 2u);
  std::vector<std::string> escaped;
  for (const std::string& w : told) escaped.push_back(svg::escape_text(w));
  const std::string warnings = between(page, "<ol class=\"warnings\">", "</ol>").at(0);
  EXPECT_EQ(between(warnings, "<li>", "</li>"), escaped);
  EXPECT_NE(page.find("<p id=\"passed-over\">Lines passed over: 0.</p>"), std::string::npos);

  // The products written: name, rows, the date of the last data row.
  EXPECT_NE(page.find("<tr><td class=\"mono\">level\\20200101_lvl.tb0</td><td>48</td>"
                      "<td>2020-01-02 23:00</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td class=\"mono\">level\\regl_lvl.tb0</td><td>48</td>"
                      "<td>none</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td class=\"mono\">level\\glb_lvl.tb0</td><td>192</td>"
                      "<td>none</td></tr>"),
            std::string::npos);
}

// The charts are drawn on a thread of their own while the products are
// written, while the summary is told, or with the page (one thread): the
// page is the same, holes shaded, whichever it was.
TEST(MorningPage, IsTheSameWhicheverThreadDrewTheCharts) {
  std::vector<std::string> pages;
  for (const int threads : {1, 2, 8}) {
    const testing::ForcedThreads forced(threads);
    Watershed scene(morning());
    ASSERT_EQ(scene.run({"--report", "morning.html", "2020_level.cfg"}).status, 0) << threads;
    std::string page = page_of(scene);
    // The working folder, which differs from one scene to the next (and is
    // written in the system's own form).
    const std::string folder = scene.dir().string();
    for (std::size_t at = page.find(folder); at != std::string::npos; at = page.find(folder)) {
      page.replace(at, folder.size(), "FOLDER");
    }
    const std::string facts = "<dt>Working folder</dt><dd>";
    if (const std::size_t at = page.find(facts); at != std::string::npos) {
      const std::size_t from = at + facts.size();
      page.replace(from, page.find("</dd>", from) - from, "FOLDER");
    }
    EXPECT_EQ(count(page, "<rect class=\"band\""), 2u) << threads;
    pages.push_back(page);
  }
  EXPECT_EQ(pages[1], pages[0]);
  EXPECT_EQ(pages[2], pages[0]);
}

// The charts are drawn while the placeholders overwrite the table's first
// rows: a week that begins among those rows is kept apart, any other read
// where it lies, and either way each chart holds its week's readings.
TEST(MorningPage, TheChartsKeepTheirRowsFromThePlaceholders) {
  // The week's first row: the placeholders' last, the one after, later on.
  for (const int first_row : {kPlaceholderRows, kPlaceholderRows + 1, 233}) {
    RunState state;
    allocate_tables(state, 1, MatrixStart::filled);
    state.station_count = 1;
    state.station_ids = {"02GA003"};
    state.year_run = 2026;
    state.step_hours = 1;
    state.hours_to_write = first_row + 167;
    for (int r = 1; r <= state.hours_to_write; ++r) {
      state.outarray.at(r, 1) = 100.0f + static_cast<float>(r);
    }
    state.clock = [] { return day(2026, 1, 20, 10, 0); };
    PageNotes notes;
    take_chart_rows(notes, state);
    for (int r = 1; r <= kPlaceholderRows; ++r) state.outarray.at(r, 1) = kNoData;
    const svg::ChartValues v =
        page_chart_values(notes.chart_levels.get(), notes.chart_rows, notes.chart_columns, 0);
    ASSERT_EQ(v.count, 168u) << first_row;
    for (std::size_t i = 0; i < v.count; ++i) {
      ASSERT_EQ(v.at(i), 100.0f + static_cast<float>(first_row + static_cast<int>(i)))
          << first_row << ", row " << i;
    }
  }
}

TEST(MorningPage, AChartOfOldDataSaysHowOld) {
  Watershed scene(morning());
  const RunResult r =
      scene.run({"--report", "morning.html", "2020_level.cfg"}, day(2020, 2, 11, 6, 0));
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::vector<std::string> rows =
      between(page_of(scene), "<section class=\"station", "</section>");
  ASSERT_EQ(rows.size(), 2u);
  // The dated product's last week holds no reading: "no values", and how old
  // the newest is (2 January 23:00 and 1 January 23:00 as the product dates
  // them, 39 and 40 days before 11 February 06:00).
  EXPECT_NE(rows[0].find(">newest data 39 days before today</text>"), std::string::npos);
  EXPECT_NE(rows[1].find(">newest data 40 days before today</text>"), std::string::npos);
  EXPECT_NE(rows[0].find(">no values</text>"), std::string::npos);
}

// A chart holds the product's last week, 168 hourly rows: the newest row
// holds 02GA003's reading of 9 January 23:05, and 02GA034's newest, of 2
// January 20:05, lies in the row just before the week.
TEST(MorningPage, AChartHoldsTheLastWeeksRowsOnly) {
  Watershed scene(morning());
  std::string until_20 = hourly("02GA034", 2, false);
  for (int k = 0; k < 3; ++k) until_20.erase(until_20.rfind('\n', until_20.size() - 2) + 1);
  scene.file("wsc/20200110/ON_02GA003_daily_hydrometric.csv", hourly("02GA003", 9, false));
  scene.file("wsc/20200110/ON_02GA034_daily_hydrometric.csv", until_20);
  const RunResult r =
      scene.run({"--report", "morning.html", "2020_level.cfg"}, day(2020, 1, 10, 6, 0));
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::vector<std::string> rows =
      between(page_of(scene), "<section class=\"station", "</section>");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].find(">no values</text>"), std::string::npos);
  EXPECT_NE(rows[1].find(">no values</text>"), std::string::npos) << rows[1].substr(0, 600);
}

// The overview tells each station's rise since the last run: its newest
// value against the newest of the product this run replaces, a column only
// when some station has one.
TEST(MorningPage, TheOverviewTellsTheRiseSinceTheLastRun) {
  Watershed scene(morning());
  RunResult r = scene.run({"--report", "morning.html", "2020_level.cfg"}, day(2020, 1, 3, 10, 30));
  ASSERT_EQ(r.status, 0) << r.errors;
  std::string page = page_of(scene);
  EXPECT_NE(page.find("<section class=\"overview\""), std::string::npos);
  EXPECT_EQ(page.find("Since the last run"), std::string::npos);  // no product before

  // The next morning 02GA003's newest is 3 January 23:05 (195.5), a day
  // after 2 January 23:05 (171.5); 02GA034 has nothing newer.
  scene.file("wsc/20200104/ON_02GA003_daily_hydrometric.csv", hourly("02GA003", 3, true));
  scene.file("wsc/20200104/ON_02GA034_daily_hydrometric.csv", hourly("02GA034", 1, false));
  r = scene.run({"--report", "morning.html", "2020_level.cfg"}, day(2020, 1, 4, 10, 30));
  ASSERT_EQ(r.status, 0) << r.errors;
  page = page_of(scene);
  const std::vector<std::string> rows = between(page, "<div class=\"ovr", "</div>");
  ASSERT_EQ(rows.size(), 3u);  // the heading and a row per station
  const auto row_of = [&](const std::string& id) {
    for (const std::string& row : rows) {
      if (row.find("#s-" + id + "\"") != std::string::npos) return row;
    }
    return std::string();
  };
  EXPECT_NE(row_of("02GA003").find("data-l=\"Since last run\">+2400.0 cm</span>"),
            std::string::npos)
      << row_of("02GA003");
  EXPECT_NE(row_of("02GA034").find("data-l=\"Since last run\">0.0 cm</span>"), std::string::npos)
      << row_of("02GA034");
  // The silent station first.
  EXPECT_LT(page.find("#s-02GA034\""), page.find("#s-02GA003\""));
}

// Levels that matter: a station at or above one leads the overview, is named
// in the headline, and its levels are drawn on its chart; a station below
// them has its lines drawn all the same.
TEST(MorningPage, AStationAboveALevelLeadsAndItsLevelsAreDrawn) {
  Watershed scene(morning());
  // 02GA003's newest value in the product is 168.5 (2 January 20:05).
  scene.write("level_thresholds.txt",
              "# the Grand\n02GA003 watch=160.00 warning=165.00\n02GA034 watch=500\n");
  const RunResult r =
      scene.run({"--report", "morning.html", "2020_level.cfg"}, day(2020, 1, 3, 10, 30));
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string page = page_of(scene);
  const std::string header = page.substr(0, page.find("</header>"));
  EXPECT_NE(header.find("<ul class=\"above\">\n<li>02GA003 is above its warning level 165.00 m "
                        "since "),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(page.find("Also told on standard error"), std::string::npos);
  // The overview's first row, after its heading.
  const std::vector<std::string> rows = between(page, "<div class=\"ovr", "</div>");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[1].find("#s-02GA003\""), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find(">above warning 165.00 m</span>"), std::string::npos) << rows[1];
  const std::vector<std::string> charts = between(page, "<svg class=\"chart\"", "</svg>");
  ASSERT_EQ(charts.size(), 2u);
  EXPECT_EQ(count(charts[0], "class=\"level-label\""), 2u) << charts[0];
  // Their frame and days drawn once for the page, each chart referring to it.
  EXPECT_EQ(count(page, "<svg class=\"frames\""), 1u);
  EXPECT_EQ(count(charts[0], "<use href=\"#station-frame\"/>"), 1u);
  EXPECT_EQ(count(charts[1], "class=\"level-label\""), 1u);
}

TEST(MorningPage, EscapesEveryTextAndKeepsAccents) {
  // A folder with accents and markup characters (those Windows allows in a
  // name), a station number holding them.
#ifdef _WIN32
  const std::string shown = "Prévisions &amp; co</dd>";
  Watershed scene(morning(fs::path(u8"basins/Prévisions & co")));
#else
  const std::string shown = "Prévisions &lt;crues&gt; &amp; co</dd>";
  Watershed scene(morning(fs::path(u8"basins/Prévisions <crues> & co")));
#endif
  scene.write("level_station_list.xyz", "-80.3 43.3 02GA003\n-80.4 43.5 0<&>A&B\n");
  const RunResult r = scene.run({"--report", "morning.html", "2020_level.cfg"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string page = page_of(scene);
  EXPECT_TRUE(SelfContained(page));
  EXPECT_NE(page.find(shown), std::string::npos);
  EXPECT_EQ(page.find("<crues>"), std::string::npos);
  EXPECT_NE(page.find("<h3>0&lt;&amp;&gt;A&amp;B"), std::string::npos);
  EXPECT_NE(page.find("id=\"s-0&lt;&amp;&gt;A&amp;B\""), std::string::npos);
  EXPECT_NE(page.find("<title>0&lt;&amp;&gt;A&amp;B: water level"), std::string::npos);
  EXPECT_EQ(page.find("0<&"), std::string::npos);
  // Every element opened is closed: the markup is whole whatever the names hold.
  for (const char* tag : {"section", "svg", "g", "text", "p", "li", "h3", "dd"}) {
    EXPECT_EQ(count(page, std::string("<") + tag + ">") + count(page, std::string("<") + tag + " "),
              count(page, std::string("</") + tag + ">"))
        << tag;
  }
}

TEST(MorningPage, WithoutReportEverythingIsAsBefore) {
  Watershed plain(morning()), reported(morning());
  const RunResult a = plain.run({"2020_level.cfg"});
  const RunResult b = reported.run({"--report", "morning.html", "2020_level.cfg"});
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.console, b.console);
  EXPECT_EQ(a.errors, b.errors);
  for (const char* file : {"level/20200101_lvl.tb0", "level/regl_lvl.tb0", "level/glb_lvl.tb0",
                           "debug/run_summary.txt", "debug/quellix_info.txt"}) {
    EXPECT_EQ(plain.read_bytes(file), reported.read_bytes(file)) << file;
  }
  EXPECT_FALSE(plain.exists("morning.html"));
}

// A page that cannot be written, or whose name holds someone's data (a slip
// of the hand that names the configuration, a product or a provider's file),
// is one line on standard error; the run's status, console and products, and
// the file of that name, stay as they were.
TEST(MorningPage, APageThatCannotBeWrittenIsOneLineAndChangesNothingElse) {
  struct Case {
    const char* name;
    const char* page;  // as given to --report
    const char* said;  // the line's end
  };
  const std::string kept = ": the file there is not an HTML page, and is kept";
  std::vector<Case> cases = {
      {"a missing folder", "no-such-folder/morning.html", ": No such file or directory"},
      {"a folder", "level", ": Is a directory"},
      {"the configuration", "2020_level.cfg", kept.c_str()},
      {"the station list", "level_station_list.xyz", kept.c_str()},
      {"a product the run wrote", "level/regl_lvl.tb0", kept.c_str()},
      {"a provider's file", "../../wsc/20200103/ON_02GA003_daily_hydrometric.csv", kept.c_str()},
  };
#ifndef _WIN32
  // Opened without waiting: the run ends instead of hanging on the pipe.
  cases.push_back(
      {"a named pipe that no program reads", "pipe.html", ": no program reads this named pipe"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed plain(morning()), reported(morning());
    const bool pipe = std::string(c.page) == "pipe.html";
#ifndef _WIN32
    if (pipe) {
      ASSERT_EQ(::mkfifo((reported.dir() / c.page).c_str(), 0600), 0);
    }
#endif
    const RunResult a = plain.run({"2020_level.cfg"});
    const RunResult b = reported.run({"--report", c.page, "2020_level.cfg"});
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.console, b.console);
    // The page named as the run reached it, from the start folder.
    ASSERT_TRUE(b.errors.starts_with(a.errors)) << b.errors;
    const std::string line = b.errors.substr(a.errors.size());
    EXPECT_TRUE(line.starts_with("quellix: the page ")) << line;
    EXPECT_TRUE(line.ends_with(std::string(c.page) + " not written" + c.said + "\n")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    for (const char* file : {"level/20200101_lvl.tb0", "level/regl_lvl.tb0"}) {
      EXPECT_EQ(plain.read_bytes(file), reported.read_bytes(file)) << file;
    }
    if (!pipe && fs::is_regular_file(plain.dir() / c.page)) {
      EXPECT_EQ(page_of(plain, c.page), page_of(reported, c.page));
    }
    EXPECT_EQ(interrupt::live_count(), 0u);
  }
}

// A silent station's row says why in the words the run can see, and a file
// holding another station's readings is not counted as read.
TEST(MorningPage, ASilentStationsRowSaysWhatItsFilesHold) {
  struct Case {
    const char* name;
    std::string today;  // 02GA034's file of 3 January
    std::string files;  // its row's count
    std::string why;
  };
  std::string no_level = hourly("02GA034", 2, false);
  for (std::size_t at = no_level.find("2020-01-02T"); at != std::string::npos;
       at = no_level.find("2020-01-02T", at + 1)) {
    const std::size_t level = no_level.find(',', at) + 1;
    no_level.erase(level, no_level.find(',', level) - level);
  }
  const Case cases[] = {
      {"another station's file", hourly("02GA003", 2, false), "1 of 2 files read",
       "its file of the latest download holds 02GA003&apos;s readings, not its own (a misnamed "
       "file?)"},
      {"the newest readings without a level", no_level, "2 of 2 files read",
       "its newest readings have no level (the level column is empty up to 2020-01-02 23:05; a "
       "gauge that reports discharge only, or a failed sensor?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed scene(morning());
    scene.file("wsc/20200103/ON_02GA034_daily_hydrometric.csv", c.today);
    ASSERT_EQ(scene.run({"--report", "morning.html", "2020_level.cfg"}).status, 0);
    const std::vector<std::string> rows =
        between(page_of(scene), "<section class=\"station", "</section>");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find("<p>" + c.files), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("<strong>Why:</strong> " + c.why + "</p>"), std::string::npos)
        << rows[1];
  }
}

// A page sent to the null device is written there, in place: nothing is said
// and no file is made (NUL on Windows, in any case and with an extension).
TEST(MorningPage, APageForTheNullDeviceIsWrittenInPlace) {
#ifdef _WIN32
  const char* pages[] = {"NUL", "nul", "Nul.html"};
#else
  const char* pages[] = {"/dev/null"};
#endif
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    Watershed plain(morning()), reported(morning());
    const RunResult a = plain.run({"2020_level.cfg"});
    const RunResult b = reported.run({"--report", page, "2020_level.cfg"});
    EXPECT_EQ(b.status, a.status);
    EXPECT_EQ(b.errors, a.errors);
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(reported.dir())) {
      made.push_back(entry.path().filename().string());
    }
    for (const auto& entry : fs::directory_iterator(plain.dir())) {
      std::erase(made, entry.path().filename().string());
    }
    EXPECT_EQ(made, std::vector<std::string>{});
    EXPECT_EQ(interrupt::live_count(), 0u);
  }
}

// A page replaces the last run's page, in whatever case or with whatever
// byte-order mark an editor left it, and an empty file: whole, with no
// temporary file left.
TEST(MorningPage, ReplacesTheOldPageWholeAndLeavesNoTemporaryFile) {
  for (const char* old :
       {"<!DOCTYPE html>\n<p>yesterday's page</p>\n",
        "\xEF\xBB\xBF\r\n <!doctype HTML><p>edited</p>", "<HTML><p>old</HTML>", ""}) {
    SCOPED_TRACE(old);
    Watershed scene(morning());
    scene.write("morning.html", old);
    ASSERT_EQ(scene.run({"--report=morning.html", "2020_level.cfg"}).status, 0);
    const std::string page = page_of(scene);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(page.ends_with("</html>\n"));
    for (const auto& entry : fs::directory_iterator(scene.dir())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(interrupt::live_count(), 0u);
  }
}

TEST(MorningPage, AThousandStationsPageIsWrittenWholeInPieces) {
  // Far more than one piece of the page: every station's row, in order, and
  // the page's end, with the charts drawn apart or with the page.
  PageNotes notes;
  notes.chart_rows = 168;
  notes.chart_first = 438000;
  notes.dated_rows = 168;
  notes.chart_columns = 1000;
  auto levels = std::make_shared<std::vector<float>>();
  for (int r = 0; r < 168; ++r) {
    for (int k = 0; k < 1000; ++k) levels->push_back(static_cast<float>(100 + (r * k % 37) * 0.01));
  }
  notes.chart_levels = std::shared_ptr<const float>(levels, levels->data());
  for (int k = 0; k < 1000; ++k) {
    PageStation s;
    s.id = "ST" + std::to_string(10000 + k);
    s.read = true;
    s.files = 1;
    notes.stations.push_back(s);
  }
  Watershed w;
  const std::string path = (w.dir() / "morning.html").string();
  for (const bool apart : {false, true}) {
    if (apart) {
      notes.charts.text.clear();
      notes.charts.ends.clear();
      for (const PageStation& s : notes.stations) {
        notes.charts.text += "<svg class=\"chart\"><title>" + s.id + "</title></svg>\n";
        notes.charts.ends.push_back(notes.charts.text.size());
      }
    }
    ASSERT_EQ(write_morning_page(path, notes), "");
    std::ifstream in(path, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(page, morning_page_html(notes));
    if (!apart) {
      EXPECT_GT(page.size(), 1'500'000u);
    }
    const std::vector<std::string> rows = between(page, "<section class=\"station", "</section>");
    ASSERT_EQ(rows.size(), 1000u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(count(rows[k], "<svg class=\"chart\""), 1u) << k;
      EXPECT_NE(rows[k].find("<title>" + notes.stations[k].id), std::string::npos) << k;
    }
    EXPECT_TRUE(page.ends_with("</html>\n"));
  }
}

// A basin whose gauges all stopped names the first 40 silent stations and
// counts the rest, so that the line stays a line.
TEST(MorningPage, NamesFortySilentStationsAndCountsTheRest) {
  PageNotes notes;
  notes.summary_taken = true;
  for (int k = 0; k < 45; ++k) {
    PageStation s;
    s.id = "ST" + std::to_string(10000 + k);
    s.silent_cause = "no file in the latest download";
    notes.stations.push_back(s);
  }
  const std::string page = morning_page_html(notes);
  EXPECT_NE(page.find(" Silent: <a href=\"#s-ST10000\">ST10000</a>, "), std::string::npos);
  EXPECT_NE(page.find(">ST10039</a> and 5 more.</p>"), std::string::npos) << page.substr(0, 9000);
}

// Thousands of warnings stand in numbered lists of 50, which the browser
// lays out only near the screen: the numbers run on from list to list.
TEST(MorningPage, ListsManyWarningsInBlocksNumberedOn) {
  for (const int warnings : {0, 50, 51, 120}) {
    PageNotes notes;
    for (int k = 1; k <= warnings; ++k) notes.told += "warning: number " + std::to_string(k) + "\n";
    const std::string page = morning_page_html(notes);
    const std::vector<std::string> lists = between(page, "<ol class=\"warnings\"", "</ol>");
    ASSERT_EQ(lists.size(), static_cast<std::size_t>((warnings + 49) / 50)) << warnings;
    int next = 1;
    for (std::size_t b = 0; b < lists.size(); ++b) {
      EXPECT_TRUE(lists[b].starts_with(b == 0 ? std::string(">")
                                              : " start=\"" + std::to_string(next) + "\">"))
          << lists[b].substr(0, 40);
      for (const std::string& item : between(lists[b], "<li>", "</li>")) {
        EXPECT_EQ(item, "number " + std::to_string(next)) << warnings;
        ++next;
      }
    }
    EXPECT_EQ(next, warnings + 1);
    EXPECT_NE(page.find("Warnings (" + std::to_string(warnings) + ")"), std::string::npos);
  }
}

TEST(MorningPage, AfterAStopTellsWhatIsKnown) {
  Watershed scene(morning());
  fs::remove_all(scene.dir() / "level");  // the products cannot be written
  const RunResult r = scene.run({"--report", "morning.html", "2020_level.cfg"});
  ASSERT_EQ(r.status, 1);
  const std::string page = page_of(scene);
  EXPECT_TRUE(SelfContained(page));
  EXPECT_NE(page.find("<header class=\"verdict stopped\""), std::string::npos);
  EXPECT_NE(page.find("<p class=\"word\">Stopped</p>"), std::string::npos);
  EXPECT_NE(page.find("The run stopped: Program aborted in write_tb0 @ 52."), std::string::npos);
  EXPECT_NE(page.find("<dt>Exit status</dt><dd>1 (Program aborted in write_tb0 @ 52)</dd>"),
            std::string::npos);
  EXPECT_NE(page.find("None written by this run"), std::string::npos);
  // The stations as the intake found them, and the explanation of the stop.
  EXPECT_EQ(count(page, "<section class=\"station"), 2u);
  EXPECT_NE(page.find("<p>2 of 2 files read</p>"), std::string::npos);
  // The stop's reason comes first, in the verdict's box, before any station.
  const std::size_t reason = page.find("<ul class=\"reason\">");
  ASSERT_NE(reason, std::string::npos);
  EXPECT_LT(reason, page.find("</header>"));
  EXPECT_LT(page.find("cannot be written", reason), page.find("</header>"));
  EXPECT_NE(page.find("then run again"), std::string::npos);
  EXPECT_EQ(page.find("<h2 id=\"told\">"), std::string::npos);

  // A stop before the station files: the stations of the list, not read.
  Watershed early(morning());
  early.write("2020_level.cfg", ":Projection LATLONG\n");
  const RunResult s = early.run({"--report", "morning.html", "2020_level.cfg"});
  ASSERT_EQ(s.status, 1);
  const std::string stopped = page_of(early);
  EXPECT_NE(stopped.find("<p class=\"word\">Stopped</p>"), std::string::npos);
  EXPECT_EQ(count(stopped, "Not read: the run stopped before the station files."), 2u);
}

// A run that stops after reading the station files, before any product is
// looked at, still tells which gauges are silent: those without a reading in
// the 24 hours before the run's clock. 02GA034's latest reading, 1 January
// 23:05 at -05:00, is 04:05 UTC on the 2nd; 02GA003's is a day later.
TEST(MorningPage, AfterAStopBeforeTheProductsASilentGaugeIsADayBehindTheClock) {
  struct Case {
    const char* name;
    LocalTime now;          // in Universal Time
    std::string reporting;  // the stations' paragraph from its count on
  };
  const std::string told =
      " stations are reporting: a value in the product's last 24 hours and "
      "a reading in the last 24 hours.";
  const Case cases[] = {
      {"02GA034's latest reading exactly 24 hours before the clock", day(2020, 1, 3, 4, 5),
       "<p>2 of 2" + told + "</p>"},
      {"a minute more", day(2020, 1, 3, 4, 6),
       "<p>1 of 2" + told + " Silent: <a href=\"#s-02GA034\">02GA034</a>.</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watershed scene(morning());
    // A yearly record list that cannot be read stops the run after the intake.
    scene.mkdir("2020_PCdly.cfg");
    const RunResult r = scene.run({"--report", "morning.html", "2020_level.cfg"}, c.now);
    ASSERT_EQ(r.status, 1) << r.errors;
    const std::string page = page_of(scene);
    EXPECT_NE(page.find("The run stopped: Cannot read the yearly record list 2020_PCdly.cfg"),
              std::string::npos)
        << page.substr(0, 3000);
    EXPECT_NE(page.find(c.reporting), std::string::npos) << page;
  }
}

TEST(MorningPage, IsTakenFromTheStartFolderAndNotWithCheck) {
  // A configuration named with its folder: a relative page name is the
  // start folder's, as every name typed there.
  Watershed scene(morning());
  const RunResult r = testing::run_in(
      scene.top(), {"--report", "pages/morning.html", "basins/w/2020_level.cfg"}, day(2020, 1, 3));
  EXPECT_EQ(r.status, 0) << "a page not written changes no status";
  EXPECT_NE(r.errors.find("pages/morning.html not written: No such file or directory\n"),
            std::string::npos)
      << "the folder pages/ does not exist yet: " << r.errors;
  scene.mkdir_at_top("pages");
  EXPECT_EQ(
      testing::run_in(scene.top(), {"--report", "pages/morning.html", "basins/w/2020_level.cfg"},
                      day(2020, 1, 3))
          .status,
      0);
  EXPECT_TRUE(fs::exists(scene.path("pages/morning.html")));
  EXPECT_FALSE(scene.exists("pages"));

  // --check writes nothing, so no page either; --report needs its name.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check", "--report", "m.html", "2020_level.cfg"},
        std::vector<std::string>{"--report"}, std::vector<std::string>{"--report=", "x.cfg"}}) {
    const RunResult u = scene.run(args);
    EXPECT_EQ(u.status, 2);
    EXPECT_TRUE(u.errors.starts_with("quellix: --report ")) << u.errors;
  }
  EXPECT_FALSE(scene.exists("m.html"));
}

}  // namespace
}  // namespace quellix
