#include "Utilities/page_charts.hpp"

#include <algorithm>
#include <cmath>

#include "Utilities/morning_page.hpp"
#include "Utilities/page_overview.hpp"
#include "common/calendar.hpp"
#include "common/tb0_state.hpp"

namespace quellix {
namespace {

// Pixel sizes of a station's chart: one panel, its value labels at the left,
// the caption and the dates. The font's 13 pixels stay above 11 on a phone,
// where the chart is shown about 380 pixels wide.
svg::ChartGeometry page_geometry() {
  svg::ChartGeometry g;
  g.left = 60;
  g.right = 12;
  g.top = 2;
  g.header = 20;
  g.panel_height = 120;
  g.panel_gap = 0;
  g.bottom = 24;
  g.title_rise = 6;
  g.font_size = 13;
  return g;
}

// A chart about 420 pixels wide whose rows lie a whole number of pixels
// apart: every step of its lines is then the same short number, which keeps
// the page of a thousand stations small.
int chart_width(int rows) {
  const svg::ChartGeometry g = page_geometry();
  const double plot = 420 - g.left - g.right;
  const long step = rows > 1 ? std::max(1L, std::lround(plot / (rows - 1))) : 0;
  return static_cast<int>(g.left + g.right) + static_cast<int>(rows > 1 ? step * (rows - 1) : plot);
}

// "+37.3 cm in 7 days, +12.0 cm in 24 h": short enough for a phone's chart.
std::string rise_caption(const StationTrend& t, bool year_ended) {
  std::string caption;
  const auto add = [&caption](const std::string& part) {
    caption += (caption.empty() ? "" : ", ") + part;
  };
  if (!std::isnan(t.change_week)) add(change_text(t.change_week) + " in 7 days");
  if (!std::isnan(t.change_24h)) add(change_text(t.change_24h) + " in 24 h");
  if (caption.empty()) caption = "Fewer than two values this week";
  return year_ended ? "Year's last week: " + caption : caption;
}

}  // namespace

svg::ChartValues page_chart_values(const float* levels, int rows_in, int columns_in,
                                   std::size_t k) {
  svg::ChartValues v;
  v.no_data = kNoData;
  const auto rows = static_cast<std::size_t>(std::max(rows_in, 0));
  const auto columns = static_cast<std::size_t>(std::max(columns_in, 0));
  if (levels != nullptr && k < columns && rows > 0) {
    v.first = levels + k;
    v.stride = columns;
    v.count = rows;
  }
  return v;
}

ChartFrame chart_frame(const PageNotes& n) {
  ChartFrame f{n.chart_first, n.step_hours, n.chart_rows, std::nullopt, n.chart_year_ended};
  // A year that has ended is drawn as its last week, not as data gone old.
  if (n.clock && !f.year_ended) f.today = static_cast<double>(utc_minutes(*n.clock)) / 60;
  return f;
}

namespace {

// The id of the frame every chart of a page shares.
constexpr const char* kFrameId = "station-frame";

// A station's chart as the page draws it, without its rows when `rows` has none.
svg::Chart page_chart(const ChartFrame& f, const std::string& id, const svg::ChartValues& rows,
                      const StationChartMarks& marks) {
  svg::Chart chart;
  chart.standalone = false;
  chart.name = id + ": water level of the " +
               (f.year_ended ? std::string("year's last week")
                             : std::string("last ") + std::to_string(kPageDays) + " days") +
               " (m)";
  // Never empty: every chart then has the same frame, drawn once.
  chart.caption = rise_caption(trend_of(rows, f.step), f.year_ended);
  chart.geometry = page_geometry();
  chart.width = chart_width(f.rows);
  chart.first = f.first;
  chart.step = f.step;
  chart.t0 = f.first;
  chart.t1 = f.first + static_cast<double>(f.rows - 1) * f.step;
  chart.time_title.clear();
  chart.every_day = true;
  chart.frame_href = kFrameId;
  chart.mark_newest = true;
  chart.today = f.today;
  chart.newest_outside = marks.newest_at;
  if (marks.bands != nullptr) chart.bands = *marks.bands;
  svg::ChartPanel panel;
  panel.title = "m";
  panel.values = rows;
  panel.min_span = kPageMinSpan;
  if (marks.levels != nullptr) panel.levels = *marks.levels;
  chart.panels.push_back(panel);
  return chart;
}

}  // namespace

void station_chart(const ChartFrame& f, const std::string& id, const svg::ChartValues& rows,
                   const StationChartMarks& marks, std::string& out) {
  if (f.rows < 1 || rows.count == 0) return;
  svg::draw_chart(page_chart(f, id, rows, marks), out);
}

void shared_chart_frame(const ChartFrame& f, std::string& out) {
  if (f.rows < 1) return;
  svg::draw_shared_frame(page_chart(f, "", svg::ChartValues{}, {}), kFrameId, out);
}

}  // namespace quellix
