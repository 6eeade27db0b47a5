/*
 * Checks how stations are ranked, tagged and described on a page, using made-up weeks of hourly
 * levels. A table of stations becomes page notes, a trend is worked out for each station from the
 * shared level table, and order and tags are then read from notes and trends together. The trends
 * are kept in station order, so one index picks a station, its trend and its tags.
 */
#include "Utilities/page_overview.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/tb0_state.hpp"

namespace quellix {
namespace {

// A week of hourly rows for a handful of stations, each given by what it
// is: the page's facts and its levels.
struct Station {
  const char* id;
  float start, rise_per_hour;  // its levels over the week
  // An empty cause gives no silent tag; "no file" gives one.
  const char* silent_cause;
  bool hole, taken, above;
};

// Lays the levels out row by row, one column per station: with 8 stations, row 2 of station 3 is
// element 2 * 8 + 3 = 19. The newest row, 167, holds start + 167 * rise.
PageNotes notes_of(const std::vector<Station>& stations) {
  PageNotes n;
  n.summary_taken = true;
  n.step_hours = 1;
  n.chart_rows = 168;
  n.chart_columns = static_cast<int>(stations.size());
  auto levels = std::make_shared<std::vector<float>>(168 * stations.size(), kNoData);
  for (std::size_t k = 0; k < stations.size(); ++k) {
    const Station& st = stations[k];
    PageStation s;
    s.id = st.id;
    s.read = true;
    s.silent_cause = st.silent_cause;
    s.hole_of_run = st.hole;
    // Both texts stay empty unless the flag is set, and it is their presence that brings the tag.
    if (st.taken) s.taken_away = "12 rows";
    if (st.above) s.above_level = "warning 170.50 m";
    for (int r = 0; r < 168; ++r) {
      (*levels)[static_cast<std::size_t>(r) * stations.size() + k] =
          st.start + st.rise_per_hour * static_cast<float>(r);
    }
    n.stations.push_back(s);
  }
  // Shares ownership with the vector while pointing at its first float, so the levels outlive this
  // function for as long as the notes hold the pointer.
  n.chart_levels = std::shared_ptr<const float>(levels, levels->data());
  return n;
}

// Text and level are joined with no separator, so the blank in "above warning" has to come from
// the tag itself.
std::string joined(const std::vector<StationTag>& tags) {
  std::string out;
  for (const StationTag& t : tags) {
    if (!out.empty()) out += '+';
    out += t.text;
    out += t.level;
  }
  return out;
}

// A fast rise alone does not lead: 02GA003, 02GA007 and 02GA004 (+7.2, 0 and -2.4 cm a day) come
// before 02GA002 at +9.6. A rise of 6 cm a day earns the rising tag, the 2.4 cm of 02GA006 does
// not.
TEST(Overview, StationsThatNeedALookFirstThenByRiseWithTheirTags) {
  const std::vector<Station> stations = {
      {"02GA001", 170.0f, 0.0f, "", false, false, false},           // steady
      {"02GA002", 200.0f, 0.004f, "", false, false, false},         // rising most: 9.6 cm a day
      {"02GA003", 300.0f, 0.003f, "no file", false, false, false},  // silent
      {"02GA004", 150.0f, -0.001f, "", true, false, false},         // a hole
      {"02GA005", 120.0f, 0.0025f, "", false, false, false},        // rising: 6 cm a day
      {"02GA006", 171.0f, 0.001f, "", false, false, true},          // above a level
      {"02GA007", 180.0f, 0.0f, "", false, true, false},            // values taken away
      {"02GA008", 190.0f, -0.002f, "", false, false, false},        // falling
  };
  const PageNotes n = notes_of(stations);
  std::vector<StationTrend> trends;
  for (std::size_t k = 0; k < stations.size(); ++k) trends.push_back(station_trend(n, k));

  EXPECT_NEAR(trends[1].change_24h, 0.096f, 1e-4);
  // The 168 rows span only 167 hourly steps.
  EXPECT_NEAR(trends[1].change_week, 0.004f * 167, 1e-3);
  EXPECT_EQ(trends[1].week_values, 168);
  EXPECT_NEAR(trends[0].change_24h, 0.0f, 1e-6);

  std::vector<std::string> order;
  for (const std::size_t k : overview_order(n, trends)) {
    order.push_back(std::string(n.stations[k].id) + " " + joined(station_tags(n, k, trends[k])));
  }
  const std::vector<std::string> want = {
      "02GA006 above warning 170.50 m",  // above a level leads
      "02GA003 silent+rising",           // then what needs a look, by rise
      "02GA007 taken away",
      "02GA004 hole",
      "02GA002 rising+reporting",  // then the others, by rise
      "02GA005 rising+reporting",
      "02GA001 reporting",
      "02GA008 reporting",
  };
  EXPECT_EQ(order, want);
}

// The newest row is 167, so 24 hours before it is row 143. With that row empty, row 144 gives 23 *
// 0.01 = 0.23 m, which the tolerance of 0.011 around 0.24 lets through. With rows 143 to 146 empty
// the change is unknown, although row 147 has a value.
TEST(Overview, TheChangeOver24HoursToleratesAMissingRowAndNeedsTwoValues) {
  struct Case {
    const char* name;
    std::vector<int> empty_rows;  // rows of the week without a value
    bool known;
  };
  const Case cases[] = {
      {"every row", {}, true},
      {"the row 24 hours before empty: the next one", {143}, true},
      {"3 hours after it empty too: unknown", {143, 144, 145, 146}, false},
      {"the newest alone",
       [] {
         std::vector<int> rows;
         for (int r = 0; r < 167; ++r) rows.push_back(r);
         return rows;
       }(),
       false},
  };
  for (const Case& c : cases) {
    PageNotes n = notes_of({{"02GA002", 200.0f, 0.01f, "", false, false, false}});
    // The notes point to const floats, so the week is copied before rows are emptied. With a
    // single station, the row number is also the element's index.
    auto levels =
        std::make_shared<std::vector<float>>(n.chart_levels.get(), n.chart_levels.get() + 168);
    for (const int r : c.empty_rows) (*levels)[static_cast<std::size_t>(r)] = kNoData;
    n.chart_levels = std::shared_ptr<const float>(levels, levels->data());
    const StationTrend t = station_trend(n, 0);
    EXPECT_EQ(!std::isnan(t.change_24h), c.known) << c.name;
    if (c.known) {
      EXPECT_NEAR(t.change_24h, 0.24f, 0.011f) << c.name;
    }
  }
}

// Changes come in metres and are written in centimetres with one decimal. -0.00004 m is -0.004 cm:
// it rounds to zero and must lose its minus sign. NaN, an unknown change, becomes a dash.
TEST(Overview, ChangesAreWrittenToTheMillimetre) {
  EXPECT_EQ(change_text(0.373f), "+37.3 cm");
  EXPECT_EQ(change_text(-0.004f), "-0.4 cm");
  EXPECT_EQ(change_text(0.0f), "0.0 cm");
  EXPECT_EQ(change_text(-0.00004f), "0.0 cm");
  EXPECT_EQ(change_text(NAN), "-");
}

}  // namespace
}  // namespace quellix
