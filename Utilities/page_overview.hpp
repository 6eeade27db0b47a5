// The morning page's overview: one table of every station under the verdict,
// so that a forecaster sees on the first screen which stations need a look
// and which rivers are rising, at a desk or on a phone, before any chart.
//
// - A station's tags say what matters of it: silent (or incomplete, in a year
//   that has ended), hole, taken away, above a level, rising, and reporting
//   (complete) when none of the first ones applies.
// - The rows come in this order: stations above a level, then the others that
//   need a look (silent or incomplete, a hole of readings not read, values
//   taken away), then the rest; within each, by the rise over the product's
//   last 24 hours, largest first (a station without one last), then in the
//   list's order. Each row links to the station's own row with its chart.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Utilities/morning_page.hpp"
#include "common/svg_chart.hpp"

namespace quellix {

// A rise over 24 hours from which a station is tagged rising: well above a
// gauge's noise of millimetres, and what a forecaster looks at next.
inline constexpr float kRisingMetres = 0.05f;

// What a station's last week of product rows tells beyond the run's facts.
struct StationTrend {
  // Its newest value in the chart's rows minus its value 24 hours before (the
  // first value within the 3 hours after that, when that row is empty);
  // NaN when either is missing.
  float change_24h = NAN;
  // Its newest value minus its first value of the week; NaN without two.
  float change_week = NAN;
  int week_values = 0;  // rows of the week with a value
  int week_rows = 0;    // rows of the week
};

// The trend of a station's chart rows, `step_hours` hours apart.
StationTrend trend_of(const svg::ChartValues& rows, int step_hours);
// The trend of station k (0-based) from the page's chart rows.
StationTrend station_trend(const PageNotes& n, std::size_t k);

struct StationTag {
  const char* text;   // "silent", "rising", ... (a level's tag: "above warning")
  const char* css;    // its colour class
  std::string level;  // "above <name>" for a level, else empty
};

// The tags of station k, in the order they are shown.
std::vector<StationTag> station_tags(const PageNotes& n, std::size_t k, const StationTrend& t);

// True when station k needs a look: silent or incomplete, a hole of readings
// not read, values taken away.
bool needs_a_look(const PageStation& s);

// The overview's order of the stations (0-based indices), as above.
std::vector<std::size_t> overview_order(const PageNotes& n, const std::vector<StationTrend>& t);

// "163.378": a level as the product writes it, to the millimetre.
std::string level_text(float level);

// "+37.3 cm", "-0.4 cm", "0.0 cm": a change of level in metres, to the
// millimetre; "-" for NaN.
std::string change_text(float metres);

// Appends the overview table to `h`, calling `flush` whenever `h` has grown
// past a few hundred kilobytes.
void overview_table(std::string& h, const PageNotes& n, const std::vector<StationTrend>& trends,
                    const std::function<void()>& flush);

}  // namespace quellix
