// The toolset's SVG chart: the note on old data, gaps and lone values, the
// inline form that names no address, the value range's least span, named
// levels, the caption, daily labels and a chart sized for a phone.
#include "common/svg_chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/civil_date.hpp"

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
  // Left margins of 10, 100 and 1000 pixels start the line at a whole part
  // of two, three and four digits, each the first of its length.
  const std::pair<int, double> sizes[] = {
      {777, 80}, {80 + 24 + 3 * 199, 80}, {777, 10}, {777, 100}, {2000, 1000}};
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

// A week of hourly values from `t0` hours: `first` to `last` in equal steps,
// or between them back and forth when `wave`.
std::vector<float> week(float first, float last, bool wave = false) {
  std::vector<float> v;
  for (int k = 0; k < 168; ++k) {
    const double f = wave ? 0.5 + 0.5 * std::sin(k * 0.3) : k / 167.0;
    v.push_back(static_cast<float>(first + (last - first) * f));
  }
  return v;
}

// The share of the panel's height that the drawn line spans (standalone).
double drawn_share(const std::string& svg, double panel_height) {
  long lo = std::numeric_limits<long>::max(), hi = std::numeric_limits<long>::min();
  for (const std::string& p : attributes(svg, "<polyline", "data-column", "points")) {
    for (const Point& q : read_points(p)) {
      lo = std::min(lo, q.second);
      hi = std::max(hi, q.second);
    }
  }
  return static_cast<double>(hi - lo) / 10 / panel_height;
}

TEST(SvgChart, AMinimumSpanKeepsAFlatGaugeFlatAndARiseItsRange) {
  const std::vector<float> flat = week(199.628f, 199.634f, true), rise = week(170.0f, 170.4f);
  struct Case {
    const char* name;
    const std::vector<float>* values;
    double min_span;
    double least_share, most_share;
  };
  const Case cases[] = {
      {"6 mm without a span fills the panel", &flat, 0, 0.5, 1},
      {"6 mm within half a metre stays flat", &flat, 0.5, 0, 0.05},
      {"a 40 cm rise within half a metre fills much of it", &rise, 0.5, 0.4, 1},
      {"a 40 cm rise without a span", &rise, 0, 0.6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart = chart_of(*c.values);
    chart.panels[0].min_span = c.min_span;
    const double share = drawn_share(draw_chart(chart), chart.geometry.panel_height);
    EXPECT_GE(share, c.least_share);
    EXPECT_LE(share, c.most_share);
  }
  // A span below the values' own, or none (not positive, not finite), draws
  // what no span draws, byte for byte.
  const std::pair<const std::vector<float>*, double> unchanged[] = {
      {&flat, 0}, {&flat, -1}, {&flat, NAN}, {&flat, INFINITY}, {&flat, 0.005}, {&rise, 0.3}};
  for (const auto& [values, span] : unchanged) {
    Chart chart = chart_of(*values);
    chart.panels[0].min_span = span;
    EXPECT_EQ(draw_chart(chart), draw_chart(chart_of(*values))) << span;
  }
}

// A text element of a chart: where it stands, how it is anchored (from its
// own attribute or its group's) and sized, and what it says.
struct Text {
  double x, y;
  std::string anchor;
  double font;
  std::string content;
  std::string element;  // the opening tag
};

std::string attribute(const std::string& element, const std::string& name) {
  const std::size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const std::size_t value = at + name.size() + 3;
  return element.substr(value, element.find('"', value) - value);
}

std::vector<Text> texts(const std::string& svg, double font) {
  std::vector<Text> out;
  std::vector<std::string> anchors = {"start"};
  for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at + 1);
    if (element.starts_with("<g")) {
      const std::string a = attribute(element, "text-anchor");
      anchors.push_back(a.empty() ? anchors.back() : a);
    } else if (element.starts_with("</g")) {
      anchors.pop_back();
    } else if (element.starts_with("<text ")) {
      const std::string a = attribute(element, "text-anchor"), f = attribute(element, "font-size");
      const std::size_t from = at + element.size();
      out.push_back({std::stod(attribute(element, "x")), std::stod(attribute(element, "y")),
                     a.empty() ? anchors.back() : a, f.empty() ? font : std::stod(f),
                     svg.substr(from, svg.find("</text>", from) - from), element});
    }
  }
  return out;
}

