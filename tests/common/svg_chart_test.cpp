// The toolset's SVG chart: the note on old data, gaps and lone values, and
// the inline form that names no address.
#include "common/svg_chart.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

TEST(SvgChart, EscapesMarkupAndBrokenText) {
  EXPECT_EQ(escape_text("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  EXPECT_EQ(escape_text("Rivière"), "Rivière");
  EXPECT_EQ(escape_text("x\x01y\xff"), "x?y?");
}

}  // namespace
}  // namespace quellix::svg
