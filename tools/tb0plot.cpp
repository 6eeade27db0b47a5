// tb0plot: draws a tb0 file as an SVG chart, to look at a level product
// without a spreadsheet. One panel per column, stacked on a shared time axis;
// no-data values leave gaps in the lines.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/tb0_reader.hpp"

namespace {

constexpr const char* kUsage =
    "usage: tb0plot FILE.tb0 [-o OUT.svg] [--columns a,b,...] [--width W] [--coverage]\n";
constexpr const char* kHelp =
    "Draws a tb0 file as an SVG chart: one panel per column on a shared time axis,\n"
    "times from the header's :StartDate and :deltaT, no-data values as gaps.\n"
    "\n"
    "  -o OUT.svg        output file (default: FILE with the extension .svg)\n"
    "  --columns a,b,... columns to draw, by name or by number from 1 (default: all)\n"
    "  --width W         width of the chart in pixels, 300 to 20000 (default: 960)\n"
    "  --coverage        also print, per drawn column, the rows with data out of the rows\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 drawn, 1 the file cannot be read or is malformed, 2 usage error.\n";

// Chart geometry, in pixels.
constexpr double kLeft = 80, kRight = 24, kTop = 48, kPanelHeight = 150, kPanelGap = 40,
                 kBottom = 44, kTitleRise = 8;
constexpr std::array<const char*, 6> kColours = {"#1f5fa8", "#c8501e", "#2e8b3c",
                                                 "#8a3ca8", "#a8821f", "#1f8a8a"};

struct Options {
  std::string input, output;
  std::vector<std::string> columns;
  int width = 960;
  bool coverage = false;
};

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

// ---- Calendar: hours counted from 1970-01-01 0:00 -------------------------

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day, hour;
};

Civil civil_from_hours(std::int64_t hours) {
  const std::int64_t days = (hours >= 0 ? hours : hours - 23) / 24;
  const auto hour = static_cast<unsigned>(hours - days * 24);
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d, hour};
}

struct Tick {
  double hours;
  std::string label;
};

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
      std::snprintf(buf, sizeof buf, "%02u-%02u %02u:00", c.month, c.day, c.hour);
      ticks.push_back({static_cast<double>(t), buf});
    }
    return ticks;
  }
  // Days restart from the 1st in every month; a day too close to the next
  // month's 1st is left out so that labels keep their distance.
  for (const int step : {1, 2, 5, 10, 15}) {
    if ((t1 - t0) / (24.0 * step) + 1 > most) continue;
    for (auto t = static_cast<std::int64_t>(std::ceil(t0 / 24)) * 24; t <= t1; t += 24) {
      const Civil c = civil_from_hours(t);
      const std::int64_t next_month =
          days_from_civil(c.month == 12 ? c.year + 1 : c.year, c.month % 12 + 1, 1);
      const std::int64_t month_days = next_month - days_from_civil(c.year, c.month, 1);
      const auto day = static_cast<std::int64_t>(c.day);
      if ((day - 1) % step != 0 || (step > 1 && day - 1 + step > month_days)) continue;
      std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month,
                    c.day);
      ticks.push_back({static_cast<double>(t), buf});
    }
    return ticks;
  }
  const Civil first = civil_from_hours(static_cast<std::int64_t>(std::floor(t0)));
  for (const int months : {1, 2, 3, 6}) {
    if ((t1 - t0) / (730.5 * months) + 1 > most) continue;
    for (std::int64_t m = first.year * 12 + first.month - 1;; m += 1) {
      const std::int64_t y = m >= 0 ? m / 12 : (m - 11) / 12;
      const auto month = static_cast<unsigned>(m - y * 12 + 1);
      const double t = static_cast<double>(days_from_civil(y, month, 1)) * 24;
      if (t > t1) break;
      if (t < t0 || month % months != 1 % months) continue;
      std::snprintf(buf, sizeof buf, "%04lld-%02u", static_cast<long long>(y), month);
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
    const double t = static_cast<double>(days_from_civil(y, 1, 1)) * 24;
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

// ---- Arguments ------------------------------------------------------------

int usage_error(const std::string& what) {
  std::cerr << "tb0plot: " << what << "\n" << kUsage;
  return 2;
}

// 0 when the options are read, else the exit status (2) or -1 for --help.
int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    bool missing = false;
    const auto value = [&](std::string_view name, std::string& target) {
      if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
        target = std::string(a.substr(name.size() + 1));
        return true;
      }
      if (a != name) return false;
      missing = i + 1 >= argc;
      if (!missing) target = argv[++i];
      return true;
    };
    const auto needs_value = [&] { return usage_error(std::string(a) + " needs a value"); };
    std::string v;
    if (a == "--help" || a == "-h") return -1;
    if (a == "--coverage") {
      o.coverage = true;
      continue;
    }
    if (value("-o", o.output)) {
      if (missing) return needs_value();
      continue;
    }
    if (value("--columns", v)) {
      if (missing) return needs_value();
      for (std::size_t from = 0; from <= v.size();) {
        const std::size_t to = std::min(v.find(',', from), v.size());
        if (to > from) o.columns.push_back(v.substr(from, to - from));
        from = to + 1;
      }
      if (o.columns.empty()) return usage_error("--columns lists no column");
      continue;
    }
    if (value("--width", v)) {
      if (missing) return needs_value();
      char* end = nullptr;
      const long w = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || w < 300 || w > 20000) {
        return usage_error("--width expects a whole number of pixels from 300 to 20000");
      }
      o.width = static_cast<int>(w);
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + std::string(a));
    if (!o.input.empty()) return usage_error("more than one input file");
    o.input = std::string(a);
  }
  if (o.input.empty()) return usage_error("no input file");
  if (o.output.empty())
    o.output = std::filesystem::path(o.input).replace_extension(".svg").string();
  return 0;
}

