// The toolset's SVG chart: the note on old data, gaps and lone values, and
// the inline form that names no address.
#include "common/svg_chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quellix::svg {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Hourly values from hour 1000: `values` with -999 and NaN as gaps.
Chart chart_of(const std::vector<float>& values) {
  Chart c;
  c.first = c.t0 = 1000;
  c.step = 1;
  c.t1 = 1000 + static_cast<double>(values.size()) - 1;
  ChartPanel p;
  p.title = "02GA003 (m)";
  p.values.first = values.data();
  p.values.count = values.size();
  c.panels.push_back(p);
  return c;
}

TEST(SvgChart, SaysHowOldTheNewestValueIsWhenOlderThanADay) {
  const std::vector<float> values = {1, 2, 3, -999};  // the newest at hour 1002
  struct Case {
    std::optional<double> today;
    std::optional<double> newest_outside;
    const char* note;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {1002 + 24, std::nullopt, ""},
      {1002 + 24.5, std::nullopt, "newest data 1 day before today"},
      {1002 + 39 * 24 + 23, std::nullopt, "newest data 39 days before today"},
      {1002 + 24.5, 1010.0, ""},  // a newer value outside the drawn ones
  };
  for (const Case& c : cases) {
    Chart chart = chart_of(values);
    chart.today = c.today;
    chart.newest_outside = c.newest_outside;
    EXPECT_EQ(old_data_note(chart), c.note);
    const std::string svg = draw_chart(chart);
    EXPECT_EQ(count(svg, "class=\"old-data\""), std::string(c.note).empty() ? 0u : 1u);
  }
}

TEST(SvgChart, LeavesGapsAndDrawsALoneValueAsADot) {
  const std::vector<float> values = {1, 2, -999, 3, NAN, 4, 5, 6};
  const std::string svg = draw_chart(chart_of(values));
  EXPECT_EQ(count(svg, "<polyline "), 2u);  // 1-2 and 4-5-6
  EXPECT_EQ(count(svg, "<circle "), 1u);    // 3 alone
  EXPECT_EQ(count(svg, "class=\"newest\""), 0u);
}

