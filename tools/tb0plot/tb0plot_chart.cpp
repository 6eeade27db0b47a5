// tb0plot's chart: the SVG text, the time ticks and the value scales.
#include "tb0plot/tb0plot_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "civil_date.hpp"

namespace tb0plot {
namespace {

// Chart geometry, in pixels.
constexpr double kLeft = 80, kRight = 24, kTop = 48, kPanelHeight = 150, kPanelGap = 40,
                 kBottom = 44, kTitleRise = 8;
constexpr std::array<const char*, 6> kColours = {"#1f5fa8", "#c8501e", "#2e8b3c",
                                                 "#8a3ca8", "#a8821f", "#1f8a8a"};

// Text for SVG: markup characters escaped, control characters and broken
// UTF-8 shown as "?" so that the file stays well-formed whatever the input.
std::string xml(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    bool ok = len > 0 && i + len <= s.size() && (c >= 0x20 || c == '\t');
    for (std::size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The civil date and hour of an hour count.
struct Civil {
  civil::Date date;
  int hour;
};

Civil civil_from_hours(std::int64_t hours) {
  const std::int64_t days = civil::floor_div(hours, 24);
  return {civil::civil_from_days(days), static_cast<int>(hours - days * 24)};
}

// Time ticks on calendar boundaries (hours, days, months, years), as
// many as fit labels about 100 pixels apart.
std::vector<Tick> time_ticks(double t0, double t1, double plot_width) {
  const double most = std::max(2.0, plot_width / 100);
  std::vector<Tick> ticks;
  char buf[48];
  for (const int step : {1, 2, 3, 6, 12}) {
    if ((t1 - t0) / step + 1 > most) continue;
    for (auto t = static_cast<std::int64_t>(std::ceil(t0 / step)) * step; t <= t1; t += step) {
      const Civil c = civil_from_hours(t);
      std::snprintf(buf, sizeof buf, "%02d-%02d %02d:00", c.date.month, c.date.day, c.hour);
      ticks.push_back({static_cast<double>(t), buf});
    }
    return ticks;
  }
  // Days restart from the 1st in every month; a day too close to the next
  // month's 1st is left out so that labels keep their distance.
  for (const int step : {1, 2, 5, 10, 15}) {
    if ((t1 - t0) / (24.0 * step) + 1 > most) continue;
    for (auto t = static_cast<std::int64_t>(std::ceil(t0 / 24)) * 24; t <= t1; t += 24) {
      const civil::Date c = civil_from_hours(t).date;
      const int month_days = civil::days_in_month(c.year, c.month);
      if ((c.day - 1) % step != 0 || (step > 1 && c.day - 1 + step > month_days)) continue;
      std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                    c.day);
      ticks.push_back({static_cast<double>(t), buf});
    }
    return ticks;
  }
  const civil::Date first = civil_from_hours(static_cast<std::int64_t>(std::floor(t0))).date;
  for (const int months : {1, 2, 3, 6}) {
    if ((t1 - t0) / (730.5 * months) + 1 > most) continue;
    for (std::int64_t m = first.year * 12 + first.month - 1;; m += 1) {
      const std::int64_t y = m >= 0 ? m / 12 : (m - 11) / 12;
      const auto month = static_cast<int>(m - y * 12 + 1);
      const double t = static_cast<double>(civil::days_from_civil(y, month, 1)) * 24;
      if (t > t1) break;
      if (t < t0 || month % months != 1 % months) continue;
      std::snprintf(buf, sizeof buf, "%04lld-%02d", static_cast<long long>(y), month);
      ticks.push_back({t, buf});
    }
    return ticks;
  }
  // Years: 1, 2 or 5 times a power of ten apart.
  const double raw = (t1 - t0) / 8766 / most;
  double years = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * years >= raw) {
      years *= m;
      break;
    }
  }
  const auto step = static_cast<std::int64_t>(years);
  for (std::int64_t y = (first.year / step + 1) * step;; y += step) {
    const double t = static_cast<double>(civil::days_from_civil(y, 1, 1)) * 24;
    if (t > t1) break;
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(y));
    ticks.push_back({t, buf});
  }
  return ticks;
}