// ---- Drawing ----------------------------------------------------------------

struct Chart {
  const quellix::Tb0Table& table;
  double t0, t1;  // hours of the first and last row
  double width, plot_width;
  std::vector<Tick> ticks;
  std::string svg;

  double x_of(double hours) const {
    return kLeft + (t1 > t0 ? (hours - t0) / (t1 - t0) * plot_width : plot_width / 2);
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
};

void Chart::panel(std::size_t column, std::size_t index, double top, bool last) {
  const quellix::Tb0Table& t = table;
  const float no_data = t.no_data_value.value_or(-999.0f);
  const auto valid = [&](float v) { return std::isfinite(v) && v != no_data; };
  const double bottom = top + kPanelHeight;

  svg += "<g id=\"panel-" + std::to_string(index + 1) + "\">\n";
  std::string title = column < t.column_names.size() ? t.column_names[column]
                                                     : "column " + std::to_string(column + 1);
  if (column < t.column_units.size() && !t.column_units[column].empty()) {
    title += " (" + t.column_units[column] + ")";
  }
  text(kLeft, top - kTitleRise, "start", " font-weight=\"bold\" font-size=\"13\"", title);
  for (const Tick& k : ticks) line(x_of(k.hours), top, x_of(k.hours), bottom, "#e4e4e4");

  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t r = 0; r < t.num_rows; ++r) {
    const float v = t.at(r, column);
    if (valid(v)) {
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
    }
  }
  if (lo > hi) {
    text(kLeft + plot_width / 2, top + kPanelHeight / 2, "middle", " fill=\"#888\"", "no values");
  } else {
    if (hi - lo < 1e-6 * std::max(1.0, std::fabs(hi))) {
      const double pad = std::max(0.5, std::fabs(hi) * 0.01);
      lo -= pad;
      hi += pad;
    }
    const double step = nice_step((hi - lo) / 3);
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    const auto y_of = [&](double v) { return bottom - (v - lo) / (hi - lo) * kPanelHeight; };
    const int decimals = decimals_of(step);
    for (int k = 0; lo + k * step <= hi + step * 1e-6; ++k) {
      const double v = lo + k * step;
      char buf[48];
      if (std::max(std::fabs(lo), std::fabs(hi)) < 1e9) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      } else {
        std::snprintf(buf, sizeof buf, "%.3g", v);
      }
      line(kLeft, y_of(v), kLeft + plot_width, y_of(v), "#e4e4e4");
      text(kLeft - 6, y_of(v) + 4, "end", "", buf);
    }
    // One polyline per run of values between gaps; a lone value is a dot.
    const char* colour = kColours[index % kColours.size()];
    const double dt = t.delta_t.value_or(1);
    std::string points;
    std::size_t count = 0;
    const auto flush = [&] {
      const std::string id = " data-column=\"" + std::to_string(index + 1) + "\"";
      if (count == 1) {
        const std::size_t comma = points.find(',');
        svg += "<circle" + id + " cx=\"" + points.substr(0, comma) + "\" cy=\"" +
               points.substr(comma + 1, points.size() - comma - 2) + "\" r=\"1.5\" fill=\"" +
               colour + "\"/>\n";
      } else if (count > 1) {
        points.pop_back();
        svg += "<polyline" + id + " fill=\"none\" stroke=\"" + colour +
               "\" stroke-width=\"1.2\" stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
      }
      points.clear();
      count = 0;
    };
    for (std::size_t r = 0; r < t.num_rows; ++r) {
      const float v = t.at(r, column);
      if (!valid(v)) {
        flush();
        continue;
      }
      points += num(x_of(t0 + static_cast<double>(r) * dt)) + "," + num(y_of(v)) + " ";
      ++count;
    }
    flush();
  }
  svg += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(top) + "\" width=\"" + num(plot_width) +
         "\" height=\"" + num(kPanelHeight) + "\" fill=\"none\" stroke=\"#777\"/>\n";
  for (const Tick& k : ticks) {
    line(x_of(k.hours), bottom, x_of(k.hours), bottom + 4, "#777");
    if (!last) continue;
    // A label at the chart's edge is kept inside it (about 6.5 pixels a character).
    const double x = x_of(k.hours), half = 3.3 * static_cast<double>(k.label.size());
    text(x, bottom + 18,
         x + half > width - 2 ? "end"
         : x - half < 2       ? "start"
                              : "middle",
         "", k.label);
  }
  svg += "</g>\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const int status = parse(argc, argv, o); status != 0) {
    if (status > 0) return status;
    std::cout << kUsage << "\n" << kHelp;
    return 0;
  }

  quellix::Tb0Table table;
  std::string error;
  if (!quellix::read_tb0_file(o.input, table, error)) {
    std::cerr << "tb0plot: " << error << "\n";
    return 1;
  }
  if (!table.start_date) {
    std::cerr << "tb0plot: " << o.input << ": no :StartDate line, so the rows have no times\n";
    return 1;
  }
  if (table.delta_t.value_or(0) <= 0) {
    std::cerr << "tb0plot: " << o.input << ": expected a :deltaT of 1 hour or more\n";
    return 1;
  }
  if (table.num_columns == 0) {
    std::cerr << "tb0plot: " << o.input << ": no columns to draw\n";
    return 1;
  }

  std::vector<std::size_t> columns;
  for (const std::string& want : o.columns) {
    const auto& names = table.column_names;
    const auto it = std::find(names.begin(), names.end(), want);
    std::size_t index = static_cast<std::size_t>(it - names.begin());
    if (it == names.end()) {
      char* end = nullptr;
      const long n = std::strtol(want.c_str(), &end, 10);
      if (*end != '\0' || n < 1 || static_cast<std::size_t>(n) > table.num_columns) {
        return usage_error("no column \"" + want + "\" in " + o.input);
      }
      index = static_cast<std::size_t>(n - 1);
    }
    columns.push_back(index);
  }
  if (columns.empty()) {
    for (std::size_t c = 0; c < table.num_columns; ++c) columns.push_back(c);
  }

  const quellix::Tb0StartDate& s = *table.start_date;
  const double t0 = static_cast<double>(
      days_from_civil(s.year, static_cast<unsigned>(s.month), static_cast<unsigned>(s.day)) * 24 +
      s.hour);
  const double rows = static_cast<double>(std::max<std::size_t>(table.num_rows, 1));
  const double t1 = t0 + (rows - 1) * *table.delta_t;
  Chart chart{table, t0, t1, static_cast<double>(o.width), o.width - kLeft - kRight, {}, {}};
  chart.ticks = time_ticks(t0, t1, chart.plot_width);

  const double height = kTop + static_cast<double>(columns.size()) * (kPanelHeight + kPanelGap) +
                        kBottom - kPanelGap + 24;
  chart.svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  chart.svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(o.width) +
               "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + std::to_string(o.width) + " " +
               num(height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  chart.svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  chart.text(o.width / 2.0, 26, "middle", " font-size=\"16\" font-weight=\"bold\"",
             table.name.empty() ? std::filesystem::path(o.input).filename().string() : table.name);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const double top = kTop + 24 + static_cast<double>(i) * (kPanelHeight + kPanelGap);
    chart.panel(columns[i], i, top, i + 1 == columns.size());
  }
  chart.svg += "</svg>\n";

  std::ofstream out(o.output, std::ios::binary);
  out << chart.svg;
  out.close();
  if (!out) {
    std::cerr << "tb0plot: cannot write " << o.output << "\n";
    return 1;
  }
  if (o.coverage) {
    // One line per column: how many written rows hold a value, not the no-data value.
    const float nodata = table.no_data_value.value_or(-999.0f);
    for (std::size_t c : columns) {
      std::size_t filled = 0;
      for (std::size_t r = 0; r < table.num_rows; ++r) filled += table.at(r, c) != nodata;
      const double share = table.num_rows == 0 ? 0.0 : 100.0 * static_cast<double>(filled) /
                                                            static_cast<double>(table.num_rows);
      char line[160];
      // With an hourly time step every row is an hour, as the forecasters count them.
      const char* unit = table.delta_t.value_or(0) == 1 ? "hours" : "rows";
      std::snprintf(line, sizeof line, "%-12s %6zu of %6zu %s with data (%5.1f%%)",
                    table.column_names[c].c_str(), filled, table.num_rows, unit, share);
      std::cout << line << "\n";
    }
  }
  return 0;
}
