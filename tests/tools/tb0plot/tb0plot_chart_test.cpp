// tb0plot's chart: --min-span reaches every panel, and a gauge that moves by
// millimetres draws flat under it while a rise keeps its height.
#include "tb0plot/tb0plot_chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A week of hourly rows from 2026-12-07 0:00: column "flat" varies by 6 mm,
// column "rise" climbs 40 cm.
quellix::Tb0Table week_table() {
  quellix::Tb0Table t;
  t.start_date = quellix::Tb0StartDate{2026, 12, 7, 0};
  t.delta_t = 1;
  t.num_columns = 2;
  t.column_names = {"flat", "rise"};
  t.num_rows = 168;
  for (std::size_t r = 0; r < t.num_rows; ++r) {
    t.values.push_back(static_cast<float>(199.628 + 0.003 * (1 + std::sin(0.3 * r))));
    t.values.push_back(static_cast<float>(170.0 + 0.4 * static_cast<double>(r) / 167));
  }
  return t;
}

// The share of a 150-pixel panel that column `column`'s line spans.
double drawn_share(const std::string& svg, int column) {
  const std::string start = "<polyline data-column=\"" + std::to_string(column) + "\"";
  const std::size_t at = svg.find(start);
  EXPECT_NE(at, std::string::npos) << column;
  if (at == std::string::npos) return 0;
  const std::size_t from = svg.find("points=\"", at) + 8;
  std::istringstream in(svg.substr(from, svg.find('"', from) - from));
  double x = 0, y = 0, lo = 1e9, hi = -1e9;
  char comma = 0;
  while (in >> x >> comma >> y) {
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  return (hi - lo) / 150;
}

TEST(Tb0plotChart, MinSpanReachesEveryPanel) {
  const quellix::Tb0Table table = week_table();
  struct Case {
    const char* name;
    double min_span;
    double flat_least, flat_most;  // of the flat column's share
    double rise_least;             // of the rising column's share
  };
  const Case cases[] = {
      {"without --min-span 6 mm fill their panel like a flood", 0, 0.5, 1, 0.6},
      {"--min-span 0.5: 6 mm flat, 40 cm still high", 0.5, 0, 0.05, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb0plot::Plot plot;
    plot.table = &table;
    plot.columns = {0, 1};
    plot.rows = {0, table.num_rows};
    plot.title = "week";
    plot.min_span = c.min_span;
    const quellix::svg::Chart chart = tb0plot::chart_of(plot);
    ASSERT_EQ(chart.panels.size(), 2u);
    for (const auto& p : chart.panels) EXPECT_EQ(p.min_span, c.min_span);
    const std::string svg = tb0plot::draw(plot);
    EXPECT_GE(drawn_share(svg, 1), c.flat_least);
    EXPECT_LE(drawn_share(svg, 1), c.flat_most);
    EXPECT_GE(drawn_share(svg, 2), c.rise_least);
  }
}

}  // namespace
