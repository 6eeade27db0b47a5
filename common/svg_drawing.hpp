// The drawing of one chart, shared by the files that draw its parts: where
// things go on it and the SVG text being written. svg_panels.cpp lays the
// chart out and draws its panels and frames, svg_chart.cpp its time axis,
// svg_scale.cpp its value scales and svg_series.cpp what is drawn on a panel.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/svg_chart.hpp"
#include "common/svg_numbers.hpp"

namespace quellix::svg::detail {

inline constexpr std::array<const char*, 6> kColours = {"#1f5fa8", "#c8501e", "#2e8b3c",
                                                        "#8a3ca8", "#a8821f", "#1f8a8a"};
inline constexpr const char* kNoteColour = "#b00020";

// A tick of the time axis; an empty label leaves it unlabelled.
struct Tick {
  double hours;  // since 1970-01-01 0:00
  std::string label;
};

// A value line of a panel's scale: its value and its label.
struct ScaleLine {
  double value;
  std::string label;
};

// The SVG text being written, with the chart it draws and where things go.
// A standalone chart spells out every line and point; an inline chart, one
// of the many on a page, draws each kind of line as one path of relative
// steps and leaves defaults out, in under half the bytes, on the same
// points.
struct Drawing {
  const Chart& chart;
  const ChartGeometry& g;
  const bool compact;
  // The spacing of the texts, from the font size. Each is the spacing the
  // chart had at 11 pixels, kept up to 13 (the page's), and grows with a
  // larger font, so that a chart drawn for a phone keeps its labels apart.
  const double em;
  const double caption_height;  // 0 without a caption
  const double label_drop;      // from a panel's bottom to its time labels' baseline
  const double title_drop;      // from the last panel's bottom to the time axis title
  double plot_width = 0, height = 0;
  std::vector<Tick> ticks;
  std::vector<double> label_xs;  // with every_day: where each tick's label is centred
  std::vector<double> panel_tops;
  std::string& svg;  // appended to

  // Lays the chart out: its time axis' ticks, its panels' places, its height.
  Drawing(const Chart& c, std::string& out);

  double x_of(double hours) const {
    const double t0 = chart.t0, t1 = chart.t1;
    return g.left + (t1 > t0 ? (hours - t0) / (t1 - t0) * plot_width : plot_width / 2);
  }
  // The height in a panel of the value `v` on the scale from `lo` to `hi`.
  double y_at(double v, double lo, double hi, double bottom) const {
    return bottom - (v - lo) / (hi - lo) * g.panel_height;
  }

  void coordinate(double v) {
    if (compact) {
      put_short(svg, v);
    } else {
      put_num(svg, v);
    }
  }
  // A text at (x, y); an inline chart leaves out the anchor its group gives
  // (`inherited`).
  void text(double x, double y, const char* anchor, std::string_view extra, std::string_view s,
            const char* inherited = "start") {
    svg += "<text x=\"";
    coordinate(x);
    svg += "\" y=\"";
    coordinate(y);
    svg += '"';
    if (!compact || std::string_view(anchor) != inherited) {
      svg.append(" text-anchor=\"").append(anchor).append("\"");
    }
    svg.append(extra).append(">");
    append_escaped(svg, s);
    svg.append("</text>\n");
  }
  void line(double x1, double y1, double x2, double y2, const char* colour) {
    svg += "<line x1=\"";
    put_num(svg, x1);
    svg += "\" y1=\"";
    put_num(svg, y1);
    svg += "\" x2=\"";
    put_num(svg, x2);
    svg += "\" y2=\"";
    put_num(svg, y2);
    svg.append("\" stroke=\"").append(colour).append("\"/>\n");
  }
  // An unfilled path of the colour, its data drawn by `draw(PathData&)`;
  // nothing when it draws none.
  template <typename Draw>
  void path(const char* attributes, Draw&& draw) {
    const std::size_t before = svg.size();
    svg.append("<path").append(attributes).append(" d=\"");
    {
      PathData d(svg);
      draw(d);
      if (d.empty()) {
        svg.resize(before);
        return;
      }
    }
    svg.append("\"/>\n");
  }

  // A font size for a text drawn at `base` pixels, never below the chart's.
  std::string font_px(int base) const { return std::to_string(std::max(base, g.font_size)); }
  // Half a label's width, estimated (the labels are digits and dashes).
  double half_width(const std::string& label, double per_character) const {
    return per_character * static_cast<double>(label.size());
  }

  // From a value line down to its label's baseline: the label centred on it.
  double label_rise() const { return std::max(4.0, 0.3 * em); }

  // True when the chart's ground, panel title, frame and time labels are the
  // page's shared frame, drawn once (draw_shared_frame).
  bool shared() const { return compact && !chart.frame_href.empty(); }

  void time_axis();
  void day_labels();
  void opening();
  void panel_title(double top, const ChartPanel& p);
  void frame(double top);
  void shared_frame(const std::string& id);
  void panel(std::size_t index, bool last);
  void bands(double top);
  void value_grid(const std::vector<ScaleLine>& scale, double lo, double hi, double top,
                  double bottom);
  void panel_content(std::size_t index, double lo, double hi, double top, double bottom);
  void named_levels(const ChartPanel& p, double lo, double hi, double top, double bottom);
  bool value_range(const ChartPanel& p, double& lo, double& hi) const;
  std::vector<ScaleLine> value_scale(double& lo, double& hi) const;
  void draw_series(std::size_t index, double lo, double hi, double bottom);
  void series_path(std::size_t index, const std::string& id, double lo, double hi, double bottom);
  void series_polylines(std::size_t index, const std::string& id, double lo, double hi,
                        double bottom);
  void newest_mark(std::size_t index, double lo, double hi, double bottom);
  void time_labels(double bottom, bool last);
};

}  // namespace quellix::svg::detail
