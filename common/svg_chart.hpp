// The toolset's one SVG chart: time series of levels drawn as panels on a
// shared time axis. tb0plot draws a tb0 file with it, and the run's morning
// page draws each station's last week with it, so that both read alike.
//
// - The time axis is in hours since 1970-01-01 0:00, as the products date
//   their rows (Universal Time); its ticks fall on calendar boundaries (hours,
//   days, months, years), as many as fit labels about 100 pixels apart (7.5
//   times the font size, for a font above 13 pixels).
//   With `every_day`, instead, every midnight from t0 to t1 has a tick and a
//   short label ("12-07"), the last one too, each label kept inside the chart.
// - Each panel's value range is that of its values and its named levels,
//   widened around its middle to at least the panel's `min_span`, then to
//   whole steps of a nice size; a value that is not finite or is the no-data
//   value leaves a gap in the line, and a lone value between gaps is a dot.
// - A named level ("watch 170.10") is a thin dashed line across its panel,
//   its name and value at the line's right end, inside the panel.
// - The texts' spacing follows `font_size`: below the panels, beside the
//   value lines, between the time labels and around the caption. The
//   default 11 pixels (and the 13 of the morning page) give the spacing the
//   chart always had; a larger font spaces its labels out so that they
//   neither overlap nor leave the chart, and the bottom margin grows to hold
//   them. The left margin is the caller's: wide enough for the value labels,
//   about 0.6 of the font size a character and 6 pixels.
// - A chart given "today" whose newest value lies more than a day before it
//   says so on the chart ("newest data 39 days before today"): a week drawn
//   from products that stopped weeks ago must not pass for this week.
// - Every text is escaped, so the SVG stays well-formed whatever it holds;
//   the same input gives the same bytes.
// - Standalone, the chart is an .svg file of its width in pixels; inline, it
//   is an <svg> element for an HTML page (no namespace, no address of any
//   kind), sized by its viewBox to the width of its box. One of many on a
//   page, an inline chart draws the same points in under two thirds of the
//   bytes: each kind of line is one path of relative steps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellix::svg {

// Text for SVG and HTML: markup characters escaped, control characters and
// broken UTF-8 shown as "?".
std::string escape_text(std::string_view s);
// The same, appended to `out`.
void append_escaped(std::string& out, std::string_view s);

// One panel's values: `count` floats, `stride` apart from `first` (a column
// of a row-major table), the value at index k at the chart's first + k * step
// hours.
struct ChartValues {
  const float* first = nullptr;
  std::size_t stride = 1;
  std::size_t count = 0;
  float no_data = -999.0f;

  float at(std::size_t k) const { return first[k * stride]; }
  // A value to draw: finite and not the no-data value.
  bool holds(std::size_t k) const;
};

// A level with a name on a panel ("watch", 170.10), in the values' units.
struct ChartLevel {
  std::string name;
  double value = 0;  // not finite: not drawn, and left out of the range
};

struct ChartPanel {
  std::string title;  // above the panel ("02GA003 (m)"); none when empty
  ChartValues values;
  // The least span of the value axis, in the values' units; 0 (or anything
  // not positive and finite): none. A gauge that varies by a few millimetres
  // is then drawn nearly flat, as it is, rather than stretched over the
  // panel like a flood; values spanning more keep their own range.
  double min_span = 0;
  // Drawn only on a panel with values, whose range they widen: the river's
  // distance to each of them stays in sight.
  std::vector<ChartLevel> levels;
};

// Pixel sizes of the chart's parts.
struct ChartGeometry {
  double left = 80, right = 24;  // beside the panels: value labels, margin
  double top = 48;               // above the header: the chart's title
  double header = 24;            // above the first panel: its title
  double panel_height = 150, panel_gap = 40;
  double bottom = 44;  // below the last panel: tick labels, the time axis title; at
                       // least what they need at `font_size`
  double title_rise = 8;
  int font_size = 11;  // of the labels, the caption and the named levels
};

struct Chart {
  bool standalone = true;
  std::string title;  // at the top, large; none when empty
  // One line under the title area, above the first panel's title ("+37.3 cm
  // over the week"), from the chart's left edge so that a long one fits a
  // narrow chart, at the chart's font size; none, and no room taken (1.5
  // times the font size), when empty.
  std::string caption;
  std::string name;  // the <title> element: what a reader hears and sees on hover
  std::string id;    // the <svg> element's id (inline); none when empty
  int width = 960;
  ChartGeometry geometry;
  double first = 0, step = 1;  // hours of the panels' first value and between values
  double t0 = 0, t1 = 0;       // the time axis' ends, hours
  std::vector<ChartPanel> panels;
  std::string time_title = "Time (UTC)";  // below the last panel; none when empty
  // A ring and its value on each panel's newest value: beside the ring, or,
  // inline without a title, above the first panel's right end ("newest
  // 199.631") while the note on old data leaves room there.
  bool mark_newest = false;
  // A tick and a "MM-DD" label at every midnight (UTC) from t0 to t1, both
  // ends included, instead of ticks chosen by the axis' length: a week reads
  // day by day. When labels would come closer than half the font size
  // apart, only every second (third, ...) day is labelled, counted back from
  // the last, which is always labelled. (A span of more than 5000 days gets
  // the usual ticks.)
  bool every_day = false;
  // Inline only: the id of a frame the page draws once (draw_shared_frame):
  // the chart's panel title, its frame, its tick marks and its time labels
  // are then a <use> of it, and it has no white ground of its own (the
  // page's is white), which takes a page of many charts a third fewer
  // elements to read. REQUIRES: the frame drawn from a
  // chart of the same width, geometry, caption or none, time axis and panel
  // title; a chart of one panel.
  std::string frame_href;
  std::optional<double> today;  // hours; for the note on old data
  // The hours of the newest value of the series the panels are the last part
  // of, when it lies before the values drawn (a gauge silent for weeks).
  std::optional<double> newest_outside;
  // Stretches of time shaded behind every panel, from and to in hours (the
  // holes a page names): light, so that the line stays what the eye follows.
  std::vector<std::pair<double, double>> bands;
};

// The hours of the newest value of every panel (or `newest_outside`), or
// nothing when none holds one.
std::optional<double> newest_value_hours(const Chart& chart);

// The note drawn on a chart whose newest value lies more than a day before
// `today`: "newest data 39 days before today"; empty otherwise.
std::string old_data_note(const Chart& chart);

// The frame that the inline charts naming `id` in frame_href share, drawn
// from `chart` (one of them): a hidden <svg class="frames"> to put once in
// the page, before the charts.
void draw_shared_frame(const Chart& chart, const std::string& id, std::string& out);

// The chart as SVG: a whole document when standalone, else one <svg> element.
std::string draw_chart(const Chart& chart);
// The same, appended to `out`: a page of many charts draws them all into one
// buffer.
void draw_chart(const Chart& chart, std::string& out);

}  // namespace quellix::svg