// A 1, 2, 2.5 or 5 times a power of ten at least `raw`.
double nice_step(double raw) {
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 2.5, 5.0}) {
    if (m * p >= raw * (1 - 1e-9)) return m * p;
  }
  return 10 * p;
}

int decimals_of(double step) {
  int d = 0;
  while (d < 6 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) >
                      1e-6 * step * std::pow(10.0, d)) {
    ++d;
  }
  return d;
}

// ---- Drawing ----------------------------------------------------------------

// The SVG text being written, with the plot and layout it follows.
struct Chart {
  const Plot& plot;
  const Layout& layout;
  std::string svg;

  double x_of(double hours) const {
    const double t0 = layout.t0, t1 = layout.t1;
    return kLeft + (t1 > t0 ? (hours - t0) / (t1 - t0) * layout.plot_width : layout.plot_width / 2);
  }

  void text(double x, double y, const char* anchor, const std::string& extra, std::string_view s) {
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\"" +
           extra + ">" + xml(s) + "</text>\n";
  }
  void line(double x1, double y1, double x2, double y2, const char* colour) {
    svg += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
           num(y2) + "\" stroke=\"" + colour + "\"/>\n";
  }

  void panel(std::size_t column, std::size_t index, double top, bool last);
  bool value_range(std::size_t column, double& lo, double& hi) const;
  void value_scale(double& lo, double& hi, double bottom);
  void series(std::size_t column, std::size_t index, double lo, double hi, double bottom);
  void time_labels(double bottom, bool last);
};

// The height in the panel of the value `v` on the scale from `lo` to `hi`.
double y_at(double v, double lo, double hi, double bottom) {
  return bottom - (v - lo) / (hi - lo) * kPanelHeight;
}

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

void Chart::panel(std::size_t column, std::size_t index, double top, bool last) {
  const double bottom = top + kPanelHeight;
  svg += "<g id=\"panel-" + std::to_string(index + 1) + "\">\n";
  text(kLeft, top - kTitleRise, "start", " font-weight=\"bold\" font-size=\"13\"",
       panel_title(plot, column));
  for (const Tick& k : layout.ticks) line(x_of(k.hours), top, x_of(k.hours), bottom, "#e4e4e4");
  double lo = INFINITY, hi = -INFINITY;
  if (!value_range(column, lo, hi)) {
    text(kLeft + layout.plot_width / 2, top + kPanelHeight / 2, "middle", " fill=\"#888\"",
         "no values");
  } else {
    value_scale(lo, hi, bottom);
    series(column, index, lo, hi, bottom);
  }
  svg += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(top) + "\" width=\"" + num(layout.plot_width) +
         "\" height=\"" + num(kPanelHeight) + "\" fill=\"none\" stroke=\"#777\"/>\n";
  time_labels(bottom, last);
  svg += "</g>\n";
}

// The lowest and highest value of `column` in the drawn rows; false when none holds one.
bool Chart::value_range(std::size_t column, double& lo, double& hi) const {
  const quellix::Tb0Table& t = *plot.table;
  for (std::size_t r = plot.rows.begin; r < plot.rows.end; ++r) {
    const float v = t.at(r, column);
    if (holds_value(t, v)) {
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
    }
  }
  return lo <= hi;
}

// Widens [lo, hi] to whole steps of a nice size (a flat line gets some room)
// and draws the value grid and its labels.
void Chart::value_scale(double& lo, double& hi, double bottom) {
  if (hi - lo < 1e-6 * std::max(1.0, std::fabs(hi))) {
    const double pad = std::max(0.5, std::fabs(hi) * 0.01);
    lo -= pad;
    hi += pad;
  }
  const double step = nice_step((hi - lo) / 3);
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
  const int decimals = decimals_of(step);
  for (int k = 0; lo + k * step <= hi + step * 1e-6; ++k) {
    const double v = lo + k * step;
    char buf[48];
    if (std::max(std::fabs(lo), std::fabs(hi)) < 1e9) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    } else {
      std::snprintf(buf, sizeof buf, "%.3g", v);
    }
    const double y = y_at(v, lo, hi, bottom);
    line(kLeft, y, kLeft + layout.plot_width, y, "#e4e4e4");
    text(kLeft - 6, y + 4, "end", "", buf);
  }
}

