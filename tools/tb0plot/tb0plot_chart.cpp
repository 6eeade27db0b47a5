// tb0plot's chart: the table's columns as the panels of an SVG chart.
#include "tb0plot/tb0plot_chart.hpp"

#include <algorithm>

namespace tb0plot {
namespace {

// The panel title: the column's name and its unit, or the unit of --units.
std::string panel_title(const Plot& plot, std::size_t column) {
  const quellix::Tb0Table& t = *plot.table;
  std::string title = column < t.column_names.size() ? t.column_names[column]
                                                     : "column " + std::to_string(column + 1);
  const std::string unit = plot.units                       ? *plot.units
                           : column < t.column_units.size() ? t.column_units[column]
                                                            : std::string();
  if (!unit.empty()) title += " (" + unit + ")";
  return title;
}

}  // namespace

// Times on the chart's axis are hours since 1970 in UTC. The panels point into the table's own
// values, so the table must stay alive and unchanged until the chart has been drawn.
quellix::svg::Chart chart_of(const Plot& plot) {
  const quellix::Tb0Table& table = *plot.table;
  const double dt = *table.delta_t;
  quellix::svg::Chart chart;
  chart.title = plot.title;
  chart.width = plot.width;
  chart.step = dt;
  // With a first row at minute 1440, rows.begin 6 and a step of 1 hour, the axis starts at 24 + 6
  // = 30.
  chart.first =
      static_cast<double>(first_row_minute(table)) / 60 + static_cast<double>(plot.rows.begin) * dt;
  chart.t0 = chart.first;
  // An empty range counts as one row, since drawn - 1 would otherwise wrap around to a huge
  // unsigned number.
  const std::size_t drawn = std::max<std::size_t>(plot.rows.end - plot.rows.begin, 1);
  chart.t1 = chart.t0 + static_cast<double>(drawn - 1) * dt;
  for (const std::size_t c : plot.columns) {
    quellix::svg::ChartPanel panel;
    panel.title = panel_title(plot, c);
    // Values lie row by row, hence the stride of num_columns: with 3 columns, rows.begin 2 and
    // column 1, the panel reads indexes 7, 10, 13 and so on.
    panel.values.first = plot.rows.end > plot.rows.begin
                             ? table.values.data() + plot.rows.begin * table.num_columns + c
                             : nullptr;
    panel.values.stride = table.num_columns;
    panel.values.count = plot.rows.end - plot.rows.begin;
    panel.values.no_data = table.no_data_value.value_or(-999.0f);
    panel.min_span = plot.min_span;
    chart.panels.push_back(panel);
  }
  if (plot.now_minutes) chart.today = static_cast<double>(*plot.now_minutes) / 60;
  return chart;
}

std::string draw(const Plot& plot) { return quellix::svg::draw_chart(chart_of(plot)); }

}  // namespace tb0plot
