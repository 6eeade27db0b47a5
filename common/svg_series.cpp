// What is drawn on a panel: the series' lines and lone values' dots, the ring
// and value of the newest one, and the named levels' dashed lines.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "common/svg_drawing.hpp"

namespace quellix::svg {

// Here, beside the loops over a series that ask it of every value.
bool ChartValues::holds(std::size_t k) const {
  const float v = at(k);
  return std::isfinite(v) && v != no_data;
}

namespace detail {
namespace {

// The number of a level's label: three decimals, the third left out when it
// is a zero ("170.10", "170.125"), as levels are set in centimetres or
// millimetres; without locale.
std::string level_number(double v) {
  char buf[400];  // the longest double in fixed notation fits
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  std::string text(buf, r.ptr);
  if (text.back() == '0') text.pop_back();
  return text;
}

}  // namespace

// Each named level: a dashed line across the panel, its name and value at
// the right end, above the line (below it where the panel's top is near).
// The colour is neither the series' nor the grid's: a threshold, not data.
void Drawing::named_levels(const ChartPanel& p, double lo, double hi, double top, double bottom) {
  constexpr const char* kLevelColour = "#9a5b13";
  constexpr const char* kDash = "\" stroke-dasharray=\"6 4\"";
  if (compact) {
    path((std::string(" class=\"level\" fill=\"none\" stroke=\"") + kLevelColour + kDash).c_str(),
         [&](PathData& d) {
           for (const ChartLevel& level : p.levels) {
             if (std::isfinite(level.value)) {
               d.horizontal(g.left, y_at(level.value, lo, hi, bottom), plot_width);
             }
           }
         });
  }
  for (const ChartLevel& level : p.levels) {
    if (!std::isfinite(level.value)) continue;
    const double y = y_at(level.value, lo, hi, bottom);
    if (!compact) {
      svg += "<line class=\"level\" x1=\"";
      put_num(svg, g.left);
      svg += "\" y1=\"";
      put_num(svg, y);
      svg += "\" x2=\"";
      put_num(svg, g.left + plot_width);
      svg += "\" y2=\"";
      put_num(svg, y);
      svg.append("\" stroke=\"").append(kLevelColour).append(kDash).append("/>\n");
    }
    const std::string label =
        (level.name.empty() ? std::string() : level.name + " ") + level_number(level.value);
    // At the chart's own size: on a phone a smaller text would be unreadable.
    const double ty = y - 3 - 0.8 * em >= top ? y - 3 : y + em;
    text(g.left + plot_width - 4, ty, "end",
         std::string(" class=\"level-label\" fill=\"") + kLevelColour + "\"", label);
  }
}

// One line per run of values between gaps; a lone value is a dot. An inline
// chart draws all the runs as one path.
void Drawing::draw_series(std::size_t index, double lo, double hi, double bottom) {
  const std::string id = " data-column=\"" + std::to_string(index + 1) + "\"";
  if (compact) {
    series_path(index, id, lo, hi, bottom);
  } else {
    series_polylines(index, id, lo, hi, bottom);
  }
}

// The runs of two or more values as one path, then the lone values' dots.
void Drawing::series_path(std::size_t index, const std::string& id, double lo, double hi,
                          double bottom) {
  const ChartValues& values = chart.panels[index].values;
  const char* colour = kColours[index % kColours.size()];
  const auto x_at = [&](std::size_t k) {
    return x_of(chart.first + static_cast<double>(k) * chart.step);
  };
  const auto y_of = [&](std::size_t k) { return y_at(values.at(k), lo, hi, bottom); };
  const std::string attributes = shared() ? id + " class=\"s\" stroke=\"" + colour + "\""
                                          : id + " fill=\"none\" stroke=\"" + colour +
                                                "\" stroke-width=\"1.2\" stroke-linejoin=\"round\"";
  std::vector<std::size_t> lone;
  path(attributes.c_str(), [&](PathData& d) {
    for (std::size_t k = 0; k < values.count;) {
      if (!values.holds(k)) {
        ++k;
        continue;
      }
      std::size_t end = k + 1;
      while (end < values.count && values.holds(end)) ++end;
      if (end - k == 1) {
        lone.push_back(k);
      } else {
        d.move_to(x_at(k), y_of(k));
        for (std::size_t j = k + 1; j < end; ++j) d.line_to(x_at(j), y_of(j));
      }
      k = end;
    }
  });
  for (const std::size_t k : lone) {
    svg.append("<circle").append(id).append(" cx=\"");
    coordinate(x_at(k));
    svg.append("\" cy=\"");
    coordinate(y_of(k));
    svg.append("\" r=\"1.5\" fill=\"").append(colour).append("\"/>\n");
  }
}

namespace {

// The points of one run of a standalone chart's series, "x,y " each, as a
// polyline, or a dot when the run is one value long; then none held.
void put_run(std::string& svg, const std::string& id, const char* colour, std::string& points,
             std::size_t& count) {
  if (count == 1) {
    const std::size_t comma = points.find(',');
    svg.append("<circle").append(id).append(" cx=\"").append(points, 0, comma);
    svg.append("\" cy=\"").append(points, comma + 1, points.size() - comma - 2);
    svg.append("\" r=\"1.5\" fill=\"").append(colour).append("\"/>\n");
  } else if (count > 1) {
    points.pop_back();
    svg.append("<polyline").append(id).append(" fill=\"none\" stroke=\"").append(colour);
    svg.append("\" stroke-width=\"1.2\" stroke-linejoin=\"round\" points=\"").append(points);
    svg.append("\"/>\n");
  }
  points.clear();
  count = 0;
}

}  // namespace

// Each run of values between gaps as a polyline of its own, a lone value as
// a dot, every point spelled out.
void Drawing::series_polylines(std::size_t index, const std::string& id, double lo, double hi,
                               double bottom) {
  const ChartValues& values = chart.panels[index].values;
  const char* colour = kColours[index % kColours.size()];
  std::string points;
  std::size_t count = 0;
  for (std::size_t k = 0; k < values.count; ++k) {
    if (!values.holds(k)) {
      put_run(svg, id, colour, points, count);
      continue;
    }
    put_num(points, x_of(chart.first + static_cast<double>(k) * chart.step));
    points += ',';
    put_num(points, y_at(values.at(k), lo, hi, bottom));
    points += ' ';
    ++count;
  }
  put_run(svg, id, colour, points, count);
}

// A ring on the newest value, with the value above the panel's right end
// (or beside the ring, on the side where there is room, when the panel has
// no room above it).
void Drawing::newest_mark(std::size_t index, double lo, double hi, double bottom) {
  const ChartValues& values = chart.panels[index].values;
  std::size_t k = values.count;
  while (k > 0 && !values.holds(k - 1)) --k;
  if (k == 0) return;
  const float v = values.at(k - 1);
  const double x = x_of(chart.first + static_cast<double>(k - 1) * chart.step);
  const double y = y_at(v, lo, hi, bottom);
  const char* colour = kColours[index % kColours.size()];
  svg += "<circle class=\"newest\" cx=\"";
  coordinate(x);
  svg += "\" cy=\"";
  coordinate(y);
  svg += shared() ? "\" r=\"3.5\" stroke=\"" + std::string(colour) + "\"/>\n"
                  : "\" r=\"3.5\" fill=\"white\" stroke=\"" + std::string(colour) +
                        "\" stroke-width=\"2\"/>\n";
  char buf[48];
  const std::string extra = std::string(" class=\"newest-value\"") +
                            (shared() ? "" : " font-weight=\"bold\"") + " fill=\"" + colour + "\"";
  const double top = bottom - g.panel_height;
  if (index == 0 && g.header > 0 && chart.title.empty() && !chart.standalone) {
    std::snprintf(buf, sizeof buf, "newest %.3f", static_cast<double>(v));
    // The note on old data starts on the same line; in a narrow chart with
    // a large font the value goes beside its ring rather than into the note
    // (0.6 of the font size a character, as wide as a sans-serif's).
    const std::string note = old_data_note(chart);
    const double note_end =
        g.left + 30 + 0.6 * std::max(13.0, em) * static_cast<double>(note.size());
    if (note.empty() || note_end + em <= g.left + plot_width - half_width(buf, 0.6 * em)) {
      text(g.left + plot_width, top - 6, "end", extra, buf);
      return;
    }
  }
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  const bool right_half = x > g.left + plot_width / 2;
  const double ty =
      y - 8 < top + std::max(10.0, 0.75 * em) ? y + std::max(16.0, 8 + 0.6 * em) : y - 8;
  text(right_half ? x - 6 : x + 6, ty, right_half ? "end" : "start", extra, buf);
}

}  // namespace detail
}  // namespace quellix::svg