// A text's left and right ends, at 0.6 of its size a character (generous
// for a sans-serif), an entity counted as one.
std::pair<double, double> extent(const Text& t) {
  std::size_t characters = 0;
  for (std::size_t k = 0; k < t.content.size(); ++k) {
    if (t.content[k] == '&') k = t.content.find(';', k);
    if ((static_cast<unsigned char>(t.content[k]) & 0xc0) != 0x80) ++characters;
  }
  const double width = 0.6 * t.font * static_cast<double>(characters);
  const double left = t.anchor == "end"      ? t.x - width
                      : t.anchor == "middle" ? t.x - width / 2
                                             : t.x;
  return {left, left + width};
}

// The panel's frame: its top, bottom, left and right.
struct Frame {
  double top, bottom, left, right;
};
std::vector<Frame> frames(const std::string& svg) {
  std::vector<Frame> out;
  const auto xs = attributes(svg, "<rect", "stroke=\"#777\"", "x"),
             ys = attributes(svg, "<rect", "stroke=\"#777\"", "y"),
             ws = attributes(svg, "<rect", "stroke=\"#777\"", "width"),
             hs = attributes(svg, "<rect", "stroke=\"#777\"", "height");
  for (std::size_t k = 0; k < xs.size(); ++k) {
    const double x = std::stod(xs[k]), y = std::stod(ys[k]);
    out.push_back({y, y + std::stod(hs[k]), x, x + std::stod(ws[k])});
  }
  return out;
}

TEST(SvgChart, NamedLevelsAreDashedLinesWithTheirLabelsInTheRange) {
  // The river 2 m below its watch level: the range reaches up to the levels.
  const std::vector<float> values = week(168.0f, 168.4f);
  for (const bool standalone : {true, false}) {
    SCOPED_TRACE(standalone);
    Chart chart = chart_of(values);
    chart.standalone = standalone;
    chart.panels[0].levels = {{"watch <A&B>", 170.10}, {"flood", 170.6}, {"unset", NAN}};
    const std::string svg = draw_chart(chart);
    const Frame f = frames(svg).at(0);
    std::vector<double> level_ys;
    if (standalone) {
      for (const std::string& y : attributes(svg, "<line class=\"level\"", "", "y1")) {
        level_ys.push_back(std::stod(y));
      }
      EXPECT_EQ(attributes(svg, "<line class=\"level\"", "stroke-dasharray", "x1"),
                (std::vector<std::string>{"80.0", "80.0"}));
      EXPECT_EQ(attributes(svg, "<line class=\"level\"", "", "x2"),
                (std::vector<std::string>{"936.0", "936.0"}));
    } else {
      const auto d = attributes(svg, "<path class=\"level\"", "stroke-dasharray", "d");
      ASSERT_EQ(d.size(), 1u);
      for (const Segment& s : read_path(d[0]).second) {
        EXPECT_EQ(s.first.first, 800);  // across the panel, 80 to 936
        EXPECT_EQ(s.second.first, 9360);
        level_ys.push_back(static_cast<double>(s.first.second) / 10);
      }
    }
    ASSERT_EQ(level_ys.size(), 2u);  // the unset level is not drawn
    // Both inside the panel, the watch level below the flood level, and the
    // whole line below both.
    EXPECT_GE(level_ys[1], f.top);
    EXPECT_GT(level_ys[0], level_ys[1]);
    EXPECT_LE(level_ys[0], f.bottom);
    std::vector<std::string> labels;
    for (const Text& t : texts(svg, 11)) {
      if (t.element.find("class=\"level-label\"") == std::string::npos) continue;
      labels.push_back(t.content);
      const auto [left, right] = extent(t);
      EXPECT_GE(left, f.left) << t.content;
      EXPECT_LE(right, f.right) << t.content;
      EXPECT_GE(t.y - 0.8 * t.font, f.top) << t.content;
      EXPECT_LE(t.y, f.bottom) << t.content;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"watch &lt;A&amp;B&gt; 170.10", "flood 170.60"}));
    if (standalone) {
      for (const std::string& p : attributes(svg, "<polyline", "data-column", "points")) {
        for (const Point& q : read_points(p)) EXPECT_GT(q.second, std::lround(level_ys[0] * 10));
      }
    }
  }
  // A panel without values draws no levels.
  const std::vector<float> none = {-999, -999};
  Chart empty = chart_of(none);
  empty.panels[0].levels = {{"watch", 170.1}};
  EXPECT_EQ(draw_chart(empty).find("level"), std::string::npos);
}

