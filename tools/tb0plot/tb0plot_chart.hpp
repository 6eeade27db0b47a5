// tb0plot's chart: the selected rows and columns of a tb0 table as panels of
// the toolset's SVG chart (common/svg_chart.hpp), one panel per column on a
// shared time axis in UTC.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/svg_chart.hpp"
#include "common/tb0_reader.hpp"
#include "tb0plot/tb0plot_select.hpp"

namespace tb0plot {

// What to draw. REQUIRES: table.start_date, a :deltaT of 1 or more, columns
// of the table, rows within it.
struct Plot {
  const quellix::Tb0Table* table = nullptr;
  std::vector<std::size_t> columns;
  Rows rows;
  std::string title;
  std::optional<std::string> units;  // shown for every column instead of its own
  int width = 960;                   // pixels
  // The least span of every panel's value axis, in the columns' units; 0:
  // none, each panel spans its values (svg::ChartPanel::min_span).
  double min_span = 0;
  // Minutes since 1970 in UTC: a chart whose newest value lies more than a
  // day before says so. None: no such note.
  std::optional<std::int64_t> now_minutes;
};

// The chart of `plot`, its panels reading the table in place.
quellix::svg::Chart chart_of(const Plot& plot);

// The whole SVG document.
std::string draw(const Plot& plot);

}  // namespace tb0plot