// One polyline per run of values between gaps; a lone value is a dot.
void Chart::series(std::size_t column, std::size_t index, double lo, double hi, double bottom) {
  const quellix::Tb0Table& t = *plot.table;
  const char* colour = kColours[index % kColours.size()];
  const double dt = t.delta_t.value_or(1);
  const double t_row0 = layout.t0 - static_cast<double>(plot.rows.begin) * dt;
  const std::string id = " data-column=\"" + std::to_string(index + 1) + "\"";
  std::string points;
  std::size_t count = 0;
  const auto flush = [&] {
    if (count == 1) {
      const std::size_t comma = points.find(',');
      svg += "<circle" + id + " cx=\"" + points.substr(0, comma) + "\" cy=\"" +
             points.substr(comma + 1, points.size() - comma - 2) + "\" r=\"1.5\" fill=\"" + colour +
             "\"/>\n";
    } else if (count > 1) {
      points.pop_back();
      svg += "<polyline" + id + " fill=\"none\" stroke=\"" + colour +
             "\" stroke-width=\"1.2\" stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
    }
    points.clear();
    count = 0;
  };
  for (std::size_t r = plot.rows.begin; r < plot.rows.end; ++r) {
    const float v = t.at(r, column);
    if (!holds_value(t, v)) {
      flush();
      continue;
    }
    points +=
        num(x_of(t_row0 + static_cast<double>(r) * dt)) + "," + num(y_at(v, lo, hi, bottom)) + " ";
    ++count;
  }
  flush();
}

// The tick marks below a panel, and under the last one their labels.
void Chart::time_labels(double bottom, bool last) {
  for (const Tick& k : layout.ticks) {
    line(x_of(k.hours), bottom, x_of(k.hours), bottom + 4, "#777");
    if (!last) continue;
    // A label at the chart's edge is kept inside it (about 6.5 pixels a character).
    const double x = x_of(k.hours), half = 3.3 * static_cast<double>(k.label.size());
    text(x, bottom + 18,
         x + half > layout.width - 2 ? "end"
         : x - half < 2              ? "start"
                                     : "middle",
         "", k.label);
  }
}

}  // namespace

Layout lay_out(const Plot& plot) {
  const quellix::Tb0Table& table = *plot.table;
  const double dt = *table.delta_t;
  Layout l;
  l.t0 =
      static_cast<double>(first_row_minute(table)) / 60 + static_cast<double>(plot.rows.begin) * dt;
  const std::size_t drawn = std::max<std::size_t>(plot.rows.end - plot.rows.begin, 1);
  l.t1 = l.t0 + static_cast<double>(drawn - 1) * dt;
  l.width = plot.width;
  l.plot_width = l.width - kLeft - kRight;
  l.ticks = time_ticks(l.t0, l.t1, l.plot_width);
  for (std::size_t i = 0; i < plot.columns.size(); ++i) {
    l.panel_tops.push_back(kTop + 24 + static_cast<double>(i) * (kPanelHeight + kPanelGap));
  }
  l.height = kTop + static_cast<double>(plot.columns.size()) * (kPanelHeight + kPanelGap) +
             kBottom - kPanelGap + 24;
  return l;
}

std::string draw(const Plot& plot, const Layout& layout) {
  Chart chart{plot, layout, {}};
  std::string& svg = chart.svg;
  const std::string width = std::to_string(plot.width), height = num(layout.height);
  svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
         "\" viewBox=\"0 0 " + width + " " + height +
         "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  chart.text(layout.width / 2, 26, "middle", " font-size=\"16\" font-weight=\"bold\"", plot.title);
  const std::size_t n = plot.columns.size();
  for (std::size_t i = 0; i < n; ++i) {
    chart.panel(plot.columns[i], i, layout.panel_tops[i], i + 1 == n);
  }
  // The rows' times are Universal Time, as the level products are written;
  // the axis says so, below the last panel's tick labels.
  if (n > 0) {
    chart.text(kLeft + layout.plot_width / 2, layout.panel_tops.back() + kPanelHeight + 36,
               "middle", " id=\"time-axis-title\"", "Time (UTC)");
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace tb0plot