TEST(SvgChart, ACaptionIsOneEscapedLineAboveThePanel) {
  const std::vector<float> values = week(170.0f, 170.373f);
  for (const bool standalone : {true, false}) {
    SCOPED_TRACE(standalone);
    Chart plain = chart_of(values);
    plain.standalone = standalone;
    Chart chart = plain;
    chart.caption = "+37.3 cm over the week, <12.0 cm> & more";
    const std::string without = draw_chart(plain), svg = draw_chart(chart);
    EXPECT_EQ(without.find("caption"), std::string::npos);
    std::vector<Text> captions;
    for (const Text& t : texts(svg, 11)) {
      if (t.element.find("class=\"caption\"") != std::string::npos) captions.push_back(t);
    }
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0].content, "+37.3 cm over the week, &lt;12.0 cm&gt; &amp; more");
    // Below the title (at 26), above the panel's own title and the panel,
    // which move down to make room for it.
    const double top = frames(svg).at(0).top, was = frames(without).at(0).top;
    EXPECT_GT(top, was);
    EXPECT_GT(captions[0].y - 0.8 * 11, standalone ? 26 : 0);
    EXPECT_LT(captions[0].y, top - chart.geometry.header);
  }
}

// Hours since 1970 of a day's midnight.
double midnight(int y, int m, int d) {
  return static_cast<double>(civil::days_from_civil(y, m, d)) * 24;
}

// The chart geometry a phone reads well: 480 wide, labels at 14 pixels.
Chart phone_chart(const std::vector<float>& values, double t0) {
  Chart c = chart_of(values);
  c.first = c.t0 = t0;
  c.t1 = t0 + static_cast<double>(values.size()) - 1;
  c.width = 480;
  c.geometry.left = 60;
  c.geometry.right = 14;
  c.geometry.top = 2;
  c.geometry.header = 22;
  c.geometry.panel_height = 130;
  c.geometry.panel_gap = 0;
  c.geometry.bottom = 20;  // less than 14-pixel labels need
  c.geometry.title_rise = 6;
  c.geometry.font_size = 14;
  c.time_title.clear();
  c.every_day = true;
  return c;
}

// The labels of the time axis (those like "12-07"), left to right.
std::vector<Text> day_labels(const std::string& svg, double font) {
  std::vector<Text> out;
  for (const Text& t : texts(svg, font)) {
    const std::string& s = t.content;
    if (s.size() == 5 && s[2] == '-' && std::isdigit(static_cast<unsigned char>(s[0]))) {
      out.push_back(t);
    }
  }
  return out;
}

