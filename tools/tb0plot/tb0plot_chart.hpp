// tb0plot's chart: lays out and draws the selected rows and columns of a tb0
// table as SVG.
//
// One panel per column, stacked on a shared time axis whose ticks fall on
// calendar boundaries and whose title names the time zone (UTC). Each panel's
// value range is that of its drawn rows; no-data values leave gaps in the
// lines and a lone value between gaps is a dot. Every text taken from the file
// or the command line is escaped, so the SVG stays well-formed whatever they
// hold. The same input gives the same bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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
};

struct Tick {
  double hours;  // since 1970-01-01 0:00
  std::string label;
};

// Where things go, in pixels.
struct Layout {
  double t0 = 0, t1 = 0;  // hours of the first and last drawn row
  double width = 0, plot_width = 0, height = 0;
  std::vector<Tick> ticks;
  std::vector<double> panel_tops;  // one per drawn column
};

Layout lay_out(const Plot& plot);

// The whole SVG document.
std::string draw(const Plot& plot, const Layout& layout);

}  // namespace tb0plot