TEST(SvgChart, InlineInAPageNamesNoAddressAndMarksTheNewestValue) {
  const std::vector<float> values = {1, 2, 3, -999};
  Chart chart = chart_of(values);
  chart.standalone = false;
  chart.name = "02GA003 <levels> & more";
  chart.mark_newest = true;
  const std::string svg = draw_chart(chart);
  EXPECT_TRUE(svg.starts_with("<svg class=\"chart\" width=\"100%\" viewBox=\"0 0 960 ")) << svg;
  EXPECT_NE(svg.find("<title>02GA003 &lt;levels&gt; &amp; more</title>"), std::string::npos);
  for (const char* part : {"<?xml", "xmlns", "http", "//", "id=\"panel-", "id=\"time-axis-title"}) {
    EXPECT_EQ(svg.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(count(svg, "<circle class=\"newest\""), 1u);
  EXPECT_NE(svg.find(">newest 3.000</text>"), std::string::npos);
  // The standalone chart is an SVG document.
  chart.standalone = true;
  EXPECT_TRUE(draw_chart(chart).starts_with(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "width=\"960\""));
}

// Tenths of a pixel, as both forms round their coordinates.
long tenths(double v) { return std::lround(v * 10); }

using Point = std::pair<long, long>;
using Segment = std::pair<Point, Point>;

// The attribute `name` of every element that starts with `start` and holds `has`.
std::vector<std::string> attributes(const std::string& svg, const std::string& start,
                                    const std::string& has, const std::string& name) {
  std::vector<std::string> out;
  for (std::size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at);
    if (element.find(has) == std::string::npos) continue;
    const std::size_t value = element.find(" " + name + "=\"") + name.size() + 3;
    out.push_back(element.substr(value, element.find('"', value) - value));
  }
  return out;
}

// Path data read as a browser reads it: numbers as the SVG grammar parts
// them ("3.4.5" is 3.4 and .5, "2-.4" is 2 and -.4); M starts a run at an
// absolute point, l steps from the point before, v and h draw a stroke.
// Returns the runs' points and the strokes.
std::pair<std::vector<std::vector<Point>>, std::vector<Segment>> read_path(const std::string& d) {
  std::vector<std::vector<Point>> runs;
  std::vector<Segment> strokes;
  double x = 0, y = 0;
  char command = 0;
  std::vector<double> args;
  const auto apply = [&] {
    if (command == 'M' && args.size() == 2) {
      x = args[0], y = args[1];
      runs.push_back({{tenths(x), tenths(y)}});
      args.clear();
      command = 'L';  // what follows an M without a letter would be absolute: not written
    } else if (command == 'l' && args.size() == 2) {
      x += args[0], y += args[1];
      runs.back().push_back({tenths(x), tenths(y)});
      args.clear();
    } else if ((command == 'v' || command == 'h') && args.size() == 1) {
      const Point from{tenths(x), tenths(y)};
      (command == 'v' ? y : x) += args[0];
      strokes.push_back({from, {tenths(x), tenths(y)}});
      args.clear();
    }
  };
  for (std::string rest = d; !rest.empty();) {
    if (rest[0] == ' ' || rest[0] == ',') {
      rest.erase(0, 1);
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(rest[0]))) {
      EXPECT_TRUE(args.empty()) << "numbers left before " << rest.substr(0, 10);
      command = rest[0];
      EXPECT_NE(std::string("Mlvh").find(command), std::string::npos) << command;
      rest.erase(0, 1);
      continue;
    }
    // A number: a sign, digits with at most one point; it ends where
    // something else starts.
    std::size_t at = 0;
    const std::size_t start = at;
    if (rest[at] == '-' || rest[at] == '+') ++at;
    bool point = false, digits = false;
    for (; at < rest.size(); ++at) {
      if (std::isdigit(static_cast<unsigned char>(rest[at]))) {
        digits = true;
      } else if (rest[at] == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    if (!digits) {
      ADD_FAILURE() << "not path data: " << rest.substr(0, 20);
      break;
    }
    args.push_back(std::stod(rest.substr(start, at - start)));
    rest.erase(0, at);
    apply();
  }
  EXPECT_TRUE(args.empty());
  return {runs, strokes};
}

std::vector<Point> read_points(const std::string& points) {
  std::vector<Point> out;
  std::istringstream in(points);
  double x = 0, y = 0;
  char comma = 0;
  while (in >> x >> comma >> y) out.push_back({tenths(x), tenths(y)});
  return out;
}

TEST(SvgChart, AnInlineChartDrawsTheSamePointsInFewerBytes) {
  // Rises and falls of every size, steps below one pixel, flat stretches,
  // gaps and a lone value.
  std::vector<float> values;
  for (int k = 0; k < 200; ++k) {
    values.push_back(static_cast<float>(100 + 3 * std::sin(k * 0.21) + (k % 17 == 0 ? 0.9 : 0) +
                                        (k > 150 && k < 160 ? 0 : 0.001 * k)));
  }
  values[40] = values[41] = -999;
  values[43] = NAN;  // 42 alone
  values[120] = -999;
  // Rows a fraction of a pixel apart, and rows a whole 3 pixels apart (as
  // the morning page draws them), where every step starts with "3".
  // A left margin of 10 pixels starts the line at x 10, a whole part of two digits.
  const std::pair<int, double> sizes[] = {{777, 80}, {80 + 24 + 3 * 199, 80}, {777, 10}};
  for (const auto& [width, left] : sizes) {
    SCOPED_TRACE(width);
    SCOPED_TRACE(left);
    Chart standalone = chart_of(values);
    standalone.width = width;
    standalone.geometry.left = left;
    Chart inline_chart = standalone;
    inline_chart.standalone = false;
    const std::string full = draw_chart(standalone), compact = draw_chart(inline_chart);
    EXPECT_LT(compact.size() * 3, full.size() * 2);

    std::vector<std::vector<Point>> lines;
    for (const std::string& p : attributes(full, "<polyline", "data-column", "points")) {
      lines.push_back(read_points(p));
    }
    const std::vector<std::string> series = attributes(compact, "<path", "data-column", "d");
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(read_path(series[0]).first, lines);
    ASSERT_EQ(lines.size(), 3u);  // 0-39, 44-119, 121-199
    for (const char* name : {"cx", "cy"}) {
      const auto a = attributes(compact, "<circle", "data-column", name);
      const auto b = attributes(full, "<circle", "data-column", name);
      ASSERT_EQ(a.size(), 1u);
      ASSERT_EQ(b.size(), 1u);
      EXPECT_EQ(tenths(std::stod(a[0])), tenths(std::stod(b[0]))) << name;
    }

    // The grid and the tick marks: the same strokes as the standalone lines.
    for (const char* colour : {"#e4e4e4", "#777"}) {
      std::vector<Segment> drawn, expected;
      for (const std::string& d : attributes(compact, "<path", colour, "d")) {
        const std::vector<Segment> strokes = read_path(d).second;
        drawn.insert(drawn.end(), strokes.begin(), strokes.end());
      }
      const std::string stroke = std::string("stroke=\"") + colour;
      const auto x1 = attributes(full, "<line", stroke, "x1"),
                 y1 = attributes(full, "<line", stroke, "y1"),
                 x2 = attributes(full, "<line", stroke, "x2"),
                 y2 = attributes(full, "<line", stroke, "y2");
      for (std::size_t k = 0; k < x1.size(); ++k) {
        expected.push_back({{tenths(std::stod(x1[k])), tenths(std::stod(y1[k]))},
                            {tenths(std::stod(x2[k])), tenths(std::stod(y2[k]))}});
      }
      std::sort(drawn.begin(), drawn.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(drawn, expected) << colour;
      EXPECT_FALSE(drawn.empty()) << colour;
    }
  }
}

TEST(SvgChart, EscapesMarkupAndBrokenText) {
  EXPECT_EQ(escape_text("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  EXPECT_EQ(escape_text("Rivière"), "Rivière");
  EXPECT_EQ(escape_text("x\x01y\xff"), "x?y?");
}

}  // namespace
}  // namespace quellix::svg