TEST(SvgChart, EveryDayHasATickAndALabelThatFit) {
  struct Case {
    const char* name;
    double t0, t1;
    std::vector<std::string> labels;
  };
  const std::vector<std::string> week_labels = {"12-07", "12-08", "12-09", "12-10",
                                                "12-11", "12-12", "12-13"};
  std::vector<std::string> to_14 = week_labels;
  to_14.push_back("12-14");
  const Case cases[] = {
      {"a week from midnight", midnight(2026, 12, 7), midnight(2026, 12, 13) + 23, week_labels},
      {"the last value at midnight", midnight(2026, 12, 7), midnight(2026, 12, 14), to_14},
      {"from and to 5:00", midnight(2026, 12, 6) + 5, midnight(2026, 12, 13) + 5, week_labels},
      {"into a new year",
       midnight(2026, 12, 29) + 12,
       midnight(2027, 1, 2) + 12,
       {"12-30", "12-31", "01-01", "01-02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> values(static_cast<std::size_t>(c.t1 - c.t0) + 1, 170.0f);
    for (const int width : {480, 960}) {
      for (const bool standalone : {false, true}) {
        SCOPED_TRACE(width);
        Chart chart = phone_chart(values, c.t0);
        chart.width = width;
        chart.standalone = standalone;
        const std::string svg = draw_chart(chart);
        const std::vector<Text> labels = day_labels(svg, 14);
        std::vector<std::string> said;
        for (const Text& t : labels) said.push_back(t.content);
        EXPECT_EQ(said, c.labels);
        // One tick mark below the panel per midnight.
        const std::size_t marks =
            standalone
                ? attributes(svg, "<line", "stroke=\"#777\"", "x1").size()
                : read_path(attributes(svg, "<path", "stroke=\"#777\"", "d").at(0)).second.size();
        EXPECT_EQ(marks, c.labels.size());
        double right_of_last = 0;
        for (const Text& t : labels) {
          const auto [left, right] = extent(t);
          EXPECT_GE(left, 0) << t.content;
          EXPECT_LE(right, width) << t.content;
          EXPECT_GE(left, right_of_last) << t.content << " overlaps the label before";
          right_of_last = right;
        }
      }
    }
  }
  // A month in a phone's width: every midnight a tick, the labels thinned to
  // fit, the last day always labelled.
  const std::vector<float> month(30 * 24 + 1, 170.0f);
  Chart chart = phone_chart(month, midnight(2026, 11, 14));
  chart.standalone = false;
  const std::string svg = draw_chart(chart);
  const std::vector<Text> labels = day_labels(svg, 14);
  ASSERT_GE(labels.size(), 4u);
  EXPECT_LT(labels.size(), 31u);
  EXPECT_EQ(labels.back().content, "12-14");
  for (std::size_t k = 1; k < labels.size(); ++k) {
    EXPECT_GE(extent(labels[k]).first, extent(labels[k - 1]).second) << labels[k].content;
  }
  EXPECT_EQ(read_path(attributes(svg, "<path", "stroke=\"#777\"", "d").at(0)).second.size(), 31u);
}

TEST(SvgChart, AChartForAPhoneKeepsEveryTextInsideAndLegible) {
  // All the texts a station's chart can have, at 14 pixels in 480: shown
  // 380 pixels wide, 11 CSS pixels at least.
  const std::vector<float> values = week(199.60f, 199.973f);
  for (const bool standalone : {false, true}) {
    SCOPED_TRACE(standalone);
    Chart chart = phone_chart(values, midnight(2026, 12, 7) + 9);
    chart.standalone = standalone;
    if (standalone) {
      chart.title = "Grand River at Galt";
      chart.geometry.top = 48;  // room for the title, and the note under it
    }
    chart.caption = "+37.3 cm over the week, +12.0 cm in the last 24 hours";
    chart.mark_newest = true;
    chart.today = chart.t1 + 50;  // the note on old data
    chart.bands = {{chart.t0 + 20, chart.t0 + 30}};
    chart.panels[0].title = "m";
    chart.panels[0].levels = {{"watch", 200.10}, {"low", 199.40}};
    chart.panels[0].min_span = 0.5;
    const std::string svg = draw_chart(chart);
    const double height = std::stod(attribute(svg.substr(svg.find("<svg")), "viewBox").substr(8));
    const std::vector<Text> all = texts(svg, 14);
    EXPECT_GE(all.size(), 15u);
    for (const Text& t : all) {
      SCOPED_TRACE(t.content);
      EXPECT_GE(t.x, 0);
      EXPECT_LE(t.x, 480);
      const auto [left, right] = extent(t);
      EXPECT_GE(left, 0);
      EXPECT_LE(right, 480);
      EXPECT_GE(t.y - 0.8 * t.font, 0);
      EXPECT_LE(t.y + 0.3 * t.font, height);
      EXPECT_GE(t.font, 14);
    }
    // The texts along one line do not run into each other.
    for (const Text& a : all) {
      for (const Text& b : all) {
        if (&a == &b || std::fabs(a.y - b.y) >= 0.8 * std::max(a.font, b.font)) continue;
        const auto ea = extent(a), eb = extent(b);
        EXPECT_TRUE(ea.second <= eb.first || eb.second <= ea.first)
            << "\"" << a.content << "\" and \"" << b.content << "\"";
      }
    }
  }
}

// Charts that share a frame draw it once: each refers to it where its frame
// would be, and holds no day label, frame or ground of its own; the shared
// frame holds exactly what one chart alone would draw of them.
TEST(SvgChart, ChartsThatShareAFrameReferToItDrawnOnce) {
  const std::vector<float> values(168, 170.0f);
  Chart alone = phone_chart(values, midnight(2026, 12, 7));
  alone.standalone = false;
  alone.every_day = true;
  Chart shared = alone;
  shared.frame_href = "f";
  const std::string own = draw_chart(alone);
  const std::string chart = draw_chart(shared);
  std::string frame;
  draw_shared_frame(shared, "f", frame);

  EXPECT_NE(chart.find("<use href=\"#f\"/>"), std::string::npos);
  EXPECT_EQ(chart.find(">12-07</text>"), std::string::npos);
  EXPECT_EQ(chart.find("fill=\"white\""), std::string::npos);
  EXPECT_EQ(chart.find("stroke=\"#777\""), std::string::npos);
  EXPECT_TRUE(frame.starts_with(
      "<svg class=\"frames\" width=\"0\" height=\"0\" aria-hidden=\"true\"><style>"))
      << frame;
  EXPECT_NE(frame.find("</style><defs><g id=\"f\">"), std::string::npos) << frame;
  // Their looks are said once, in the frame's style, not in each chart.
  EXPECT_NE(frame.find("svg.chart{font-family:sans-serif;font-size:" +
                       std::to_string(shared.geometry.font_size) + "px}"),
            std::string::npos);
  for (const char* attribute : {"font-family=", "stroke-width=", "stroke-linejoin=", "#e4e4e4"}) {
    EXPECT_NE(own.find(attribute), std::string::npos) << attribute;
    EXPECT_EQ(chart.find(attribute), std::string::npos) << attribute;
  }
  // The day lines of the grid are the frame's, as the chart alone draws
  // them before its value lines, and drawn under the series.
  const auto d_of = [](const std::string& svg, const std::string& from) {
    const std::size_t at = svg.find(" d=\"", svg.find(from));
    return svg.substr(at + 4, svg.find('"', at + 4) - at - 4);
  };
  const std::string days = d_of(frame, "id=\"f-grid\"");
  EXPECT_TRUE(d_of(own, "stroke=\"#e4e4e4\"").starts_with(days)) << days;
  EXPECT_LT(chart.find("<use href=\"#f-grid\"/>"), chart.find("<path data-column=\"1\""));
  for (const char* day : {">12-07</text>", ">12-13</text>"}) {
    EXPECT_NE(frame.find(day), std::string::npos) << day;
    EXPECT_NE(own.find(day), std::string::npos) << day;
  }
  // The frame's rect and ticks as the chart alone draws them.
  const std::size_t rect = own.find("<rect x=");
  ASSERT_NE(rect, std::string::npos);
  EXPECT_NE(frame.find(own.substr(rect, own.find('\n', rect) - rect)), std::string::npos);
  // A standalone chart ignores it.
  Chart file = shared;
  file.standalone = true;
  EXPECT_EQ(draw_chart(file).find("<use"), std::string::npos);
}

TEST(SvgChart, EscapesMarkupAndBrokenText) {
  EXPECT_EQ(escape_text("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  EXPECT_EQ(escape_text("Rivière"), "Rivière");
  EXPECT_EQ(escape_text("x\x01y\xff"), "x?y?");
}

}  // namespace
}  // namespace quellix::svg
