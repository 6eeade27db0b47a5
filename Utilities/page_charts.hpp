// The morning page's station charts: each station's last week of product
// rows, drawn alike so that neighbouring stations can be compared by eye.
//
// - Every chart's value axis spans at least kPageMinSpan: a gauge varying by
//   a few millimetres stays flat instead of filling the chart like a flood.
// - The time axis labels every day of the week, the last one included.
// - Above the panel, the week's rise and that of the last 24 hours; in a year
//   that has ended, that this is the year's last week (no "days before
//   today": the page is about that year).
// - A station's levels that matter (level_thresholds.txt) are drawn as lines.
// - The charts are sized for a phone's width, so that their labels stay
//   legible there, and shown no wider on a desk's screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/svg_chart.hpp"

namespace quellix {

struct PageNotes;

// The least span of every chart's value axis, in metres. Half a metre: the
// rise that matters on most gauges still fills much of a chart, while a
// gauge's noise of millimetres stays a flat line; the same on every chart of
// a page, so that neighbours compare by eye.
inline constexpr double kPageMinSpan = 0.5;

// Station k's chart rows in `levels` (`rows` rows of `columns`, as the
// product holds them); none when there are none.
svg::ChartValues page_chart_values(const float* levels, int rows, int columns, std::size_t k);

// What every station's chart shares: its rows' times, the run's clock, and
// whether the run's year has ended.
struct ChartFrame {
  double first = 0;
  int step = 1;
  int rows = 0;
  std::optional<double> today;  // hours; none in a year that has ended
  bool year_ended = false;
};

ChartFrame chart_frame(const PageNotes& n);

// What a station's chart shows besides its rows.
struct StationChartMarks {
  std::optional<double> newest_at;  // hours of its newest row with a value
  const std::vector<std::pair<double, double>>* bands = nullptr;  // its holes, shaded
  const std::vector<svg::ChartLevel>* levels = nullptr;           // its levels that matter
};

// Appends a station's chart to `out`; nothing when there are no rows.
void station_chart(const ChartFrame& f, const std::string& id, const svg::ChartValues& rows,
                   const StationChartMarks& marks, std::string& out);

// Appends the frame the page's charts share (their ground, unit, frame and
// days), once, before the first chart; nothing when there are no rows.
void shared_chart_frame(const ChartFrame& f, std::string& out);

}  // namespace quellix
