// The chart's layout and frames: where the panels go and how high the chart
// is, its opening (title, note on old data, caption), each panel's ground,
// grid, value labels and frame, the frame that a page's charts share, and
// the entry points that draw a chart.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/svg_chart.hpp"
#include "common/svg_drawing.hpp"

namespace quellix::svg {
namespace detail {

Drawing::Drawing(const Chart& c, std::string& out)
    : chart(c),
      g(c.geometry),
      compact(!c.standalone),
      em(c.geometry.font_size > 0 ? c.geometry.font_size : 11),
      caption_height(c.caption.empty() ? 0 : std::round(1.5 * em)),
      // The tick's 4 pixels, one more, and a line of text.
      label_drop(std::max(18.0, 5 + em)),
      title_drop(label_drop + std::max(18.0, 1.3 * em)),
      svg(out) {
  plot_width = chart.width - g.left - g.right;
  time_axis();
  for (std::size_t i = 0; i < chart.panels.size(); ++i) {
    panel_tops.push_back(g.top + caption_height + g.header +
                         static_cast<double>(i) * (g.panel_height + g.panel_gap));
  }
  // The time labels' (or the axis title's) descenders stay inside.
  const double below = (chart.time_title.empty() ? label_drop : title_drop) + 0.3 * em;
  height = g.top + caption_height +
           static_cast<double>(chart.panels.size()) * (g.panel_height + g.panel_gap) +
           std::max(g.bottom, below) - g.panel_gap + g.header;
}

void Drawing::opening() {
  const std::string width = std::to_string(chart.width), height_text = num(height);
  const std::string font =
      " font-family=\"sans-serif\" font-size=\"" + std::to_string(g.font_size) + "\">\n";
  if (chart.standalone) {
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" +
           height_text + "\" viewBox=\"0 0 " + width + " " + height_text + "\"" + font;
  } else {
    // Inline in a page: as wide as its box, as high as its proportions make
    // it. Charts that share a frame share its style too (shared_frame): the
    // font and the lines' looks are said once for the page.
    svg += "<svg" + (chart.id.empty() ? std::string() : " id=\"" + escape_text(chart.id) + "\"") +
           " class=\"chart\"" + (shared() ? "" : " width=\"100%\"") + " viewBox=\"0 0 " + width +
           " " + height_text + "\" role=\"img\"" + (shared() ? std::string(">\n") : font);
  }
  if (!chart.name.empty()) svg += "<title>" + escape_text(chart.name) + "</title>\n";
  // A shared frame's charts lie on the page's own white ground.
  if (!shared()) svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  if (chart.standalone || !chart.title.empty()) {
    text(chart.width / 2.0, 26, "middle", " font-size=\"" + font_px(16) + "\" font-weight=\"bold\"",
         chart.title);
  }
  if (const std::string note = old_data_note(chart); !note.empty()) {
    // Under the title; else above the first panel, or inside it when there
    // is no room.
    const bool titled = chart.standalone || !chart.title.empty();
    const double first_top = panel_tops.empty() ? 0 : panel_tops.front();
    // Above the panel it starts after the panel's title (a unit), leaving
    // the right end to the newest value.
    const bool above = !titled && g.header > 0;
    const double y = titled ? g.top - 4 : above ? first_top - 6 : first_top + 14;
    text(above ? g.left + 30 : g.left + plot_width / 2, y, above ? "start" : "middle",
         std::string(" class=\"old-data\" fill=\"") + kNoteColour + "\" font-size=\"" +
             font_px(13) + "\" font-weight=\"bold\"",
         note);
  }
  if (!chart.caption.empty()) {
    // From the chart's edge rather than the panel's: a sentence on a phone
    // needs the width of the value labels too.
    text(4, g.top + em, "start", " class=\"caption\"", chart.caption);
  }
}

void Drawing::panel(std::size_t index, bool last) {
  const double top = panel_tops[index];
  const double bottom = top + g.panel_height;
  if (!shared()) {
    svg += chart.standalone ? "<g id=\"panel-" + std::to_string(index + 1) + "\">\n"
                            : std::string("<g>\n");
  }
  const ChartPanel& p = chart.panels[index];
  if (!shared()) panel_title(top, p);
  double lo = 0, hi = 0;
  const bool any = value_range(p, lo, hi);
  const std::vector<ScaleLine> scale = any ? value_scale(lo, hi) : std::vector<ScaleLine>();
  bands(top);
  value_grid(scale, lo, hi, top, bottom);
  if (!any) {
    text(g.left + plot_width / 2, top + g.panel_height / 2, "middle", " fill=\"#888\"",
         "no values");
  } else {
    panel_content(index, lo, hi, top, bottom);
  }
  if (shared()) {
    // On top of the lines, as the chart's own frame would be.
    svg += "<use href=\"#" + escape_text(chart.frame_href) + "\"/>\n";
  } else {
    frame(top);
    time_labels(bottom, last);
  }
  if (!shared()) svg += "</g>\n";
}

// The stretches of time shaded behind the panel, within its width.
void Drawing::bands(double top) {
  for (const auto& [from, to] : chart.bands) {
    const double x0 = std::max(x_of(from), g.left);
    const double x1 = std::min(x_of(to), g.left + plot_width);
    if (x1 <= x0) continue;
    svg += "<rect class=\"band\" x=\"";
    coordinate(x0);
    svg += "\" y=\"";
    coordinate(top);
    svg += "\" width=\"";
    coordinate(x1 - x0);
    svg += "\" height=\"";
    coordinate(g.panel_height);
    svg += "\" fill=\"#f6d7d3\"/>\n";
  }
}

// The grid: a line at each time tick and each value line of the scale, and
// the value lines' labels beside the panel.
void Drawing::value_grid(const std::vector<ScaleLine>& scale, double lo, double hi, double top,
                         double bottom) {
  if (compact) {
    // A shared frame holds the time ticks' lines, the same on every chart.
    if (shared()) svg += "<use href=\"#" + escape_text(chart.frame_href) + "-grid\"/>\n";
    path(shared() ? " class=\"grid\"" : " fill=\"none\" stroke=\"#e4e4e4\"", [&](PathData& grid) {
      if (!shared()) {
        for (const Tick& k : ticks) grid.vertical(x_of(k.hours), top, g.panel_height);
      }
      for (const ScaleLine& s : scale) {
        grid.horizontal(g.left, y_at(s.value, lo, hi, bottom), plot_width);
      }
    });
    if (!scale.empty()) {
      svg += shared() ? "<g class=\"vl\">\n" : "<g text-anchor=\"end\">\n";
      for (const ScaleLine& s : scale) {
        text(g.left - 6, y_at(s.value, lo, hi, bottom) + label_rise(), "end", "", s.label, "end");
      }
      svg += "</g>\n";
    }
    return;
  }
  for (const Tick& k : ticks) line(x_of(k.hours), top, x_of(k.hours), bottom, "#e4e4e4");
  for (const ScaleLine& s : scale) {
    const double y = y_at(s.value, lo, hi, bottom);
    line(g.left, y, g.left + plot_width, y, "#e4e4e4");
    text(g.left - 6, y + label_rise(), "end", "", s.label);
  }
}

// A panel with values: its named levels, its series and, when asked, its
// newest value's mark.
void Drawing::panel_content(std::size_t index, double lo, double hi, double top, double bottom) {
  named_levels(chart.panels[index], lo, hi, top, bottom);
  draw_series(index, lo, hi, bottom);
  if (chart.mark_newest) newest_mark(index, lo, hi, bottom);
}

void Drawing::panel_title(double top, const ChartPanel& p) {
  if (chart.standalone || !p.title.empty()) {
    text(g.left, top - g.title_rise, "start",
         " font-weight=\"bold\" font-size=\"" + font_px(13) + "\"", p.title);
  }
}

void Drawing::frame(double top) {
  svg += "<rect x=\"";
  coordinate(g.left);
  svg += "\" y=\"";
  coordinate(top);
  svg += "\" width=\"";
  coordinate(plot_width);
  svg += "\" height=\"";
  coordinate(g.panel_height);
  svg += "\" fill=\"none\" stroke=\"#777\"/>\n";
}

void Drawing::shared_frame(const std::string& id) {
  // The style of the charts that share the frame: what each would say in
  // its own attributes. A style in an inline SVG holds for the whole page.
  svg +=
      "<svg class=\"frames\" width=\"0\" height=\"0\" aria-hidden=\"true\"><style>"
      "svg.chart{font-family:sans-serif;font-size:" +
      std::to_string(g.font_size) +
      "px}.chart .grid{fill:none;stroke:#e4e4e4}.chart .vl{text-anchor:end}"
      ".chart .s{fill:none;stroke-width:1.2;stroke-linejoin:round}"
      ".chart .newest{fill:white;stroke-width:2}.chart .newest-value{font-weight:bold}"
      "</style><defs><g id=\"" +
      escape_text(id) + "\">\n";
  if (!chart.panels.empty()) {
    const double top = panel_tops.front();
    panel_title(top, chart.panels.front());
    frame(top);
    time_labels(top + g.panel_height, true);
  }
  svg += "</g>\n";
  if (!chart.panels.empty()) {
    const double top = panel_tops.front();
    path((" id=\"" + escape_text(id) + "-grid\" fill=\"none\" stroke=\"#e4e4e4\"").c_str(),
         [&](PathData& grid) {
           for (const Tick& k : ticks) grid.vertical(x_of(k.hours), top, g.panel_height);
         });
  }
  svg += "</defs></svg>\n";
}

}  // namespace detail

using detail::Drawing;

std::optional<double> newest_value_hours(const Chart& chart) {
  std::optional<double> newest = chart.newest_outside;
  for (const ChartPanel& p : chart.panels) {
    for (std::size_t k = p.values.count; k-- > 0;) {
      if (!p.values.holds(k)) continue;
      const double t = chart.first + static_cast<double>(k) * chart.step;
      if (!newest || t > *newest) newest = t;
      break;
    }
  }
  return newest;
}

std::string old_data_note(const Chart& chart) {
  if (!chart.today) return {};
  const std::optional<double> newest = newest_value_hours(chart);
  if (!newest || *chart.today - *newest <= 24) return {};
  const auto days = static_cast<long long>(std::floor((*chart.today - *newest) / 24));
  return "newest data " + std::to_string(days) + (days == 1 ? " day" : " days") + " before today";
}

std::string draw_chart(const Chart& chart) {
  std::string svg;
  draw_chart(chart, svg);
  return svg;
}

void draw_shared_frame(const Chart& chart, const std::string& id, std::string& out) {
  Drawing d(chart, out);
  d.shared_frame(id);
}

void draw_chart(const Chart& chart, std::string& out) {
  Drawing d(chart, out);
  d.opening();
  const std::size_t n = chart.panels.size();
  for (std::size_t i = 0; i < n; ++i) d.panel(i, i + 1 == n);
  // The rows' times are Universal Time, as the level products are written;
  // the axis says so, below the last panel's tick labels.
  if (n > 0 && !chart.time_title.empty()) {
    d.text(chart.geometry.left + d.plot_width / 2,
           d.panel_tops.back() + chart.geometry.panel_height + d.title_drop, "middle",
           chart.standalone ? " id=\"time-axis-title\"" : " class=\"time-axis-title\"",
           chart.time_title);
  }
  d.svg += "</svg>\n";
}

}  // namespace quellix::svg
